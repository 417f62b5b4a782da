// The accounts on a shared server (ServerAccounts.h).
#include "ServerAccounts.h"

#include "accounts/AccountDetail.h"
#include "accounts/PasswordHash.h"
#include "base/Text.h"
#include "store/DataModule.h"
#include "store/SqlDialect.h"
#include "store/Statement.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace paramconfig {

using namespace AccountDetail;

namespace {

// The connection's driver remembers what was found out about the server and
// the session a sign-in started on it (both kept over a reconnect).
const char* const kServerAccounts = "paramconfig.serverAccounts";

// The limits as the server's functions take them.
QString PolicyArray(const LoginPolicy& policy)
{
    // Builds a PostgreSQL array literal whose order is max failures, window, lock, idle, minimum
    // length; loginPolicy splits the server's answer back in this same order, so the two must
    // change together. For example, limits of 5, 15, 30, 10 and 8 give "{5,15,30,10,8}", which the
    // SQL casts with ?::integer[].
    return QStringLiteral("{%1,%2,%3,%4,%5}")
        .arg(policy.MaxFailures)
        .arg(policy.WindowMinutes)
        .arg(policy.LockMinutes)
        .arg(policy.IdleMinutes)
        .arg(policy.MinPasswordLength);
}

QString SeedArray()
{
    // The program's seed limits are sent with each check and each policy read, so the server can
    // form its policy row from them (see prepareGuard).
    const LoginPolicy seed = LoginPolicySeed();
    return PolicyArray(seed);
}

QJsonObject AccountJson(const OperatorRecord& record)
{
    // These seven keys must match those AccountFrom reads back, because add_operator and
    // update_operator take this object as jsonb and find_operator and sign_in answer with it.
    return QJsonObject{
        {QStringLiteral("UserId"), record.UserId},        {QStringLiteral("UserName"), record.UserName},
        {QStringLiteral("DepId"), record.DepId},          {QStringLiteral("DepName"), record.DepName},
        {QStringLiteral("Mobile"), record.Mobile},        {QStringLiteral("RoleType"), record.RoleType},
        {QStringLiteral("RowVersion"), record.RowVersion}};
}

OperatorRecord AccountFrom(const QJsonObject& account)
{
    // A key that is missing or of another type converts to an empty string, or to 0 for RoleType
    // and RowVersion, so a partial answer gives a partial record rather than a failure.
    OperatorRecord record;
    record.UserId = account.value(QStringLiteral("UserId")).toString();
    record.UserName = account.value(QStringLiteral("UserName")).toString();
    record.DepId = account.value(QStringLiteral("DepId")).toString();
    record.DepName = account.value(QStringLiteral("DepName")).toString();
    record.Mobile = account.value(QStringLiteral("Mobile")).toString();
    record.RoleType = account.value(QStringLiteral("RoleType")).toInt();
    // toInteger rather than toInt, so a version beyond the 32-bit range is kept as long as the
    // JSON double holds it exactly.
    record.RowVersion = account.value(QStringLiteral("RowVersion")).toInteger();
    return record;
}

QString Compact(const QJsonObject& object)
{
    // Compact form keeps the parameter on one line with no indentation; the statements cast it
    // with ?::jsonb.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject ObjectOf(const QVariant& value)
{
    // A NULL answer, text that is not JSON, or a JSON array all give an empty object, so later
    // lookups yield undefined values instead of an error.
    return QJsonDocument::fromJson(value.toString().toUtf8()).object();
}

// The words of a log row, or NULL for a change that writes none.
QVariant LogArgument(const std::function<LogEntry()>& make)
{
    // A typed null QString is bound so that the ?::jsonb parameter reaches the server as SQL NULL.
    // The callback runs only here, while the argument list is built, so anything it captured must
    // already have been read.
    return make ? QVariant(LogWordsJson(make())) : QVariant(QMetaType(QMetaType::QString));
}

// What an account's ID is written as in a log row made before the server gave it.
const QString kGivenIdMark = QString(QChar(1));

} // namespace

bool AccountsOnServer(const QSqlDatabase& db)
{
    // Connections that are not PostgreSQL, or that have no driver, are never treated as server
    // accounts.
    if (!IsPostgreSql(db) || !db.driver())
        return false;
    // Only true is ever cached on the driver, so a false answer is queried again on every call.
    const QVariant known = db.driver()->property(kServerAccounts);
    if (known.isValid())
        return known.toBool();
    QSqlQuery query(db);
    // to_regprocedure returns NULL rather than raising when the signature is absent, so missing
    // functions read as false; a failed query also answers false and caches nothing.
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

// Only the first column of the first row is read. No row at all gives an invalid QVariant and
// still counts as success, so callers treat null as "nothing found", not as an error.
bool ServerAccounts::value(const QString& sql, const QVariantList& values, QVariant* answer,
                           QString* error) const
{
    QSqlQuery query(m_db);
    if (!RunStatement(m_db, query, sql, values, error))
        return false;
    *answer = query.next() ? query.value(0) : QVariant();
    return true;
}

// At most three round trips are made: key_params for the ID's stretching parameters, then sign_in
// or check_password with the stretched key, then set_password if the stored key is in an older
// form.
SignInResult ServerAccounts::check(const QString& id, const QString& password, bool startSession)
{
    using Outcome = SignInResult::Outcome;
    SignInResult result;
    QVariant params;
    // If the parameters cannot be fetched, result is returned with only reason filled in.
    if (!value(QStringLiteral("select paramconfig_api.key_params(?)"), {id}, &params, &result.reason))
        return result;
    // Stretched before the server is asked, so that its lock on the ID is held
    // only for the count.
    const QByteArray key = PasswordHash::KeyFor(password, params.toString());
    QSqlQuery query(m_db);
    const QString sql =
        startSession ? QStringLiteral("select paramconfig_api.sign_in(?, ?, ?::integer[])::text")
                     : QStringLiteral("select paramconfig_api.check_password(?, ?, ?::integer[])::text");
    // A failed statement and an empty result set both land here.
    if (!RunStatement(m_db, query, sql, {id, key, SeedArray()}, &result.reason) || !query.next()) {
        result.busy = IsBusy(m_db, query.lastError());
        if (result.busy)
            result.reason = ServerBusyText(query.lastError());
        // An open connection means the server was reached but the attempt was not recorded; a
        // closed one means the link itself failed.
        result.outcome = m_db.isOpen() ? Outcome::NotRecorded : Outcome::Failed;
        return result;
    }
    const QJsonObject answer = ObjectOf(query.value(0));
    const QString outcome = answer.value(QStringLiteral("outcome")).toString();
    // lockedUntil comes as seconds since the epoch; a missing or null value leaves
    // result.lockedUntil unset.
    const QJsonValue until = answer.value(QStringLiteral("lockedUntil"));
    if (until.isDouble())
        result.lockedUntil = QDateTime::fromSecsSinceEpoch(until.toInteger(), Qt::UTC);
    result.lockedNow = answer.value(QStringLiteral("lockedNow")).toBool();
    // Any outcome string other than these four counts as no answer: reason is set and ok stays
    // false.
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
        result.reason = Words::tr("The server gave no answer to the check.");
        return result;
    }
    // Only a successful check goes on to session setup and key renewal.
    if (!result.ok)
        return result;
    if (startSession) {
        // Named again on the connection when it has to be opened anew.
        m_db.driver()->setProperty(kServerSession, answer.value(QStringLiteral("token")).toString());
        result.record = AccountFrom(answer.value(QStringLiteral("account")).toObject());
        m_db.driver()->setProperty(kServerSessionOperator, result.record.UserId);
        // The caller is told to change a default or empty password; this test is made here on the
        // plain text because the server sees only the key.
        result.mustChangePassword = IsDefaultPassword(password) || password.isEmpty();
    }
    // A password kept in an older form is stretched anew while it is at hand.
    if (PasswordHash::KeyNeedsRenewal(params.toString()))
        setPassword(id, password, &result.reason);
    // result.ok stays true even when the renewal failed; reason then holds that error.
    return result;
}

bool ServerAccounts::setPassword(const QString& id, const QString& password, QString* error)
{
    // A new key is made with its own parameters, so the stored parameters are replaced together
    // with the key.
    const PasswordHash::Key key = PasswordHash::NewKey(password);
    // Empty params is how NewKey reports that it could not hash; nothing is sent then.
    if (key.params.isEmpty()) {
        Fail(error, Words::tr("the password could not be hashed (not enough memory)"));
        return false;
    }
    QVariant found;
    if (!value(QStringLiteral("select paramconfig_api.set_password(?, ?, ?)"), {id, key.params, key.key},
               &found, error))
        return false;
    // A false or missing answer from set_password, meaning an unknown ID, is reported as an error,
    // unlike findOperator's plain not-found.
    if (!found.toBool()) {
        Fail(error, Words::tr("Operator ID %1 does not exist.").arg(id));
        return false;
    }
    return true;
}

bool ServerAccounts::findOperator(const QString& id, std::optional<OperatorRecord>* found,
                                  QString* error) const
{
    QVariant account;
    if (!value(QStringLiteral("select paramconfig_api.find_operator(?)::text"), {id}, &account, error))
        return false;
    // SQL NULL from find_operator means there is no such account, which is a success with *found
    // reset.
    if (account.isNull())
        found->reset();
    else
        *found = AccountFrom(ObjectOf(account));
    return true;
}

bool ServerAccounts::loginPolicy(LoginPolicy* policy, QString* error) const
{
    QVariant values;
    if (!value(QStringLiteral("select array_to_string(paramconfig_api.login_policy(?::integer[]), ',')"),
               {SeedArray()}, &values, error))
        return false;
    // A null answer splits into one empty part and fails the count check. A non-numeric part
    // becomes 0. For example, "5,15,30,10,8" fills the five fields in order.
    const QStringList parts = values.toString().split(QLatin1Char(','));
    if (parts.size() != 5) {
        Fail(error, Words::tr("The server gave no lock-out values."));
        return false;
    }
    policy->MaxFailures = parts.at(0).toInt();
    policy->WindowMinutes = parts.at(1).toInt();
    policy->LockMinutes = parts.at(2).toInt();
    policy->IdleMinutes = parts.at(3).toInt();
    policy->MinPasswordLength = parts.at(4).toInt();
    return true;
}

bool ServerAccounts::setLoginPolicy(const LoginPolicy& policy, const PolicyLog* logFor, QString* error)
{
    std::function<LogEntry()> make;
    if (logFor) {
        // The row names what changed from the limits as they are now.
        LoginPolicy before;
        // The current limits are read first so the log row can describe the change; if that read
        // fails, nothing is saved.
        if (!loginPolicy(&before, error))
            return false;
        make = [logFor, before] { return (*logFor)(before); };
    }
    QVariant done;
    // The function's answer is thrown away; only the statement's success is returned.
    return value(QStringLiteral("select paramconfig_api.set_login_policy(?::integer[], ?::jsonb)"),
                 {PolicyArray(policy), LogArgument(make)}, &done, error);
}

bool ServerAccounts::addOperator(const OperatorRecord& record, const QString& password,
                                 const AccountLog* logFor, QString* error, QString* givenId)
{
    // Hashing happens before any server call. givenId != nullptr tells add_operator whether to
    // give the ID itself, and its answer is copied out only then.
    const PasswordHash::Key key = PasswordHash::NewKey(password);
    if (key.params.isEmpty()) {
        Fail(error, Words::tr("the password could not be hashed (not enough memory)"));
        return false;
    }
    std::function<LogEntry()> make;
    if (logFor) {
        // The server writes the ID it gives where the row names it.
        make = [logFor, record] {
            OperatorRecord account = record;
            account.UserId = kGivenIdMark;
            return (*logFor)(account);
        };
    }
    QVariant id;
    if (!value(QStringLiteral("select paramconfig_api.add_operator(?::jsonb, ?, ?, ?, ?::jsonb)"),
               {Compact(AccountJson(record)), key.params, key.key, givenId != nullptr, LogArgument(make)},
               &id, error))
        return false;
    if (givenId)
        *givenId = id.toString();
    return true;
}

bool ServerAccounts::updateOperator(const OperatorRecord& record, const AccountLog* logFor, bool* found,
                                    bool* changed, QString* error)
{
    *found = false;
    *changed = false;
    std::function<LogEntry()> make;
    if (logFor) {
        // Made from the account as read now: written only when the save is
        // made over the very version read, so the row names what it replaced.
        std::optional<OperatorRecord> before;
        // With a log callback, the account is read first. A version that differs from
        // record.RowVersion is reported as found and changed, and nothing is written. Without a
        // callback, only the server's answer decides.
        if (!findOperator(record.UserId, &before, error))
            return false;
        // An account that is already gone returns success with found and changed both false.
        if (!before)
            return true;
        if (before->RowVersion != record.RowVersion) {
            *found = true;
            *changed = true;
            return true;
        }
        make = [logFor, before] { return (*logFor)(*before); };
    }
    // update_operator answers with a word: anything but "missing" counts as found, and only
    // "changed" sets *changed.
    QVariant outcome;
    if (!value(QStringLiteral("select paramconfig_api.update_operator(?::jsonb, ?::jsonb)"),
               {Compact(AccountJson(record)), LogArgument(make)}, &outcome, error))
        return false;
    *found = outcome.toString() != QLatin1String("missing");
    *changed = outcome.toString() == QLatin1String("changed");
    return true;
}

bool ServerAccounts::deleteOperator(const QString& id, const AccountLog* logFor, bool* found, QString* error)
{
    *found = false;
    std::function<LogEntry()> make;
    if (logFor) {
        std::optional<OperatorRecord> before;
        // As in updateOperator, a log callback makes the account be read first, and an ID that is
        // already gone returns success with found false, without any delete call.
        if (!findOperator(id, &before, error))
            return false;
        if (!before)
            return true;
        make = [logFor, before] { return (*logFor)(*before); };
    }
    QVariant deleted;
    if (!value(QStringLiteral("select paramconfig_api.delete_operator(?, ?::jsonb)"), {id, LogArgument(make)},
               &deleted, error))
        return false;
    *found = deleted.toBool();
    return true;
}

bool ServerAccounts::unlock(const QString& id, const QDateTime& /*nowUtc*/, const LogEntry& log,
                            bool* wasLocked, QString* error)
{
    QVariant unlocked;
    // The clock argument is unused because the server counts by its own time. The log words are
    // sent every time, and *wasLocked is only what the server answers.
    if (!value(QStringLiteral("select paramconfig_api.unlock_operator(?, ?::jsonb)"), {id, LogWordsJson(log)},
               &unlocked, error))
        return false;
    *wasLocked = unlocked.toBool();
    return true;
}

bool ServerAccounts::resetPassword(const QString& id, const AccountLog& logFor, bool* found, QString* error)
{
    *found = false;
    // The default password is hashed, then the account is read because logFor needs the record. An
    // unknown ID returns success with found false, without a reset call.
    const PasswordHash::Key key = PasswordHash::NewKey(DefaultOperatorPassword);
    if (key.params.isEmpty()) {
        Fail(error, Words::tr("the password could not be hashed (not enough memory)"));
        return false;
    }
    std::optional<OperatorRecord> before;
    if (!findOperator(id, &before, error))
        return false;
    if (!before)
        return true;
    QVariant reset;
    if (!value(QStringLiteral("select paramconfig_api.reset_password(?, ?, ?, ?::jsonb)"),
               {id, key.params, key.key, LogWordsJson(logFor(*before))}, &reset, error))
        return false;
    *found = reset.toBool();
    return true;
}

bool ServerAccounts::operatorNames(QStringList* names, QString* error) const
{
    QSqlQuery query(m_db);
    if (!RunStatement(m_db, query, QStringLiteral("select * from paramconfig_api.operator_names()"), {},
                      error))
        return false;
    // names is cleared only after the statement succeeds, so a failure leaves it as it was; each
    // first column is trimmed of ASCII blanks.
    names->clear();
    while (query.next())
        names->append(TrimAsciiBlanks(query.value(0).toString()));
    return true;
}

bool ServerAccounts::findIdByName(const QString& name, QString* id, QString* error) const
{
    QVariant found;
    if (!value(QStringLiteral("select paramconfig_api.id_by_name(?)"), {name}, &found, error))
        return false;
    *id = TrimAsciiBlanks(found.toString());
    return true;
}

SignInResult ServerAccounts::signIn(const QString& id, const QString& password, const QDateTime& /*nowUtc*/)
{
    return check(id, password, true);
}

// The server counts by its own clock, which no desk may set.
SignInResult ServerAccounts::checkPassword(const QString& id, const QString& password,
                                           const QDateTime& /*nowUtc*/)
{
    return check(id, password, false);
}

bool ServerAccounts::lockedUntil(const QString& id, const QDateTime& /*nowUtc*/,
                                 std::optional<QDateTime>* until, QString* error) const
{
    // until is cleared first, so a failure or a NULL answer leaves it empty; the end is read as
    // seconds since the epoch in UTC.
    until->reset();
    QVariant end;
    if (!value(QStringLiteral("select paramconfig_api.locked_until(?)"), {id}, &end, error))
        return false;
    if (!end.isNull())
        *until = QDateTime::fromSecsSinceEpoch(end.toLongLong(), Qt::UTC);
    return true;
}

// The server adds the row itself, from the seed each check sends.
bool ServerAccounts::prepareGuard(QString* /*error*/)
{
    return true;
}

bool ServerAccounts::nameTaken(const QString& name, const QString& exceptId, bool* taken,
                               QString* error) const
{
    QVariant found;
    // A null exceptId is bound as an empty string so the server always gets text. A NULL answer
    // converts to 0 and reads as not taken.
    if (!value(QStringLiteral("select paramconfig_api.name_taken(?, ?)::integer"),
               {name, exceptId.isNull() ? QStringLiteral("") : exceptId}, &found, error))
        return false;
    *taken = found.toInt() > 0;
    return true;
}

bool ServerAccounts::nextOperatorId(QString* id, QString* error) const
{
    QVariant next;
    if (!value(QStringLiteral("select paramconfig_api.next_operator_id()"), {}, &next, error))
        return false;
    *id = next.toString();
    return true;
}

bool ServerAccounts::rowOfOperator(const QString& id, int* row, QString* error) const
{
    QVariant place;
    if (!value(QStringLiteral("select paramconfig_api.row_of_operator(?)"), {id}, &place, error))
        return false;
    *row = place.isNull() ? -1 : place.toInt();
    return true;
}

} // namespace paramconfig
