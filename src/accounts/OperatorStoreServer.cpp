// The accounts on a shared server: each operation of the store is one call of
// the server's functions (store/sql/accounts_api.sql). The desk stretches
// passwords itself with the parameters the server hands out and sends only
// the stretched key; the server counts the attempt, decides, and writes the
// log row that tells a change, in the name of the session's operator.

#include "OperatorStore.h"

#include "accounts/PasswordHash.h"
#include "store/DataModule.h"
#include "store/SqlDialect.h"
#include "store/Statement.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Gives this file's helpers tr(), with messages translated under the OperatorStore context.
struct Words
{
    Q_DECLARE_TR_FUNCTIONS(OperatorStore)
};

// The connection's driver remembers what was found out about the server and
// the session a sign-in started on it (both kept over a reconnect).
const char* const kServerAccounts = "paramconfig.serverAccounts";

// The error out-parameter may be null, and then the text is dropped.
void Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// The limits as the server's functions take them.
QString PolicyArray(const TLoginPolicy& policy)
{
    // A PostgreSQL array literal in the fixed order failures, window, lock, idle, minimum length,
    // e.g. "{5,15,30,10,8}". serverLoginPolicy reads the server's answer back in the same order.
    return QStringLiteral("{%1,%2,%3,%4,%5}")
        .arg(policy.MaxFailures)
        .arg(policy.WindowMinutes)
        .arg(policy.LockMinutes)
        .arg(policy.IdleMinutes)
        .arg(policy.MinPasswordLength);
}

QString SeedArray()
{
    // Sent with each sign-in, check and policy read as the seed limits.
    const TLoginPolicy seed = LoginPolicySeed();
    return PolicyArray(seed);
}

QJsonObject AccountJson(const TOperatorRecord& record)
{
    // No password or key is part of the JSON.
    return QJsonObject{
        {QStringLiteral("UserId"), record.UserId},        {QStringLiteral("UserName"), record.UserName},
        {QStringLiteral("DepId"), record.DepId},          {QStringLiteral("DepName"), record.DepName},
        {QStringLiteral("Mobile"), record.Mobile},        {QStringLiteral("RoleType"), record.RoleType},
        {QStringLiteral("RowVersion"), record.RowVersion}};
}

TOperatorRecord AccountFrom(const QJsonObject& account)
{
    // Keys absent from the server's answer leave empty strings and zeros.
    TOperatorRecord record;
    record.UserId = account.value(QStringLiteral("UserId")).toString();
    record.UserName = account.value(QStringLiteral("UserName")).toString();
    record.DepId = account.value(QStringLiteral("DepId")).toString();
    record.DepName = account.value(QStringLiteral("DepName")).toString();
    record.Mobile = account.value(QStringLiteral("Mobile")).toString();
    record.RoleType = account.value(QStringLiteral("RoleType")).toInt();
    record.RowVersion = account.value(QStringLiteral("RowVersion")).toInteger();
    return record;
}

QString Compact(const QJsonObject& object)
{
    // Compact JSON text, bound to parameters cast to jsonb.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject ObjectOf(const QVariant& value)
{
    // Text that is not a JSON object gives an empty object, so every lookup in it finds nothing.
    return QJsonDocument::fromJson(value.toString().toUtf8()).object();
}

// The words of a log row, or NULL for a change that writes none.
QVariant LogArgument(const std::function<TLogEntry()>& make)
{
    // make is called only when set. The NULL carries the string type so that the ?::jsonb
    // parameter still binds as text.
    return make ? QVariant(LogWordsJson(make())) : QVariant(QMetaType(QMetaType::QString));
}

// What an account's ID is written as in a log row made before the server gave it.
const QString kGivenIdMark = QString(QChar(1));

} // namespace

bool AccountsOnServer(const QSqlDatabase& db)
{
    // Only PostgreSQL connections can have the server's functions.
    if (!IsPostgreSql(db) || !db.driver())
        return false;
    const QVariant known = db.driver()->property(kServerAccounts);
    // Only a positive answer is ever stored, so a cached value is always true.
    if (known.isValid())
        return known.toBool();
    QSqlQuery query(db);
    // to_regprocedure yields NULL when no function with that signature exists. A failed query
    // returns false without caching.
    if (!query.exec(QStringLiteral(
            "select to_regprocedure('paramconfig_api.sign_in(text,bytea,integer[])') is not null")) ||
        !query.next())
        return false;
    const bool onServer = query.value(0).toBool();
    // Once there, the functions stay; a server without them yet is asked again.
    if (onServer)
        db.driver()->setProperty(kServerAccounts, true);
    return onServer;
}

bool TOperatorStore::onServer() const
{
    // Asked of this store's own connection, so each connection caches its own answer.
    return AccountsOnServer(m_db);
}

bool TOperatorStore::serverValue(const QString& sql, const QVariantList& values, QVariant* answer,
                                 QString* error) const
{
    QSqlQuery query(m_db);
    if (!RunStatement(m_db, query, sql, values, error))
        return false;
    *answer = query.next() ? query.value(0) : QVariant();
    return true;
}

TSignInResult TOperatorStore::serverCheck(const QString& id, const QString& password, bool startSession)
{
    using Outcome = TSignInResult::Outcome;
    TSignInResult result;
    QVariant params;
    // The server's key parameters for this ID come first. If they cannot be read, the result keeps
    // its defaults with only the reason set.
    if (!serverValue(QStringLiteral("select paramconfig_api.key_params(?)"), {id}, &params, &result.reason))
        return result;
    // Stretched before the server is asked, so that its lock on the ID is held
    // only for the count.
    const QByteArray key = PasswordHash::KeyFor(password, params.toString());
    QSqlQuery query(m_db);
    const QString sql =
        startSession ? QStringLiteral("select paramconfig_api.sign_in(?, ?, ?::integer[])::text")
                     : QStringLiteral("select paramconfig_api.check_password(?, ?, ?::integer[])::text");
    // The password function's arguments are the ID, the derived key and the seed limits.
    if (!RunStatement(m_db, query, sql, {id, key, SeedArray()}, &result.reason) || !query.next()) {
        result.busy = IsBusy(m_db, query.lastError());
        if (result.busy)
            result.reason = ServerBusyText(query.lastError());
        // A connection still open means the attempt reached the server but no answer was read. A
        // closed one means it could not be made at all.
        result.outcome = m_db.isOpen() ? Outcome::NotRecorded : Outcome::Failed;
        return result;
    }
    const QJsonObject answer = ObjectOf(query.value(0));
    const QString outcome = answer.value(QStringLiteral("outcome")).toString();
    const QJsonValue until = answer.value(QStringLiteral("lockedUntil"));
    // Read only when the server sends a number of seconds since the epoch. A null or missing value
    // leaves lockedUntil unset.
    if (until.isDouble())
        result.lockedUntil = QDateTime::fromSecsSinceEpoch(until.toInteger(), Qt::UTC);
    result.lockedNow = answer.value(QStringLiteral("lockedNow")).toBool();
    if (outcome == QLatin1String("UnknownId")) {
        result.outcome = Outcome::UnknownId;
    } else if (outcome == QLatin1String("Locked")) {
        result.outcome = Outcome::Locked;
    } else if (outcome == QLatin1String("WrongPassword")) {
        result.outcome = Outcome::WrongPassword;
    } else if (outcome == QLatin1String("SignedIn")) {
        result.outcome = Outcome::SignedIn;
        result.ok = true;
    } else {
        // Any outcome text not listed leaves ok false and the outcome at its default, with this
        // reason.
        result.reason = Words::tr("The server gave no answer to the check.");
        return result;
    }
    // Only a successful check goes on to start the session or renew the key.
    if (!result.ok)
        return result;
    if (startSession) {
        // Named again on the connection when it has to be opened anew.
        m_db.driver()->setProperty(kServerSession, answer.value(QStringLiteral("token")).toString());
        // The account comes back only with a started session. A plain check leaves record as it
        // was.
        result.record = AccountFrom(answer.value(QStringLiteral("account")).toObject());
        // Also set when signing in with an empty password.
        result.mustChangePassword = IsDefaultPassword(password) || password.isEmpty();
    }
    // A password kept in an older form is stretched anew while it is at hand.
    if (PasswordHash::KeyNeedsRenewal(params.toString()))
        serverSetPassword(id, password, &result.reason);
    return result;
}

bool TOperatorStore::serverSetPassword(const QString& id, const QString& password, QString* error)
{
    const PasswordHash::Key key = PasswordHash::NewKey(password);
    // NewKey returns empty parameters only when libsodium could not hash.
    if (key.params.isEmpty()) {
        Fail(error, Words::tr("the password could not be hashed (not enough memory)"));
        return false;
    }
    QVariant found;
    if (!serverValue(QStringLiteral("select paramconfig_api.set_password(?, ?, ?)"),
                     {id, key.params, key.key}, &found, error))
        return false;
    // The server answers false when no account has this ID.
    if (!found.toBool()) {
        Fail(error, Words::tr("Operator ID %1 does not exist.").arg(id));
        return false;
    }
    return true;
}

bool TOperatorStore::serverFindOperator(const QString& id, std::optional<TOperatorRecord>* found,
                                        QString* error) const
{
    QVariant account;
    if (!serverValue(QStringLiteral("select paramconfig_api.find_operator(?)::text"), {id}, &account, error))
        return false;
    // A SQL NULL means no such account. The call still succeeds, with found emptied.
    if (account.isNull())
        found->reset();
    else
        *found = AccountFrom(ObjectOf(account));
    return true;
}

bool TOperatorStore::serverLoginPolicy(TLoginPolicy* policy, QString* error) const
{
    QVariant values;
    if (!serverValue(
            QStringLiteral("select array_to_string(paramconfig_api.login_policy(?::integer[]), ',')"),
            {SeedArray()}, &values, error))
        return false;
    // A NULL answer reads as an empty string and splits into one part, so it fails the count
    // below.
    const QStringList parts = values.toString().split(QLatin1Char(','));
    if (parts.size() != 5) {
        Fail(error, Words::tr("The server gave no lock-out values."));
        return false;
    }
    // Fields that are not numbers become 0.
    policy->MaxFailures = parts.at(0).toInt();
    policy->WindowMinutes = parts.at(1).toInt();
    policy->LockMinutes = parts.at(2).toInt();
    policy->IdleMinutes = parts.at(3).toInt();
    policy->MinPasswordLength = parts.at(4).toInt();
    return true;
}

bool TOperatorStore::serverSetLoginPolicy(const TLoginPolicy& policy, const PolicyLog* logFor, QString* error)
{
    std::function<TLogEntry()> make;
    if (logFor) {
        // The row names what changed from the limits as they are now.
        TLoginPolicy before;
        // Read before the change, so a failed read stops the save before anything is written.
        if (!serverLoginPolicy(&before, error))
            return false;
        // The lambda runs inside LogArgument, during this call, while logFor is still valid.
        make = [logFor, before] { return (*logFor)(before); };
    }
    QVariant done;
    // The server's answer is not looked at. Success means only that the statement ran.
    return serverValue(QStringLiteral("select paramconfig_api.set_login_policy(?::integer[], ?::jsonb)"),
                       {PolicyArray(policy), LogArgument(make)}, &done, error);
}

bool TOperatorStore::serverAdd(const TOperatorRecord& record, const QString& password,
                               const AccountLog* logFor, QString* error, QString* givenId)
{
    const PasswordHash::Key key = PasswordHash::NewKey(password);
    if (key.params.isEmpty()) {
        Fail(error, Words::tr("the password could not be hashed (not enough memory)"));
        return false;
    }
    std::function<TLogEntry()> make;
    if (logFor) {
        // The server writes the ID it gives where the row names it.
        make = [logFor, record] {
            TOperatorRecord account = record;
            // The mark stands where the new account's ID would appear in the log row.
            account.UserId = kGivenIdMark;
            return (*logFor)(account);
        };
    }
    QVariant id;
    if (!serverValue(
            QStringLiteral("select paramconfig_api.add_operator(?::jsonb, ?, ?, ?, ?::jsonb)"),
            {Compact(AccountJson(record)), key.params, key.key, givenId != nullptr, LogArgument(make)}, &id,
            error))
        return false;
    if (givenId)
        *givenId = id.toString();
    return true;
}

bool TOperatorStore::serverUpdate(const TOperatorRecord& record, const AccountLog* logFor, bool* found,
                                  bool* changed, QString* error)
{
    *found = false;
    *changed = false;
    std::function<TLogEntry()> make;
    if (logFor) {
        // Made from the account as read now: written only when the save is
        // made over the very version read, so the row names what it replaced.
        std::optional<TOperatorRecord> before;
        if (!serverFindOperator(record.UserId, &before, error))
            return false;
        // With a log wanted and no such account, nothing is sent and found stays false.
        if (!before)
            return true;
        // A version other than the one read reports found and changed together, and nothing is
        // sent.
        if (before->RowVersion != record.RowVersion) {
            *found = true;
            *changed = true;
            return true;
        }
        // Without logFor there is no read first, and only the server's answer sets found and
        // changed.
        make = [logFor, before] { return (*logFor)(*before); };
    }
    QVariant outcome;
    if (!serverValue(QStringLiteral("select paramconfig_api.update_operator(?::jsonb, ?::jsonb)"),
                     {Compact(AccountJson(record)), LogArgument(make)}, &outcome, error))
        return false;
    *found = outcome.toString() != QLatin1String("missing");
    *changed = outcome.toString() == QLatin1String("changed");
    return true;
}

bool TOperatorStore::serverDelete(const QString& id, const AccountLog* logFor, bool* found, QString* error)
{
    *found = false;
    std::function<TLogEntry()> make;
    if (logFor) {
        std::optional<TOperatorRecord> before;
        if (!serverFindOperator(id, &before, error))
            return false;
        // With a log wanted and no such account, nothing is sent and found stays false.
        if (!before)
            return true;
        make = [logFor, before] { return (*logFor)(*before); };
    }
    QVariant deleted;
    if (!serverValue(QStringLiteral("select paramconfig_api.delete_operator(?, ?::jsonb)"),
                     {id, LogArgument(make)}, &deleted, error))
        return false;
    *found = deleted.toBool();
    return true;
}

bool TOperatorStore::serverUnlock(const QString& id, const TLogEntry& log, bool* wasLocked, QString* error)
{
    QVariant unlocked;
    if (!serverValue(QStringLiteral("select paramconfig_api.unlock_operator(?, ?::jsonb)"),
                     {id, LogWordsJson(log)}, &unlocked, error))
        return false;
    *wasLocked = unlocked.toBool();
    return true;
}

bool TOperatorStore::serverResetPassword(const QString& id, const AccountLog& logFor, bool* found,
                                         QString* error)
{
    *found = false;
    // The default password is hashed first, so a hashing failure stops before the account is read.
    const PasswordHash::Key key = PasswordHash::NewKey(DefaultOperatorPassword);
    if (key.params.isEmpty()) {
        Fail(error, Words::tr("the password could not be hashed (not enough memory)"));
        return false;
    }
    std::optional<TOperatorRecord> before;
    // The account is always read first, because the log row is built from it.
    if (!serverFindOperator(id, &before, error))
        return false;
    // An unknown ID is not an error: found stays false and nothing is sent.
    if (!before)
        return true;
    QVariant reset;
    if (!serverValue(QStringLiteral("select paramconfig_api.reset_password(?, ?, ?, ?::jsonb)"),
                     {id, key.params, key.key, LogWordsJson(logFor(*before))}, &reset, error))
        return false;
    *found = reset.toBool();
    return true;
}
