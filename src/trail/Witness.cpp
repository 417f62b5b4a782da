/*
 * Signs the current head of each trail chain with a per-desk Ed25519 key and keeps those signed
 * heads where later checks can compare them. WitnessTrail reads the heads and checks that the head
 * this desk signed last is still in the chain. It then signs the new heads, appends them to the
 * witness.jsonl journal, rewrites latest.json and finally records them in the WitnessHeads table.
 * The key, the journal and latest.json share the folder given by WitnessFolder, and the key is
 * made there on first use. The read side verifies signatures from the journal, latest.json or the
 * database, and RegisterThisDesk adds the desk's public key to WitnessDesks together with a log
 * entry.
 */
#include "Witness.h"

#include "accounts/Operator.h"
#include "accounts/OperatorStore.h"
#include "base/AppDir.h"
#include "base/AtomicFile.h"
#include "base/Clock.h"
#include "base/Text.h"
#include "store/SqlDialect.h"
#include "store/Statement.h"
#include "store/TrailChain.h"
#include "store/TrailWitnessHook.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSysInfo>

#include <sodium.h>
#include <unistd.h>

namespace paramconfig {

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("Witness", text);
}

// Sets the error text only when the caller gave somewhere to put it, and always returns false, so
// a failure can be returned in one statement.
bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// These are the exact bytes that are signed and verified: a fixed first line, then database,
// table, seq, chain, utc and desk, one per line. The key and the signature are not part of them.
// Changing the order or the wording makes every signature already kept in journals and databases
// fail to verify.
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
        // A file whose text does not decode to exactly crypto_sign_SECRETKEYBYTES bytes (64 in
        // libsodium) is refused rather than used; only a missing file leads to a new key pair.
        if (secret->size() != crypto_sign_SECRETKEYBYTES)
            return Fail(error, Tr("The desk's key %1 is damaged.").arg(path));
        return true;
    }
    // The new folder is restricted to its owner, with search permission so the owner can still
    // open the files inside it.
    if (!QDir().mkpath(WitnessFolder()))
        return Fail(error, Tr("The folder %1 cannot be made.").arg(WitnessFolder()));
    QFile::setPermissions(WitnessFolder(), kOwnerOnly | QFileDevice::ExeOwner);
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    secret->resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secret->data()));
    // NewOnly makes the open fail if the key file was created after the exists() check, so an
    // existing key is never overwritten here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return Fail(error, Tr("The desk's key %1 cannot be written: %2").arg(path, file.errorString()));
    file.setPermissions(kOwnerOnly);
    // The key must be on disk before it signs anything. If the write, flush or fsync fails, the
    // partial file is removed, so the next call makes a fresh key instead of finding a damaged
    // one.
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
    // This is checked before the open, which creates the file, so only a journal that this call
    // creates has its permissions narrowed to the owner.
    const bool fresh = !file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return Fail(error, Tr("The witness journal %1 cannot be written: %2").arg(path, file.errorString()));
    if (fresh)
        file.setPermissions(kOwnerOnly);
    // A short write counts as a failure. fsync makes the lines durable before WitnessTrail goes on
    // to latest.json and the database.
    if (file.write(lines) != lines.size() || !file.flush() || ::fsync(file.handle()) != 0)
        return Fail(error, Tr("The witness journal %1 cannot be written.").arg(path));
    return true;
}

QString DeskName()
{
    // The user comes from USER, then LOGNAME, then the name of the home folder; the result has the
    // form host/user.
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME", QDir::home().dirName());
    return QStringLiteral("%1/%2").arg(QSysInfo::machineHostName(), user);
}

// A key or signature of the wrong size is rejected before libsodium is called. Any change to a
// field covered by SignedText makes the check fail.
bool VerifySignature(const WitnessedHead& head)
{
    const QByteArray text = SignedText(head);
    return head.publicKey.size() == crypto_sign_PUBLICKEYBYTES &&
           head.signature.size() == crypto_sign_BYTES &&
           crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(head.signature.constData()),
               reinterpret_cast<const unsigned char*>(text.constData()), quint64(text.size()),
               reinterpret_cast<const unsigned char*>(head.publicKey.constData())) == 0;
}

// The head of each chain now. A desk of a server reads them through the
// server's function, as it may read no row before a sign-in.
bool ReadCurrentHeads(const QSqlDatabase& db, QList<std::pair<QString, TrailHead>>* heads, QString* error)
{
    heads->clear();
    if (IsPostgreSql(db)) {
        QSqlQuery query(db);
        if (!RunStatement(
                db, query,
                QStringLiteral("select table_name, chain_seq, chain from paramconfig_api.trail_heads()"), {},
                error))
            return false;
        while (query.next())
            heads->append(
                {query.value(0).toString(), {query.value(1).toLongLong(), query.value(2).toString()}});
        return true;
    }
    // Other databases read the two trail tables directly, operations first; a failure on either
    // one ends the whole read.
    for (const QString& table : {TrailTables::Operations, TrailTables::Uploads}) {
        TrailHead head;
        if (!ReadTrailHead(db, table, &head, error))
            return false;
        heads->append({table, head});
    }
    return true;
}

// The chain value at a place of a chain; empty where no row is there.
bool ChainAt(const QSqlDatabase& db, const QString& table, qint64 seq, QString* chain, QString* error)
{
    // A missing row is not an error: true is returned with an empty chain, which then differs from
    // the chain WitnessTrail signed.
    chain->clear();
    QSqlQuery query(db);
    const bool read =
        IsPostgreSql(db)
            ? RunStatement(db, query, QStringLiteral("select paramconfig_api.chain_at(?, ?)"), {table, seq},
                           error)
            : RunStatement(db, query, QStringLiteral("select Chain from %1 where ChainSeq = ?").arg(table),
                           {seq}, error);
    if (!read)
        return false;
    if (query.next())
        *chain = query.value(0).toString();
    return true;
}

// The heads this desk signed last, per database and chain ("TARGET\nTABLE"),
// kept beside the journal so that a write need not read the whole journal.
QString LatestPath()
{
    return QDir(WitnessFolder()).filePath(QStringLiteral("latest.json"));
}

// A signed head as a line of the journal keeps it, and back.
QJsonObject HeadLine(const WitnessedHead& head)
{
    return {{QStringLiteral("database"), head.database},
            {QStringLiteral("table"), head.table},
            {QStringLiteral("seq"), head.seq},
            {QStringLiteral("chain"), head.chain},
            {QStringLiteral("utc"), head.utc},
            {QStringLiteral("desk"), head.desk},
            {QStringLiteral("key"), QString::fromLatin1(head.publicKey.toBase64())},
            {QStringLiteral("sig"), QString::fromLatin1(head.signature.toBase64())}};
}

WitnessedHead HeadOfLine(const QJsonObject& object)
{
    WitnessedHead head;
    head.database = object.value(QStringLiteral("database")).toString();
    head.table = object.value(QStringLiteral("table")).toString();
    // toInteger gives 0 for a missing or non-numeric seq, and ReadWitnessJournal then reports the
    // line as not a witnessed head.
    head.seq = object.value(QStringLiteral("seq")).toInteger();
    head.chain = object.value(QStringLiteral("chain")).toString();
    head.utc = object.value(QStringLiteral("utc")).toString();
    head.desk = object.value(QStringLiteral("desk")).toString();
    head.publicKey = QByteArray::fromBase64(object.value(QStringLiteral("key")).toString().toLatin1());
    head.signature = QByteArray::fromBase64(object.value(QStringLiteral("sig")).toString().toLatin1());
    return head;
}

QJsonObject ReadLatest()
{
    QFile file(LatestPath());
    // A missing or unreadable file, or text that is not a JSON object, gives an empty object,
    // which WitnessTrail treats as nothing signed yet.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

bool RecordWitnessedHead(const QSqlDatabase& db, const WitnessedHead& head, QString* error)
{
    const QVariantList values = {QString::fromLatin1(head.publicKey.toBase64()),
                                 head.table,
                                 head.seq,
                                 head.chain,
                                 head.utc,
                                 head.desk,
                                 head.database,
                                 QString::fromLatin1(head.signature.toBase64())};
    QSqlQuery query(db);
    if (IsPostgreSql(db))
        return RunStatement(db, query,
                            QStringLiteral("select paramconfig_api.record_witness(?, ?, ?, ?, ?, ?, ?, ?)"),
                            values, error);
    // Keeps one row per desk key and table. A head with a lower ChainSeq leaves the row as it is,
    // while an equal or higher one replaces it. For example, with 12 stored, an incoming 10
    // changes nothing and an incoming 15 replaces the row.
    return RunStatement(
        db, query,
        QStringLiteral(
            "insert into WitnessHeads (DeskKey, TableName, ChainSeq, Chain, SignedUtc, Desk, Target, "
            "Signature) values (?, ?, ?, ?, ?, ?, ?, ?) on conflict (DeskKey, TableName) do update set "
            "ChainSeq = excluded.ChainSeq, Chain = excluded.Chain, SignedUtc = excluded.SignedUtc, "
            "Desk = excluded.Desk, Target = excluded.Target, Signature = excluded.Signature "
            "where WitnessHeads.ChainSeq <= excluded.ChainSeq"),
        values, error);
}

void MakeWitnessKey(QByteArray* publicKey, QByteArray* secretKey)
{
    // If libsodium cannot start, both outputs are left as they were.
    if (sodium_init() < 0)
        return;
    publicKey->resize(crypto_sign_PUBLICKEYBYTES);
    secretKey->resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey->data()),
                        reinterpret_cast<unsigned char*>(secretKey->data()));
}

void SignWitnessedHead(WitnessedHead* head, const QByteArray& secretKey)
{
    // secretKey must hold a full libsodium secret key. The signature covers SignedText, so the
    // head's fields must be final before this call.
    const QByteArray text = SignedText(*head);
    head->signature.resize(crypto_sign_BYTES);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(head->signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(text.constData()), quint64(text.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
}

QString WitnessFolder()
{
    // A non-empty PARAM_WITNESS_DIR takes the place of the computed folder.
    const QString given = qEnvironmentVariable("PARAM_WITNESS_DIR");
    if (!given.isEmpty())
        return given;
    // One key and journal per application directory: each is a desk of its own.
    const QByteArray place =
        QCryptographicHash::hash(QDir(AppDirectory()).absolutePath().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    // The folder name is the first 16 hex digits of the SHA-256 of the application directory's
    // absolute path, placed under paramconfig-witness in the user's generic data location.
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
        // canonicalFilePath resolves links but is empty for a file that does not exist, and the
        // absolute path is used in that case. Two paths to the same existing SQLite file therefore
        // name one target.
        const QString canonical = file.canonicalFilePath();
        return QStringLiteral("sqlite:") + (canonical.isEmpty() ? file.absoluteFilePath() : canonical);
    }
    // Every driver other than QSQLITE is named in the postgresql form, built from host, port and
    // database name.
    return QStringLiteral("postgresql://%1:%2/%3").arg(db.hostName()).arg(db.port()).arg(db.databaseName());
}

bool DeskPublicKey(QByteArray* publicKey, QString* error)
{
    QByteArray secret;
    // Creates the key on first use, so this call can create files. The public key is derived from
    // the secret key rather than stored.
    if (!DeskSecretKey(&secret, error))
        return false;
    publicKey->resize(crypto_sign_PUBLICKEYBYTES);
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(publicKey->data()),
                                 reinterpret_cast<const unsigned char*>(secret.constData()));
    return true;
}

QByteArray ExistingDeskPublicKey()
{
    QByteArray publicKey;
    QString ignored;
    // Unlike DeskPublicKey, this never creates a key: with no key file, or on any read error, the
    // result is empty.
    if (!QFileInfo::exists(KeyPath()) || !DeskPublicKey(&publicKey, &ignored))
        return {};
    return publicKey;
}

QString KeyFingerprint(const QByteArray& publicKey)
{
    // Takes the first 16 bytes of the key's SHA-256 as 32 hex digits, split into eight groups of
    // four separated by spaces.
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
    // One timestamp serves for every head signed in this call.
    const QString utc = NowUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    const QString target = WitnessTarget(db);
    QList<std::pair<QString, TrailHead>> current;
    if (!ReadCurrentHeads(db, &current, &error))
        return Result::Failure(failed, error);
    QJsonObject latest = ReadLatest();
    QByteArray lines;
    QList<WitnessedHead> signedNow;
    QList<WitnessedHead> told;
    for (const auto& [table, now] : std::as_const(current)) {
        // Chains at seq 0 are skipped, and are neither signed nor told.
        if (now.seq == 0)
            continue;
        // latest.json is keyed by the target and the table joined by a newline, so the same table
        // in two databases is tracked separately.
        const QString place = target + u'\n' + table;
        const QJsonObject last = latest.value(place).toObject();
        const qint64 lastSeq = last.value(QStringLiteral("seq")).toInteger();
        const QString lastChain = last.value(QStringLiteral("chain")).toString();
        if (lastSeq == now.seq && lastChain == now.chain) {
            // Signed before, by an earlier write: told, not signed again.
            WitnessedHead before;
            // A told head carries only what identifies it, with no utc and no signature.
            before.database = target;
            before.table = table;
            before.seq = now.seq;
            before.chain = now.chain;
            before.desk = DeskName();
            before.publicKey = publicKey;
            told << before;
            continue;
        }
        // Before anything more is signed, the chain value this desk signed at lastSeq must still
        // stand at that place. If the trail was cut below lastSeq, ChainAt returns an empty chain
        // and the check fails. This failure returns before anything is written, so heads signed
        // earlier in this loop are dropped too.
        if (lastSeq > 0) {
            QString there;
            if (!ChainAt(db, table, lastSeq, &there, &error))
                return Result::Failure(failed, error);
            if (there != lastChain)
                return Result::Failure(
                    failed, Tr("The trail no longer holds the head %1 %2 %3 this desk signed last: it was "
                               "rewritten or cut since. The new head is not signed.")
                                .arg(table)
                                .arg(lastSeq)
                                .arg(lastChain));
        }
        WitnessedHead head;
        head.database = target;
        head.table = table;
        head.seq = now.seq;
        head.chain = now.chain;
        head.utc = utc;
        head.desk = DeskName();
        head.publicKey = publicKey;
        SignWitnessedHead(&head, secret);
        const QJsonObject line = HeadLine(head);
        // Each signed head becomes one compact JSON line and also replaces its place in latest,
        // which is written only after the journal.
        lines += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
        latest.insert(place, line);
        signedNow << head;
        told << head;
    }
    // The secret key is wiped once all signing is done.
    sodium_memzero(secret.data(), size_t(secret.size()));
    // heads receives both the freshly signed heads and those that were already signed, in the
    // order the chains were read.
    if (heads)
        *heads = told;
    // When every head was told or skipped, nothing is written to the journal, to latest.json or to
    // the database.
    if (lines.isEmpty())
        return Result::Success();
    // The journal first: it is the desk's own record, whatever the database keeps.
    if (!Append(WitnessJournalPath(), lines, &error) ||
        !WriteFileAtomically(LatestPath(), QJsonDocument(latest).toJson(QJsonDocument::Compact), &error))
        return Result::Failure(failed, error);
    // Database records come last. A failure here leaves the heads in the journal and latest.json
    // but stops recording the remaining ones.
    for (const WitnessedHead& head : std::as_const(signedNow)) {
        if (!RecordWitnessedHead(db, head, &error))
            return Result::Failure(Tr("The signed heads are in the desk's journal, but the database did not "
                                      "take them."),
                                   error);
    }
    return Result::Success();
}

void InstallDeskWitness()
{
    // Failures are only logged as warnings; the callback returns nothing to report them.
    SetTrailWitness([](const QSqlDatabase& db) {
        const Result witnessed = WitnessTrail(db);
        if (!witnessed.ok)
            qWarning("%s %s", qUtf8Printable(witnessed.message), qUtf8Printable(witnessed.reason));
    });
}

bool ReadWitnessDesks(const QSqlDatabase& db, QList<WitnessDesk>* desks, QString* error)
{
    desks->clear();
    QSqlQuery query(db);
    if (!RunStatement(db, query,
                      QStringLiteral("select DeskKey, Fingerprint, Desk, RegisteredBy, RegisteredUtc from "
                                     "WitnessDesks order by RegisteredUtc, Desk"),
                      {}, error))
        return false;
    while (query.next())
        desks->append({QByteArray::fromBase64(query.value(0).toString().toLatin1()),
                       query.value(1).toString(), query.value(2).toString(), query.value(3).toString(),
                       query.value(4).toString()});
    return true;
}

Result RegisterThisDesk(const QSqlDatabase& db, WitnessDesk* registered, bool* added)
{
    const QString failed = Tr("The desk could not be registered.");
    const SignedInOperator& op = CurrentOperator();
    // Refuses unless the signed-in operator has RoleType 1 and a non-empty user id.
    if (op.RoleType != 1 || op.UserId.isEmpty())
        return Result::Failure(Tr("Only an administrator can register a desk."));
    WitnessDesk desk;
    QString error;
    if (!DeskPublicKey(&desk.publicKey, &error))
        return Result::Failure(failed, error);
    desk.fingerprint = KeyFingerprint(desk.publicKey);
    desk.desk = DeskName();
    desk.registeredBy = TrimAsciiBlanks(op.UserId);
    desk.registeredUtc = NowUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    // registered is filled before the database is touched, so it holds this desk's details even
    // when the call then fails or the desk is already known.
    if (registered)
        *registered = desk;
    LogEntry log;
    log.UserId = TrimAsciiBlanks(op.UserId);
    log.UserName = TrimAsciiBlanks(op.UserName);
    log.OperTitle = QStringLiteral("Desk registered");
    log.OperType = log.OperTitle;
    log.OperMem = QStringLiteral("Desk: %1; key fingerprint: %2").arg(desk.desk, desk.fingerprint);
    log.OperTime = NowLocal().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString key = QString::fromLatin1(desk.publicKey.toBase64());
    const TrailWriteScope witnessed(db);
    QList<WitnessDesk> before;
    if (!ReadWitnessDesks(db, &before, &error))
        return Result::Failure(failed, error);
    // Desks are matched by public key alone. A key that is already registered gives success with
    // added false, and nothing is written.
    const bool fresh = std::none_of(before.cbegin(), before.cend(),
                                    [&](const WitnessDesk& d) { return d.publicKey == desk.publicKey; });
    if (added)
        *added = fresh;
    if (!fresh)
        return Result::Success();
    // On a server, the desk and the log entry go through one server function; locally, they are
    // inserted in one transaction.
    if (AccountsOnServer(db)) {
        MarkTrailWritten(db);
        QSqlQuery call(db);
        if (!RunStatement(db, call,
                          QStringLiteral("select paramconfig_api.register_desk(?, ?, ?, ?, ?::jsonb)"),
                          {key, desk.fingerprint, desk.desk, desk.registeredUtc, LogWordsJson(log)}, &error))
            return Result::Failure(failed, error);
        return Result::Success();
    }
    QSqlDatabase connection = db;
    if (!BeginTrailWrite(db, &error))
        return Result::Failure(failed, error);
    QSqlQuery insert(db);
    // The desk row and the log entry are committed together or not at all.
    if (RunStatement(db, insert,
                     QStringLiteral("insert into WitnessDesks (DeskKey, Fingerprint, Desk, RegisteredBy, "
                                    "RegisteredUtc) values (?, ?, ?, ?, ?)"),
                     {key, desk.fingerprint, desk.desk, desk.registeredBy, desk.registeredUtc}, &error) &&
        OperatorStore(db).appendLogInTransaction(log, &error) && connection.commit())
        return Result::Success();
    // When the statements left no text, as after a failed commit, the reason is taken from the
    // connection.
    if (error.isEmpty())
        error = DescribeStatementFailure(db, connection.lastError());
    connection.rollback();
    return Result::Failure(failed, error);
}

bool ReadRecordedHeads(const QSqlDatabase& db, WitnessJournal* heads, QString* error)
{
    *heads = WitnessJournal();
    if (sodium_init() < 0)
        return Fail(error, Tr("the signing library cannot be started"));
    QSqlQuery query(db);
    if (!RunStatement(
            db, query,
            QStringLiteral("select DeskKey, TableName, ChainSeq, Chain, SignedUtc, Desk, Target, Signature "
                           "from WitnessHeads order by Desk, TableName"),
            {}, error))
        return false;
    while (query.next()) {
        WitnessedHead head;
        head.publicKey = QByteArray::fromBase64(query.value(0).toString().toLatin1());
        head.table = query.value(1).toString();
        head.seq = query.value(2).toLongLong();
        head.chain = query.value(3).toString();
        head.utc = query.value(4).toString();
        head.desk = query.value(5).toString();
        head.database = query.value(6).toString();
        head.signature = QByteArray::fromBase64(query.value(7).toString().toLatin1());
        // A row whose signature does not verify is reported and left out. The call still returns
        // true, so callers must check problems.
        if (!VerifySignature(head)) {
            heads->problems << Tr("The signed head of %1 for %2 that the database keeps does not hold its "
                                  "signature: it was altered.")
                                   .arg(head.desk, head.table);
            continue;
        }
        heads->heads << head;
    }
    return true;
}

QStringList KnownHeadsOf(const QList<WitnessedHead>& heads, const QList<WitnessDesk>& desks)
{
    QStringList known;
    for (const WitnessedHead& head : heads) {
        const bool registered = std::any_of(desks.cbegin(), desks.cend(), [&](const WitnessDesk& d) {
            return d.publicKey == head.publicKey;
        });
        // Builds lines of the form: desk, signed time, key fingerprint, an optional " (not
        // registered)" mark, then table, seq and chain. A head counts as registered when its
        // public key matches a key in desks.
        known << QStringLiteral("%1, signed %2, key %3%4: %5 %6 %7")
                     .arg(head.desk, head.utc, KeyFingerprint(head.publicKey),
                          registered ? QString() : Tr(" (not registered)"), head.table)
                     .arg(head.seq)
                     .arg(head.chain);
    }
    return known;
}

bool ReadWitnessJournal(const QString& path, WitnessJournal* journal, QString* error)
{
    *journal = WitnessJournal();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, Tr("The witness journal %1 cannot be read: %2").arg(path, file.errorString()));
    if (sodium_init() < 0)
        return Fail(error, Tr("the signing library cannot be started"));
    // number counts every line, blank ones included, so reported numbers match the lines of the
    // file.
    int number = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        ++number;
        if (line.isEmpty())
            continue;
        // Text that is not a JSON object becomes an empty head, which the next check reports as
        // not a witnessed head.
        const WitnessedHead head = HeadOfLine(QJsonDocument::fromJson(line).object());
        if (head.table.isEmpty() || head.seq <= 0 || head.publicKey.size() != crypto_sign_PUBLICKEYBYTES ||
            head.signature.size() != crypto_sign_BYTES) {
            journal->problems
                << Tr("Line %1 of the witness journal %2 is not a witnessed head.").arg(number).arg(path);
            continue;
        }
        if (!VerifySignature(head)) {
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
        // Only heads for this database are kept, and, when onlyKey is not empty, only those signed
        // with it.
        if (head.database != target || (!onlyKey.isEmpty() && head.publicKey != onlyKey))
            continue;
        const auto known = latest.constFind(head.table);
        // For each table the highest seq wins, and of two heads with the same seq the first one
        // met stays. For example, heads at 5, 9 and 9 for one table leave the first head at 9.
        if (known == latest.constEnd() || known->seq < head.seq)
            latest.insert(head.table, head);
    }
    QStringList heads;
    // The output order is fixed, operations then uploads; heads of any other table are left out.
    for (const QString& table : {TrailTables::Operations, TrailTables::Uploads}) {
        const auto found = latest.constFind(table);
        if (found != latest.constEnd())
            heads << QStringLiteral("%1 %2 %3").arg(found->table).arg(found->seq).arg(found->chain);
    }
    return heads;
}

QStringList OwnWitnessedHeads(const QSqlDatabase& db, QStringList* problems)
{
    problems->clear();
    // With no journal, the result is empty with no problems, and no key is created because the
    // call returns before DeskPublicKey.
    if (!QFileInfo::exists(WitnessJournalPath()))
        return {};
    QByteArray own;
    WitnessJournal journal;
    QString error;
    if (!DeskPublicKey(&own, &error)) {
        *problems << error;
        return {};
    }
    // The latest heads are kept, signed, beside the journal: the start reads
    // those few instead of a journal that grows with every write. A journal
    // without them (kept by `trail witness` alone before) is read whole.
    if (QFileInfo::exists(LatestPath())) {
        // An unreadable latest.json gives no heads and no problems.
        const QJsonObject latest = ReadLatest();
        for (auto place = latest.constBegin(); place != latest.constEnd(); ++place) {
            const WitnessedHead head = HeadOfLine(place.value().toObject());
            if (VerifySignature(head))
                journal.heads << head;
            else
                *problems << Tr("The latest head %1 of this desk's witness journal does not hold its "
                                "signature: it was altered.")
                                 .arg(QString(place.key()).replace(u'\n', u' '));
        }
    } else if (!ReadWitnessJournal(WitnessJournalPath(), &journal, &error)) {
        *problems << error;
        return {};
    } else {
        *problems = journal.problems;
    }
    // Only heads signed with this desk's own key are returned.
    return WitnessedHeadsFor(db, journal, own);
}

} // namespace paramconfig
