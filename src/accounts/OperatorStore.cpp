#include "OperatorStore.h"

#include "accounts/PasswordHash.h"
#include "base/IniFile.h"
#include "base/Text.h"
#include "store/DataModule.h"
#include "widgets/TypedInput.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(OperatorStore)
};

const QString kOperatorColumns = QStringLiteral("UserId, UserName, DepId, DepName, Mobile, RoleType");
// The row of Counters that keeps the highest operator ID ever given.
const QString kHighestOperatorId = QStringLiteral("HighestOperatorId");

void Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Prepares and runs one statement with its values bound.
bool Run(QSqlQuery& query, const QString& sql, const QVariantList& values, QString* error)
{
    if (!query.prepare(sql)) {
        Fail(error, DescribeSqlError(query.lastError()));
        return false;
    }
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        Fail(error, DescribeSqlError(query.lastError()));
        return false;
    }
    return true;
}

QString Text(const QSqlRecord& row, const char* column)
{
    const int index = row.indexOf(QLatin1String(column));
    // Never a null text: a null bound back would be stored as NULL.
    return index < 0 ? QStringLiteral("") : row.value(index).toString();
}

TOperatorRecord RecordFrom(const QSqlRecord& row)
{
    TOperatorRecord record;
    record.UserId = Text(row, "UserId");
    record.UserName = Text(row, "UserName");
    record.DepId = Text(row, "DepId");
    record.DepName = Text(row, "DepName");
    record.Mobile = Text(row, "Mobile");
    const int role = row.indexOf(QLatin1String("RoleType"));
    record.RoleType = role < 0 ? 0 : row.value(role).toInt();
    return record;
}

bool PolicyValueUsable(int value)
{
    return value >= kMinLoginPolicyValue && value <= kMaxLoginPolicyValue;
}

int PolicyValue(const QString& key, int defaultValue)
{
    bool numeric = false;
    const int value =
        TrimAsciiBlanks(ReadConfigString(QStringLiteral("Security"), key, QString())).toInt(&numeric);
    return numeric && PolicyValueUsable(value) ? value : defaultValue;
}

// The stored form of a new password; false (and why) when it could not be made.
bool HashFor(const QString& password, QString* stored, QString* error)
{
    *stored = PasswordHash::Hash(password);
    if (stored->isNull()) {
        Fail(error, Words::tr("the password could not be hashed (not enough memory)"));
        return false;
    }
    return true;
}

// Overwritten values are zeroed in the file, not left in its free space: a
// password replaced by its hash must not stay readable in the database file.
bool EraseOverwritten(const QSqlDatabase& db, QString* error)
{
    QSqlQuery query(db);
    return Run(query, QStringLiteral("pragma secure_delete = on"), {}, error);
}

// Rolls back after a failed step; the step's own reason is the one reported.
void Abandon(QSqlDatabase& db, QString* error)
{
    if (!db.rollback() && error)
        *error += Words::tr(" (and the changes could not be undone: %1)").arg(db.lastError().text());
}

} // namespace

bool AddDeliveredAdministrator(const QSqlDatabase& db, QString* error)
{
    QString stored;
    QSqlQuery query(db);
    return HashFor(DeliveredAdministratorPassword, &stored, error) &&
           Run(query,
               QStringLiteral("insert into Operators (UserId, UserName, DepId, DepName, Mobile, RoleType, "
                              "PassWord) values ('001', 'Administrator', '', '', '', 1, ?)"),
               {stored}, error);
}

bool IsDefaultPassword(const QString& password)
{
    return password == DefaultOperatorPassword || password == DeliveredAdministratorPassword;
}

bool PasswordCanBeTyped(const QString& password)
{
    if (password.isEmpty() || TrimAsciiBlanks(password) != password)
        return false;
    for (QChar c : password) {
        if (FilterQuoteKey(c).isNull() || c.unicode() < 32 || c.unicode() == 127)
            return false;
    }
    return true;
}

TLoginPolicy LoginPolicySeed()
{
    const TLoginPolicy defaults;
    TLoginPolicy policy;
    policy.MaxFailures = PolicyValue(QStringLiteral("MaxFailedLogins"), defaults.MaxFailures);
    policy.WindowMinutes = PolicyValue(QStringLiteral("FailureWindowMinutes"), defaults.WindowMinutes);
    policy.LockMinutes = PolicyValue(QStringLiteral("LockMinutes"), defaults.LockMinutes);
    return policy;
}

QString GuardNotWritableText()
{
    return Words::tr("The database cannot be written, so the attempt cannot be counted: the password is not "
                     "checked. Please contact your system administrator!");
}

QString LockedOutText(const QString& id, const QDateTime& untilUtc)
{
    return Words::tr("Operator ID %1 is locked after too many wrong passwords. Please try again after %2!")
        .arg(id, untilUtc.toLocalTime().toString(QStringLiteral("HH:mm")));
}

QString DescribeSqlError(const QSqlError& error)
{
    const QString noTable = QStringLiteral("no such table: ");
    const QString text = error.databaseText();
    if (text.startsWith(noTable))
        return Words::tr("the database has no table %1").arg(text.mid(noTable.size()).trimmed());
    return error.text();
}

// --- the grid's model

TOperatorListModel::TOperatorListModel(const QSqlDatabase& db, QObject* parent)
    : QSqlQueryModel(parent), m_db(db)
{
}

TOperatorListModel::~TOperatorListModel() = default;

bool TOperatorListModel::reload(QString* error)
{
    setQuery(QStringLiteral("select %1 from Operators order by UserId").arg(kOperatorColumns), m_db);
    if (lastError().isValid()) {
        Fail(error, DescribeSqlError(lastError()));
        return false;
    }
    return true;
}

TOperatorRecord TOperatorListModel::operatorAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return TOperatorRecord{};
    return RecordFrom(record(row));
}

// --- the store

TOperatorStore::TOperatorStore() : m_db(ZConnection()) {}

TOperatorStore::TOperatorStore(const QSqlDatabase& db) : m_db(db) {}

TOperatorListModel* TOperatorStore::createListModel(QObject* parent) const
{
    return new TOperatorListModel(m_db, parent);
}

bool TOperatorStore::operatorNames(QStringList* names, QString* error) const
{
    QSqlQuery query(m_db);
    if (!Run(query, QStringLiteral("select UserName from Operators order by UserId"), {}, error))
        return false;
    names->clear();
    while (query.next())
        names->append(TrimAsciiBlanks(query.value(0).toString()));
    return true;
}

bool TOperatorStore::findOperator(const QString& id, std::optional<TOperatorRecord>* found,
                                  QString* error) const
{
    QSqlQuery query(m_db);
    if (!Run(query, QStringLiteral("select %1 from Operators where UserId = ?").arg(kOperatorColumns), {id},
             error))
        return false;
    if (query.next())
        *found = RecordFrom(query.record());
    else
        found->reset();
    return true;
}

bool TOperatorStore::findIdByName(const QString& name, QString* id, QString* error) const
{
    QSqlQuery query(m_db);
    if (!Run(query, QStringLiteral("select UserId from Operators where UserName = ? order by UserId"), {name},
             error))
        return false;
    *id = query.next() ? TrimAsciiBlanks(query.value(0).toString()) : QString();
    return true;
}

bool TOperatorStore::storedPassword(const QString& id, std::optional<QString>* stored, QString* error) const
{
    QSqlQuery query(m_db);
    if (!Run(query, QStringLiteral("select PassWord from Operators where UserId = ?"), {id}, error))
        return false;
    if (query.next())
        *stored = query.value(0).toString();
    else
        stored->reset();
    return true;
}

TSignInResult TOperatorStore::signIn(const QString& id, const QString& password, const QDateTime& nowUtc)
{
    TSignInResult result;
    std::optional<TOperatorRecord> account;
    if (!findOperator(id, &account, &result.error))
        return result;
    if (!account) {
        result.outcome = TSignInResult::Outcome::UnknownId;
        return result;
    }
    std::optional<QString> stored;
    result = check(id, password, nowUtc, &stored);
    if (result.outcome != TSignInResult::Outcome::SignedIn)
        return result;

    result.record = *account;
    // An account without a password (written so by an earlier version) is as open as one with a default.
    result.mustChangePassword = IsDefaultPassword(password) || password.isEmpty();
    QString rehashed;
    if (PasswordHash::NeedsRehash(*stored) && HashFor(password, &rehashed, &result.error) &&
        EraseOverwritten(m_db, &result.error)) {
        // Only the value just checked is replaced, never one changed meanwhile.
        QSqlQuery query(m_db);
        Run(query, QStringLiteral("update Operators set PassWord = ? where UserId = ? and PassWord = ?"),
            {rehashed, id, *stored}, &result.error);
    }
    return result;
}

TSignInResult TOperatorStore::checkPassword(const QString& id, const QString& password,
                                            const QDateTime& nowUtc)
{
    std::optional<QString> stored;
    return check(id, password, nowUtc, &stored);
}

TSignInResult TOperatorStore::check(const QString& id, const QString& password, const QDateTime& nowUtc,
                                    std::optional<QString>* stored)
{
    using Outcome = TSignInResult::Outcome;
    TSignInResult result;
    if (!storedPassword(id, stored, &result.error))
        return result;
    if (!*stored) {
        result.outcome = Outcome::UnknownId;
        return result;
    }
    // One transaction that holds the write lock from its start: the guard's
    // reading and counting are not interleaved with another program's.
    if (!begin(&result.error)) {
        result.outcome = Outcome::NotRecorded;
        return result;
    }
    TLoginPolicy policy;
    std::optional<QDateTime> until;
    const bool ready = prepareGuard(&result.error) && loginPolicy(&policy, &result.error) &&
                       lockedUntil(id, nowUtc, &until, &result.error);
    if (ready && until) {
        Abandon(m_db, &result.error);
        result.error.clear();
        result.outcome = Outcome::Locked;
        result.lockedUntil = *until;
        return result;
    }
    // Counted as wrong before the password is looked at: a check whose
    // failure could not be counted is never made.
    QSqlQuery query(m_db);
    if (!ready || !Run(query, QStringLiteral("insert into LoginFailures (UserId, FailedAt) values (?, ?)"),
                       {id, nowUtc.toSecsSinceEpoch()}, &result.error)) {
        Abandon(m_db, &result.error);
        result.outcome = Outcome::NotRecorded;
        return result;
    }
    const bool right = PasswordHash::Verify(password, **stored);
    if (!countAttempt(id, right, policy, nowUtc, &result) || !commit(&result.error)) {
        // Whether the password was right is not told.
        Abandon(m_db, &result.error);
        result.outcome = Outcome::NotRecorded;
        result.lockedNow = false;
        result.lockedUntil = QDateTime();
        return result;
    }
    result.outcome = right ? Outcome::SignedIn : Outcome::WrongPassword;
    return result;
}

bool TOperatorStore::setPassword(const QString& id, const QString& password, QString* error)
{
    QSqlQuery query(m_db);
    QString stored;
    if (!HashFor(password, &stored, error) || !EraseOverwritten(m_db, error) ||
        !Run(query, QStringLiteral("update Operators set PassWord = ? where UserId = ?"), {stored, id},
             error))
        return false;
    if (query.numRowsAffected() == 0) {
        Fail(error, Words::tr("Operator ID %1 does not exist.").arg(id));
        return false;
    }
    return true;
}

// --- the sign-in guard

bool TOperatorStore::guardTablesExist(bool* exist, QString* error) const
{
    QSqlQuery query(m_db);
    if (!Run(query,
             QStringLiteral("select count(*) from sqlite_master where type = 'table' "
                            "and name in ('LoginFailures', 'LoginLocks')"),
             {}, error))
        return false;
    *exist = query.next() && query.value(0).toInt() == 2;
    return true;
}

bool TOperatorStore::policyTableExists(bool* exist, QString* error) const
{
    QSqlQuery query(m_db);
    if (!Run(query,
             QStringLiteral(
                 "select count(*) from sqlite_master where type = 'table' and name = 'LoginPolicy'"),
             {}, error))
        return false;
    *exist = query.next() && query.value(0).toInt() == 1;
    return true;
}

bool TOperatorStore::lockedUntil(const QString& id, const QDateTime& nowUtc, std::optional<QDateTime>* until,
                                 QString* error) const
{
    until->reset();
    bool exist = false;
    if (!guardTablesExist(&exist, error))
        return false;
    if (!exist)
        return true;
    QSqlQuery query(m_db);
    if (!Run(query, QStringLiteral("select max(LockedUntil) from LoginLocks where UserId = ?"), {id}, error))
        return false;
    if (query.next() && !query.value(0).isNull()) {
        const qint64 end = query.value(0).toLongLong();
        if (nowUtc.toSecsSinceEpoch() < end)
            *until = QDateTime::fromSecsSinceEpoch(end, Qt::UTC);
    }
    return true;
}

bool TOperatorStore::begin(QString* error)
{
    QSqlQuery query(m_db);
    return Run(query, QStringLiteral("begin immediate"), {}, error);
}

bool TOperatorStore::commit(QString* error)
{
    if (m_db.commit())
        return true;
    Fail(error, DescribeSqlError(m_db.lastError()));
    return false;
}

bool TOperatorStore::prepareGuard(QString* error)
{
    QSqlQuery query(m_db);
    if (!Run(query, QStringLiteral("select count(*) from LoginPolicy"), {}, error))
        return false;
    const bool seeded = query.next() && query.value(0).toInt() > 0;
    query.finish();
    if (seeded)
        return true;
    const TLoginPolicy seed = LoginPolicySeed();
    return Run(query,
               QStringLiteral("insert or ignore into LoginPolicy (Id, MaxFailedLogins, FailureWindowMinutes, "
                              "LockMinutes) values (1, ?, ?, ?)"),
               {seed.MaxFailures, seed.WindowMinutes, seed.LockMinutes}, error);
}

bool TOperatorStore::loginPolicy(TLoginPolicy* policy, QString* error) const
{
    bool exist = false;
    if (!policyTableExists(&exist, error))
        return false;
    *policy = LoginPolicySeed();
    if (!exist)
        return true;
    QSqlQuery query(m_db);
    if (!Run(query,
             QStringLiteral("select MaxFailedLogins, FailureWindowMinutes, LockMinutes from LoginPolicy "
                            "where Id = 1"),
             {}, error))
        return false;
    if (!query.next())
        return true;
    const TLoginPolicy defaults;
    const auto value = [&query](int column, int defaultValue) {
        bool numeric = false;
        const int stored = query.value(column).toInt(&numeric);
        return numeric && PolicyValueUsable(stored) ? stored : defaultValue;
    };
    policy->MaxFailures = value(0, defaults.MaxFailures);
    policy->WindowMinutes = value(1, defaults.WindowMinutes);
    policy->LockMinutes = value(2, defaults.LockMinutes);
    return true;
}

bool TOperatorStore::setLoginPolicy(const TLoginPolicy& policy, QString* error)
{
    for (const int value : {policy.MaxFailures, policy.WindowMinutes, policy.LockMinutes}) {
        if (!PolicyValueUsable(value)) {
            Fail(error, Words::tr("Each lock-out value must be a whole number from %1 to %2.")
                            .arg(kMinLoginPolicyValue)
                            .arg(kMaxLoginPolicyValue));
            return false;
        }
    }
    QSqlQuery query(m_db);
    return Run(
        query,
        QStringLiteral("insert or replace into LoginPolicy (Id, MaxFailedLogins, FailureWindowMinutes, "
                       "LockMinutes) values (1, ?, ?, ?)"),
        {policy.MaxFailures, policy.WindowMinutes, policy.LockMinutes}, error);
}

bool TOperatorStore::countAttempt(const QString& id, bool right, const TLoginPolicy& policy,
                                  const QDateTime& nowUtc, TSignInResult* result)
{
    QString* error = &result->error;
    QSqlQuery query(m_db);
    if (right)
        return clearGuard(id, error);
    const qint64 now = nowUtc.toSecsSinceEpoch();
    const qint64 windowStart = now - qint64(policy.WindowMinutes) * 60;
    if (!Run(query, QStringLiteral("delete from LoginFailures where UserId = ? and FailedAt <= ?"),
             {id, windowStart}, error) ||
        !Run(query, QStringLiteral("select count(*) from LoginFailures where UserId = ?"), {id}, error))
        return false;
    const int failures = query.next() ? query.value(0).toInt() : 0;
    query.finish();
    if (failures < policy.MaxFailures)
        return true;
    // Locked: the count starts afresh once the lock has run out.
    const qint64 end = now + qint64(policy.LockMinutes) * 60;
    if (!Run(query, QStringLiteral("delete from LoginFailures where UserId = ?"), {id}, error) ||
        !Run(query, QStringLiteral("insert or replace into LoginLocks (UserId, LockedUntil) values (?, ?)"),
             {id, end}, error))
        return false;
    result->lockedNow = true;
    result->lockedUntil = QDateTime::fromSecsSinceEpoch(end, Qt::UTC);
    return true;
}

bool TOperatorStore::clearGuard(const QString& id, QString* error)
{
    QSqlQuery query(m_db);
    return Run(query, QStringLiteral("delete from LoginFailures where UserId = ?"), {id}, error) &&
           Run(query, QStringLiteral("delete from LoginLocks where UserId = ?"), {id}, error);
}

// --- accounts

bool TOperatorStore::nameTaken(const QString& name, const QString& exceptId, bool* taken,
                               QString* error) const
{
    // Exact and case-sensitive, on the whole stored value.
    QSqlQuery query(m_db);
    if (!Run(query, QStringLiteral("select count(*) from Operators where UserName = ? and UserId <> ?"),
             {name, exceptId.isNull() ? QStringLiteral("") : exceptId}, error))
        return false;
    *taken = query.next() && query.value(0).toInt() > 0;
    return true;
}

bool TOperatorStore::nextOperatorId(QString* id, QString* error) const
{
    // The highest ID ever given, as the counter keeps it, and as the rows
    // still naming operators show it (a database from before the counter, or
    // one whose operator was deleted before it). Numeric, not text order:
    // "1000" sorts below "999" as text.
    QStringList present;
    {
        QSqlQuery query(m_db);
        if (!Run(query,
                 QStringLiteral("select name from sqlite_master where type = 'table' "
                                "and name in ('Counters', 'LogOper', 'UploadHistory')"),
                 {}, error))
            return false;
        while (query.next())
            present << query.value(0).toString();
    }
    QStringList highest{QStringLiteral("select max(cast(UserId as integer)) from Operators")};
    if (present.contains(QLatin1String("Counters")))
        highest << QStringLiteral("select max(Value) from Counters where Name = ?");
    for (const char* table : {"LogOper", "UploadHistory"}) {
        if (present.contains(QLatin1String(table)))
            highest
                << QStringLiteral("select max(cast(UserId as integer)) from %1").arg(QLatin1String(table));
    }
    qint64 last = 0;
    for (const QString& sql : std::as_const(highest)) {
        QSqlQuery query(m_db);
        if (!Run(query, sql, sql.contains(u'?') ? QVariantList{kHighestOperatorId} : QVariantList{}, error))
            return false;
        if (query.next())
            last = std::max(last, query.value(0).toLongLong());
    }
    *id = QString::number(last + 1).rightJustified(3, QLatin1Char('0'));
    return true;
}

bool TOperatorStore::rememberOperatorId(const QString& id, QString* error)
{
    QSqlQuery query(m_db);
    return Run(query,
               QStringLiteral("insert into Counters (Name, Value) values (?, max(0, cast(? as integer))) "
                              "on conflict (Name) do update set Value = max(Value, excluded.Value)"),
               {kHighestOperatorId, id}, error);
}

bool TOperatorStore::rowOfOperator(const QString& id, int* row, QString* error) const
{
    QSqlQuery query(m_db);
    if (!Run(query,
             QStringLiteral("select (select count(*) from Operators where UserId < ?), "
                            "exists (select 1 from Operators where UserId = ?)"),
             {id, id}, error))
        return false;
    *row = query.next() && query.value(1).toBool() ? query.value(0).toInt() : -1;
    return true;
}

bool TOperatorStore::addOperator(const TOperatorRecord& record, const QString& password, QString* error)
{
    QString stored;
    if (!HashFor(password, &stored, error) || !begin(error))
        return false;
    QSqlQuery query(m_db);
    // A database from before the counter may give an ID again: whatever the
    // guard still holds for it belonged to the old account. Cleared only once
    // the account is in: an add that fails (the ID taken meanwhile) leaves
    // that account's lock in place.
    if (!Run(query,
             QStringLiteral("insert into Operators (UserName, DepName, DepId, PassWord, Mobile, RoleType, "
                            "UserId) values (?, ?, ?, ?, ?, ?, ?)"),
             {record.UserName, record.DepName, record.DepId, stored, record.Mobile, record.RoleType,
              record.UserId},
             error) ||
        !rememberOperatorId(record.UserId, error) || !clearGuard(record.UserId, error) || !commit(error)) {
        Abandon(m_db, error);
        return false;
    }
    return true;
}

bool TOperatorStore::updateOperator(const TOperatorRecord& record, bool* found, QString* error)
{
    QSqlQuery query(m_db);
    if (!Run(query,
             QStringLiteral("update Operators set UserName = ?, DepName = ?, DepId = ?, Mobile = ?, "
                            "RoleType = ? where UserId = ?"),
             {record.UserName, record.DepName, record.DepId, record.Mobile, record.RoleType, record.UserId},
             error))
        return false;
    *found = query.numRowsAffected() > 0;
    return true;
}

bool TOperatorStore::deleteOperator(const QString& id, QString* error)
{
    QSqlQuery query(m_db);
    return EraseOverwritten(m_db, error) &&
           Run(query, QStringLiteral("delete from Operators where UserId = ?"), {id}, error) &&
           clearGuard(id, error);
}

bool TOperatorStore::appendLog(const TLogEntry& entry, QString* error)
{
    QSqlQuery query(m_db);
    return Run(
        query,
        QStringLiteral("insert into LogOper (UserId, UserName, OperTitle, OperType, OperMem, OperTime) "
                       "values (?, ?, ?, ?, ?, ?)"),
        {entry.UserId, entry.UserName, entry.OperTitle, entry.OperType, entry.OperMem, entry.OperTime},
        error);
}
