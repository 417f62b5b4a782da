#include "Witness.h"

#include "base/AppDir.h"
#include "store/TrailChain.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QSysInfo>

#include <sodium.h>
#include <unistd.h>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("Witness", text);
}

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QByteArray SignedText(const WitnessedHead& head)
{
    return QStringLiteral("ParamConfig witnessed head\n%1\n%2\n%3\n%4\n%5\n%6")
        .arg(head.database, head.table)
        .arg(head.seq)
        .arg(head.chain, head.utc, head.desk)
        .toUtf8();
}

QString KeyPath()
{
    return QDir(WitnessFolder()).filePath(QStringLiteral("desk.key"));
}

// The desk's secret key (libsodium's form: the seed and the public key), made
// and kept owner-only the first time it is asked for.
bool DeskSecretKey(QByteArray* secret, QString* error)
{
    if (sodium_init() < 0)
        return Fail(error, Tr("the signing library cannot be started"));
    const QString path = KeyPath();
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return Fail(error, Tr("The desk's key %1 cannot be read: %2").arg(path, file.errorString()));
        // Nobody else may read it, whatever a copy or an archive made of it.
        if ((file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
            file.setPermissions(kOwnerOnly);
        *secret = QByteArray::fromBase64(file.readAll().trimmed());
        if (secret->size() != crypto_sign_SECRETKEYBYTES)
            return Fail(error, Tr("The desk's key %1 is damaged.").arg(path));
        return true;
    }
    if (!QDir().mkpath(WitnessFolder()))
        return Fail(error, Tr("The folder %1 cannot be made.").arg(WitnessFolder()));
    QFile::setPermissions(WitnessFolder(), kOwnerOnly | QFileDevice::ExeOwner);
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    secret->resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secret->data()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return Fail(error, Tr("The desk's key %1 cannot be written: %2").arg(path, file.errorString()));
    file.setPermissions(kOwnerOnly);
    if (file.write(secret->toBase64() + '\n') < 0 || !file.flush() || ::fsync(file.handle()) != 0) {
        file.close();
        file.remove();
        return Fail(error, Tr("The desk's key %1 cannot be written.").arg(path));
    }
    return true;
}

bool Append(const QString& path, const QByteArray& lines, QString* error)
{
    QFile file(path);
    const bool fresh = !file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return Fail(error, Tr("The witness journal %1 cannot be written: %2").arg(path, file.errorString()));
    if (fresh)
        file.setPermissions(kOwnerOnly);
    if (file.write(lines) != lines.size() || !file.flush() || ::fsync(file.handle()) != 0)
        return Fail(error, Tr("The witness journal %1 cannot be written.").arg(path));
    return true;
}

} // namespace

QString WitnessFolder()
{
    const QString given = qEnvironmentVariable("PARAM_WITNESS_DIR");
    if (!given.isEmpty())
        return given;
    // One key and journal per application directory: each is a desk of its own.
    const QByteArray place =
        QCryptographicHash::hash(QDir(AppDirectory()).absolutePath().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("paramconfig-witness/") + QString::fromLatin1(place));
}

QString WitnessJournalPath()
{
    return QDir(WitnessFolder()).filePath(QStringLiteral("witness.jsonl"));
}

QString WitnessTarget(const QSqlDatabase& db)
{
    if (db.driverName() == QLatin1String("QSQLITE")) {
        const QFileInfo file(db.databaseName());
        const QString canonical = file.canonicalFilePath();
        return QStringLiteral("sqlite:") + (canonical.isEmpty() ? file.absoluteFilePath() : canonical);
    }
    return QStringLiteral("postgresql://%1:%2/%3").arg(db.hostName()).arg(db.port()).arg(db.databaseName());
}

bool DeskPublicKey(QByteArray* publicKey, QString* error)
{
    QByteArray secret;
    if (!DeskSecretKey(&secret, error))
        return false;
    publicKey->resize(crypto_sign_PUBLICKEYBYTES);
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(publicKey->data()),
                                 reinterpret_cast<const unsigned char*>(secret.constData()));
    return true;
}

QString KeyFingerprint(const QByteArray& publicKey)
{
    const QString hex =
        QString::fromLatin1(QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).left(16).toHex());
    QStringList groups;
    for (int i = 0; i < hex.size(); i += 4)
        groups << hex.mid(i, 4);
    return groups.join(u' ');
}

Result WitnessTrail(const QSqlDatabase& db, QList<WitnessedHead>* heads)
{
    const QString failed = Tr("The trail's heads could not be witnessed.");
    QByteArray secret;
    QString error;
    if (!DeskSecretKey(&secret, &error))
        return Result::Failure(failed, error);
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(publicKey.data()),
                                 reinterpret_cast<const unsigned char*>(secret.constData()));
    const QString desk =
        QStringLiteral("%1/%2").arg(QSysInfo::machineHostName(), qEnvironmentVariable("USER"));
    const QString utc = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    QByteArray lines;
    QList<WitnessedHead> signedNow;
    for (const QString& table : {TrailTables::Operations, TrailTables::Uploads}) {
        WitnessedHead head;
        head.database = WitnessTarget(db);
        head.table = table;
        head.utc = utc;
        head.desk = desk;
        head.publicKey = publicKey;
        TrailHead now;
        if (!ReadTrailHead(db, table, &now, &error))
            return Result::Failure(failed, error);
        head.seq = now.seq;
        head.chain = now.chain;
        if (head.seq == 0)
            continue;
        const QByteArray text = SignedText(head);
        head.signature.resize(crypto_sign_BYTES);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(head.signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(text.constData()), quint64(text.size()),
                             reinterpret_cast<const unsigned char*>(secret.constData()));
        const QJsonObject line{{QStringLiteral("database"), head.database},
                               {QStringLiteral("table"), head.table},
                               {QStringLiteral("seq"), head.seq},
                               {QStringLiteral("chain"), head.chain},
                               {QStringLiteral("utc"), head.utc},
                               {QStringLiteral("desk"), head.desk},
                               {QStringLiteral("key"), QString::fromLatin1(head.publicKey.toBase64())},
                               {QStringLiteral("sig"), QString::fromLatin1(head.signature.toBase64())}};
        lines += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
        signedNow << head;
    }
    sodium_memzero(secret.data(), size_t(secret.size()));
    if (!lines.isEmpty() && !Append(WitnessJournalPath(), lines, &error))
        return Result::Failure(failed, error);
    if (heads)
        *heads = signedNow;
    return Result::Success();
}

bool ReadWitnessJournal(const QString& path, WitnessJournal* journal, QString* error)
{
    *journal = WitnessJournal();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, Tr("The witness journal %1 cannot be read: %2").arg(path, file.errorString()));
    if (sodium_init() < 0)
        return Fail(error, Tr("the signing library cannot be started"));
    int number = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        ++number;
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        WitnessedHead head;
        head.database = object.value(QStringLiteral("database")).toString();
        head.table = object.value(QStringLiteral("table")).toString();
        head.seq = object.value(QStringLiteral("seq")).toInteger();
        head.chain = object.value(QStringLiteral("chain")).toString();
        head.utc = object.value(QStringLiteral("utc")).toString();
        head.desk = object.value(QStringLiteral("desk")).toString();
        head.publicKey = QByteArray::fromBase64(object.value(QStringLiteral("key")).toString().toLatin1());
        head.signature = QByteArray::fromBase64(object.value(QStringLiteral("sig")).toString().toLatin1());
        if (head.table.isEmpty() || head.seq <= 0 || head.publicKey.size() != crypto_sign_PUBLICKEYBYTES ||
            head.signature.size() != crypto_sign_BYTES) {
            journal->problems
                << Tr("Line %1 of the witness journal %2 is not a witnessed head.").arg(number).arg(path);
            continue;
        }
        const QByteArray text = SignedText(head);
        if (crypto_sign_verify_detached(
                reinterpret_cast<const unsigned char*>(head.signature.constData()),
                reinterpret_cast<const unsigned char*>(text.constData()), quint64(text.size()),
                reinterpret_cast<const unsigned char*>(head.publicKey.constData())) != 0) {
            journal->problems << Tr("Line %1 of the witness journal %2 does not hold its signature: the line "
                                    "was altered.")
                                     .arg(number)
                                     .arg(path);
            continue;
        }
        journal->heads << head;
    }
    return true;
}

QStringList WitnessedHeadsFor(const QSqlDatabase& db, const WitnessJournal& journal,
                              const QByteArray& onlyKey)
{
    const QString target = WitnessTarget(db);
    QHash<QString, WitnessedHead> latest;
    for (const WitnessedHead& head : journal.heads) {
        if (head.database != target || (!onlyKey.isEmpty() && head.publicKey != onlyKey))
            continue;
        const auto known = latest.constFind(head.table);
        if (known == latest.constEnd() || known->seq < head.seq)
            latest.insert(head.table, head);
    }
    QStringList heads;
    for (const QString& table : {TrailTables::Operations, TrailTables::Uploads}) {
        const auto found = latest.constFind(table);
        if (found != latest.constEnd())
            heads << QStringLiteral("%1 %2 %3").arg(found->table).arg(found->seq).arg(found->chain);
    }
    return heads;
}
