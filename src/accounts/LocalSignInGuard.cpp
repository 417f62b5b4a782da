// The sign-in guard on a desk's own database (LocalAccounts.h): wrong
// passwords counted, IDs locked, the lock-out limits and the shortest password.
#include "LocalAccounts.h"

#include "accounts/AccountDetail.h"
#include "accounts/PasswordHash.h"
#include "store/DataModule.h"
#include "store/SqlDialect.h"
#include "store/Statement.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace paramconfig {

using namespace AccountDetail;

SignInResult LocalAccounts::check(const QString& id, const QString& password, const QDateTime& nowUtc,
                                  std::optional<QString>* stored)
{
    using Outcome = SignInResult::Outcome;
    SignInResult result;
    if (!storedPassword(id, stored, &result.reason))
        return result;
    if (!*stored) {
        result.outcome = Outcome::UnknownId;
        return result;
    }
    // Stretching the password takes a good part of a second, so it is done
    // before the guard's lock is taken: the lock is then held only for the
    // few statements that count, and many attempts at one ID do not queue
    // behind each other's hashing. What it found is told only once the
    // attempt is counted.
    const bool right = PasswordHash::Verify(password, **stored);
    // One transaction that holds the write lock from its start: the guard's
    // reading and counting are not interleaved with another program's.
    if (!begin(&result.reason, &result.busy)) {
        result.outcome = Unrecorded(m_db);
        return result;
    }
    LoginPolicy policy;
    std::optional<QDateTime> until;
    const bool ready = LockForTransaction(m_db, AdvisoryLock::Guard, id, &result.reason, &result.busy) &&
                       prepareGuard(&result.reason) && loginPolicy(&policy, &result.reason) &&
                       lockedUntil(id, nowUtc, &until, &result.reason);
    if (ready && until) {
        Abandon(m_db, &result.reason);
        result.reason.clear();
        result.outcome = Outcome::Locked;
        result.lockedUntil = *until;
        return result;
    }
    // Counted as wrong before the password is looked at: a check whose
    // failure could not be counted is never made.
    QSqlQuery query(m_db);
    if (!ready || !RunStatement(m_db, query,
                                QStringLiteral("insert into LoginFailures (UserId, FailedAt) values (?, ?)"),
                                {id, nowUtc.toSecsSinceEpoch()}, &result.reason)) {
        Abandon(m_db, &result.reason);
        result.outcome = Unrecorded(m_db);
        return result;
    }
    if (!countAttempt(id, right ? Attempt::Right : Attempt::Wrong, policy, nowUtc, &result) ||
        !commit(&result.reason)) {
        // Whether the password was right is not told.
        Abandon(m_db, &result.reason);
        result.outcome = Unrecorded(m_db);
        result.lockedNow = false;
        result.lockedUntil = QDateTime();
        return result;
    }
    result.outcome = right ? Outcome::SignedIn : Outcome::WrongPassword;
    result.ok = right;
    return result;
}

bool LocalAccounts::lockedUntil(const QString& id, const QDateTime& nowUtc, std::optional<QDateTime>* until,
                                QString* error) const
{
    until->reset();
    bool exist = false;
    if (!guardTablesExist(&exist, error))
        return false;
    if (!exist)
        return true;
    QSqlQuery query(m_db);
    if (!RunStatement(m_db, query, QStringLiteral("select max(LockedUntil) from LoginLocks where UserId = ?"),
                      {id}, error))
        return false;
    if (query.next() && !query.value(0).isNull()) {
        const qint64 end = query.value(0).toLongLong();
        if (nowUtc.toSecsSinceEpoch() < end)
            *until = QDateTime::fromSecsSinceEpoch(end, Qt::UTC);
    }
    return true;
}

bool LocalAccounts::unlock(const QString& id, const QDateTime& nowUtc, const LogEntry& log, bool* wasLocked,
                           QString* error)
{
    *wasLocked = false;
    // Read and cleared in one transaction that holds the write lock: a lock
    // that runs out or is set again meanwhile is seen as it is.
    if (!begin(error))
        return false;
    std::optional<QDateTime> until;
    if (!LockForTransaction(m_db, AdvisoryLock::Guard, id, error) ||
        !lockedUntil(id, nowUtc, &until, error)) {
        Abandon(m_db, error);
        return false;
    }
    if (!until) {
        QString ignored;
        Abandon(m_db, &ignored);
        return true;
    }
    if (!clearGuard(id, error) || !logInTransaction(log, error) || !commit(error)) {
        Abandon(m_db, error);
        return false;
    }
    *wasLocked = true;
    return true;
}

bool LocalAccounts::begin(QString* error, bool* busy)
{
    if (IsPostgreSql(m_db)) {
        // The server's transactions take their locks as they go; what must
        // not interleave takes an advisory lock (LockForTransaction).
        if (!ReopenIfLost(m_db, error))
            return false;
        if (m_db.transaction())
            return true;
        Fail(error, DescribeStatementFailure(m_db, m_db.lastError()));
        return false;
    }
    QSqlQuery query(m_db);
    if (query.exec(QStringLiteral("begin immediate")))
        return true;
    if (busy)
        *busy = IsBusy(m_db, query.lastError());
    Fail(error, DescribeStatementFailure(m_db, query.lastError()));
    return false;
}

bool LocalAccounts::commit(QString* error)
{
    if (m_db.commit())
        return true;
    Fail(error, DescribeStatementFailure(m_db, m_db.lastError()));
    return false;
}

bool LocalAccounts::prepareGuard(QString* error)
{
    // The server adds the row itself, from the seed each check sends.
    QSqlQuery query(m_db);
    if (!RunStatement(m_db, query, QStringLiteral("select count(*) from LoginPolicy"), {}, error))
        return false;
    const bool seeded = query.next() && query.value(0).toInt() > 0;
    query.finish();
    if (seeded)
        return true;
    const LoginPolicy seed = LoginPolicySeed();
    if (HasIdleMinutes(m_db))
        return RunStatement(
            m_db, query,
            QStringLiteral("insert into LoginPolicy (Id, MaxFailedLogins, FailureWindowMinutes, "
                           "LockMinutes, IdleMinutes) values (1, ?, ?, ?, ?) on conflict (Id) do nothing"),
            {seed.MaxFailures, seed.WindowMinutes, seed.LockMinutes, seed.IdleMinutes}, error);
    return RunStatement(m_db, query,
                        QStringLiteral("insert into LoginPolicy (Id, MaxFailedLogins, FailureWindowMinutes, "
                                       "LockMinutes) values (1, ?, ?, ?) on conflict (Id) do nothing"),
                        {seed.MaxFailures, seed.WindowMinutes, seed.LockMinutes}, error);
}

bool LocalAccounts::loginPolicy(LoginPolicy* policy, QString* error) const
{
    return readLockoutLimits(policy, error) && readMinPasswordLength(policy, error);
}

// A database whose site settings are not there yet (not brought up to date)
// has the seed's.
bool LocalAccounts::readMinPasswordLength(LoginPolicy* policy, QString* error) const
{
    QStringList present;
    if (!ExistingTables(m_db, {QStringLiteral("SiteSettings")}, &present, error))
        return false;
    if (present.isEmpty())
        return true;
    QSqlQuery query(m_db);
    if (!RunStatement(m_db, query, QStringLiteral("select Value from SiteSettings where Name = ?"),
                      {kMinPasswordLengthName}, error))
        return false;
    if (!query.next())
        return true;
    bool numeric = false;
    const int stored = query.value(0).toString().toInt(&numeric);
    policy->MinPasswordLength =
        numeric && PasswordLengthUsable(stored) ? stored : LoginPolicy().MinPasswordLength;
    return true;
}

bool LocalAccounts::writeMinPasswordLength(int length, QString* error)
{
    QStringList present;
    if (!ExistingTables(m_db, {QStringLiteral("SiteSettings")}, &present, error))
        return false;
    if (present.isEmpty()) {
        // Nowhere to keep another: only the length in force (the seed's) stands.
        if (length == LoginPolicySeed().MinPasswordLength)
            return true;
        Fail(error, Words::tr("The database has no site settings yet (it was not brought up to date), so the "
                              "shortest password cannot be kept."));
        return false;
    }
    QSqlQuery query(m_db);
    return RunStatement(
        m_db, query,
        QStringLiteral("insert into SiteSettings (Name, Value) values (?, ?) on conflict (Name) do update "
                       "set Value = excluded.Value"),
        {kMinPasswordLengthName, QString::number(length)}, error);
}

bool LocalAccounts::readLockoutLimits(LoginPolicy* policy, QString* error) const
{
    bool exist = false;
    if (!policyTableExists(&exist, error))
        return false;
    *policy = LoginPolicySeed();
    if (!exist)
        return true;
    // A database not brought up to date has no idle period: the seed's applies.
    const bool idle = HasIdleMinutes(m_db);
    QSqlQuery query(m_db);
    if (!RunStatement(
            m_db, query,
            QStringLiteral("select MaxFailedLogins, FailureWindowMinutes, LockMinutes%1 from LoginPolicy "
                           "where Id = 1")
                .arg(idle ? QStringLiteral(", IdleMinutes") : QString()),
            {}, error))
        return false;
    if (!query.next())
        return true;
    const LoginPolicy defaults;
    const auto value = [&query](int column, int defaultValue) {
        bool numeric = false;
        const int stored = query.value(column).toInt(&numeric);
        return numeric && PolicyValueUsable(stored) ? stored : defaultValue;
    };
    policy->MaxFailures = value(0, defaults.MaxFailures);
    policy->WindowMinutes = value(1, defaults.WindowMinutes);
    policy->LockMinutes = value(2, defaults.LockMinutes);
    if (idle)
        policy->IdleMinutes = value(3, defaults.IdleMinutes);
    return true;
}

bool LocalAccounts::setLoginPolicy(const LoginPolicy& policy, const PolicyLog* logFor, QString* error)
{
    if (!logFor)
        return writeLoginPolicy(policy, error);
    // The limits as they were read in the write's own transaction, so that
    // the row names what this save changed.
    LoginPolicy before;
    if (!begin(error))
        return false;
    if (!loginPolicy(&before, error) || !writeLoginPolicy(policy, error) ||
        !logInTransaction((*logFor)(before), error) || !commit(error)) {
        Abandon(m_db, error);
        return false;
    }
    return true;
}

bool LocalAccounts::writeLoginPolicy(const LoginPolicy& policy, QString* error)
{
    if (!writeMinPasswordLength(policy.MinPasswordLength, error))
        return false;
    QSqlQuery query(m_db);
    if (!HasIdleMinutes(m_db))
        return RunStatement(
            m_db, query,
            QStringLiteral("insert into LoginPolicy (Id, MaxFailedLogins, FailureWindowMinutes, LockMinutes) "
                           "values (1, ?, ?, ?) on conflict (Id) do update set MaxFailedLogins = "
                           "excluded.MaxFailedLogins, FailureWindowMinutes = excluded.FailureWindowMinutes, "
                           "LockMinutes = excluded.LockMinutes"),
            {policy.MaxFailures, policy.WindowMinutes, policy.LockMinutes}, error);
    return RunStatement(
        m_db, query,
        QStringLiteral("insert into LoginPolicy (Id, MaxFailedLogins, FailureWindowMinutes, LockMinutes, "
                       "IdleMinutes) values (1, ?, ?, ?, ?) on conflict (Id) do update set "
                       "MaxFailedLogins = excluded.MaxFailedLogins, FailureWindowMinutes = "
                       "excluded.FailureWindowMinutes, LockMinutes = excluded.LockMinutes, IdleMinutes = "
                       "excluded.IdleMinutes"),
        {policy.MaxFailures, policy.WindowMinutes, policy.LockMinutes, policy.IdleMinutes}, error);
}

bool LocalAccounts::countAttempt(const QString& id, Attempt attempt, const LoginPolicy& policy,
                                 const QDateTime& nowUtc, SignInResult* result)
{
    QString* error = &result->reason;
    QSqlQuery query(m_db);
    if (attempt == Attempt::Right)
        return clearGuard(id, error);
    const qint64 now = nowUtc.toSecsSinceEpoch();
    const qint64 windowStart = now - qint64(policy.WindowMinutes) * 60;
    if (!RunStatement(m_db, query,
                      QStringLiteral("delete from LoginFailures where UserId = ? and FailedAt <= ?"),
                      {id, windowStart}, error) ||
        !RunStatement(m_db, query, QStringLiteral("select count(*) from LoginFailures where UserId = ?"),
                      {id}, error))
        return false;
    const int failures = query.next() ? query.value(0).toInt() : 0;
    query.finish();
    if (failures < policy.MaxFailures)
        return true;
    // Locked: the count starts afresh once the lock has run out.
    const qint64 end = now + qint64(policy.LockMinutes) * 60;
    if (!RunStatement(m_db, query, QStringLiteral("delete from LoginFailures where UserId = ?"), {id},
                      error) ||
        !RunStatement(m_db, query,
                      QStringLiteral("insert into LoginLocks (UserId, LockedUntil) values (?, ?) "
                                     "on conflict (UserId) do update set LockedUntil = excluded.LockedUntil"),
                      {id, end}, error))
        return false;
    result->lockedNow = true;
    result->lockedUntil = QDateTime::fromSecsSinceEpoch(end, Qt::UTC);
    return true;
}

bool LocalAccounts::clearGuard(const QString& id, QString* error)
{
    QSqlQuery query(m_db);
    return RunStatement(m_db, query, QStringLiteral("delete from LoginFailures where UserId = ?"), {id},
                        error) &&
           RunStatement(m_db, query, QStringLiteral("delete from LoginLocks where UserId = ?"), {id}, error);
}

bool LocalAccounts::guardTablesExist(bool* exist, QString* error) const
{
    QStringList present;
    if (!ExistingTables(m_db, {QStringLiteral("LoginFailures"), QStringLiteral("LoginLocks")}, &present,
                        error))
        return false;
    *exist = present.size() == 2;
    return true;
}

bool LocalAccounts::policyTableExists(bool* exist, QString* error) const
{
    QStringList present;
    if (!ExistingTables(m_db, {QStringLiteral("LoginPolicy")}, &present, error))
        return false;
    *exist = !present.isEmpty();
    return true;
}

bool LocalAccounts::logInTransaction(const LogEntry& entry, QString* error)
{
    return AppendTrailRow(m_db, TrailTables::Operations, LogValues(entry), error);
}

} // namespace paramconfig
