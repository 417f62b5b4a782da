#include "OperatorStore.h"

#include "accounts/Operator.h"
#include "accounts/PasswordHash.h"
#include "base/Clock.h"
#include "base/IniFile.h"
#include "base/Text.h"
#include "store/DataModule.h"
#include "store/SqlDialect.h"
#include "store/Statement.h"
#include "store/TrailChain.h"
#include "widgets/TypedInput.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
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
// How often an add takes the next ID again after another desk took the one it had.
constexpr int kAddAttempts = 10;
// The row of Counters that keeps the highest operator ID ever given.
const QString kHighestOperatorId = QStringLiteral("HighestOperatorId");

void Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// What a check that could not be counted came to: the database could not be
// written, or the server went away meanwhile (then nothing could be read either).
TSignInResult::Outcome Unrecorded(const QSqlDatabase& db)
{
    return IsPostgreSql(db) && !db.isOpen() ? TSignInResult::Outcome::Failed
                                            : TSignInResult::Outcome::NotRecorded;
}

bool HasRowVersion(const QSqlDatabase& db)
{
    return TableColumns(db, QStringLiteral("Operators")).contains(QStringLiteral("RowVersion"));
}

bool HasIdleMinutes(const QSqlDatabase& db)
{
    return TableColumns(db, QStringLiteral("LoginPolicy")).contains(QStringLiteral("IdleMinutes"));
}

// The columns of an account as read: with its row version where the
// database has one (a database that could not be brought up to date is read
// as it is).
QString OperatorColumns(const QSqlDatabase& db)
{
    return HasRowVersion(db) ? kOperatorColumns + QStringLiteral(", RowVersion") : kOperatorColumns;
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
    const int version = row.indexOf(QLatin1String("RowVersion"));
    record.RowVersion = version < 0 ? 0 : row.value(version).toLongLong();
    return record;
}

bool PolicyValueUsable(int value)
{
    return value >= kMinLoginPolicyValue && value <= kMaxLoginPolicyValue;
}

int PolicyValue(const QString& key, int defaultValue, int most = kMaxLoginPolicyValue)
{
    bool numeric = false;
    const int value =
        TrimAsciiBlanks(ReadConfigString(QStringLiteral("Security"), key, QString())).toInt(&numeric);
    return numeric && value >= kMinLoginPolicyValue && value <= most ? value : defaultValue;
}

// The site setting (SiteSettings) that holds the shortest password.
const QString kMinPasswordLengthName = QStringLiteral("MinPasswordLength");

bool PasswordLengthUsable(int length)
{
    return length >= 1 && length <= kLongestPassword;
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
    // The server keeps its own files; it has no such setting.
    if (IsPostgreSql(db))
        return true;
    QSqlQuery query(db);
    return RunStatement(db, query, QStringLiteral("pragma secure_delete = on"), {}, error);
}

// The number an ID starts with, as SQLite's cast reads it: leading blanks
// skipped, 0 where no digit comes first.
qint64 LeadingNumber(const QString& id)
{
    qint64 number = 0;
    for (const QChar c : TrimAsciiBlanks(id)) {
        if (c < u'0' || c > u'9' || number > 99999999999999999LL)
            break;
        number = number * 10 + (c.unicode() - u'0');
    }
    return number;
}

// Rolls back after a failed step; the step's own reason is the one reported.
void Abandon(QSqlDatabase& db, QString* error)
{
    if (!db.rollback() && error)
        *error += Words::tr(" (and the changes could not be undone: %1)").arg(db.lastError().text());
}

// A log row's columns; texts never NULL (an empty remark is an empty text).
TTrailValues LogValues(const TLogEntry& entry)
{
    const auto text = [](const QString& value) { return value.isNull() ? QStringLiteral("") : value; };
    TTrailValues values{{QStringLiteral("UserId"), text(entry.UserId)},
                        {QStringLiteral("UserName"), text(entry.UserName)},
                        {QStringLiteral("OperTitle"), text(entry.OperTitle)},
                        {QStringLiteral("OperType"), text(entry.OperType)},
                        {QStringLiteral("OperMem"), text(entry.OperMem)},
                        {QStringLiteral("OperTime"), text(entry.OperTime)}};
    values << TrailTimeValues(entry.At.isValid() ? entry.At : NowLocal());
    // Only where there is one, so a database not brought up to date takes the row as before.
    if (!entry.SubjectId.isEmpty())
        values << QPair<QString, QVariant>{QStringLiteral("SubjectId"), entry.SubjectId};
    return values;
}

} // namespace

QString LogWordsJson(const TLogEntry& entry)
{
    QJsonObject words;
    for (const auto& [name, value] : LogValues(entry)) {
        if (name != QLatin1String("UserId") && name != QLatin1String("UserName") &&
            name != QLatin1String("SubjectId"))
            words.insert(name, value.toString());
    }
    return QString::fromUtf8(QJsonDocument(words).toJson(QJsonDocument::Compact));
}

bool AddDeliveredAdministrator(const QSqlDatabase& db, QString* error)
{
    QString stored;
    QSqlQuery query(db);
    return HashFor(DeliveredAdministratorPassword, &stored, error) &&
           RunStatement(
               db, query,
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

bool PasswordTooLong(const QString& password)
{
    return password.size() > OperatorLimits::PassWord;
}

QString PasswordTooLongText()
{
    return Words::tr("A password has at most %1 characters; the one typed is longer. Please re-enter it!")
        .arg(OperatorLimits::PassWord);
}

QString OperatorChangedText(const QString& id)
{
    return QCoreApplication::translate("OperatorStore",
                                       "The operator with ID %1 was changed by someone else while it was "
                                       "edited here, so this change was not saved!")
        .arg(id);
}

TLoginPolicy LoginPolicySeed()
{
    const TLoginPolicy defaults;
    TLoginPolicy policy;
    policy.MaxFailures = PolicyValue(QStringLiteral("MaxFailedLogins"), defaults.MaxFailures);
    policy.WindowMinutes = PolicyValue(QStringLiteral("FailureWindowMinutes"), defaults.WindowMinutes);
    policy.LockMinutes = PolicyValue(QStringLiteral("LockMinutes"), defaults.LockMinutes);
    policy.IdleMinutes = PolicyValue(QStringLiteral("IdleMinutes"), defaults.IdleMinutes);
    policy.MinPasswordLength =
        PolicyValue(kMinPasswordLengthName, defaults.MinPasswordLength, kLongestPassword);
    return policy;
}

QString PasswordLengthProblem(const QString& password, const TLoginPolicy& policy)
{
    if (PasswordTooLong(password))
        return PasswordTooLongText();
    if (password.size() < policy.MinPasswordLength)
        return Words::tr("A password has at least %1 characters. Please choose a longer one!")
            .arg(policy.MinPasswordLength);
    return {};
}

QString GuardNotWritableText()
{
    return Words::tr("The database cannot be written, so the attempt cannot be counted: the password is not "
                     "checked. Please contact your system administrator!");
}

QString GuardBusyText()
{
    return Words::tr("The database is busy, so the attempt cannot be counted now: the password is not "
                     "checked. Please try again in a moment.");
}

QString NotRecordedText(const TSignInResult& attempt)
{
    return attempt.busy ? GuardBusyText() : GuardNotWritableText();
}

QString LockedOutText(const QString& id, const QDateTime& untilUtc)
{
    return Words::tr("Operator ID %1 is locked after too many wrong passwords. Please try again after %2!")
        .arg(id, untilUtc.toLocalTime().toString(QStringLiteral("HH:mm")));
}

// --- the grid's model

TOperatorListModel::TOperatorListModel(const QSqlDatabase& db, QObject* parent)
    : QSqlQueryModel(parent), m_db(db)
{
}

TOperatorListModel::~TOperatorListModel() = default;

bool TOperatorListModel::reload(QString* error)
{
    if (AccountsOnServer(m_db)) {
        QSqlQuery query(m_db);
        if (!RunStatement(m_db, query, QStringLiteral("select * from paramconfig_api.list_operators()"), {},
                          error)) {
            clear();
            return false;
        }
        setQuery(std::move(query));
        return true;
    }
    // The locks in force now, beside each account; a database whose guard
    // tables are missing (not brought up to date) has none to show.
    QSqlQuery query(m_db);
    const bool guard = m_db.tables().contains(QStringLiteral("LoginLocks"), Qt::CaseInsensitive);
    QStringList own;
    for (const QString& column : OperatorColumns(m_db).split(QStringLiteral(", ")))
        own << QStringLiteral("o.%1 as %1").arg(column);
    const QString sql =
        guard ? QStringLiteral(
                    "select %1, l.LockedUntil as LockedUntil from Operators o left join LoginLocks l "
                    "on l.UserId = o.UserId and l.LockedUntil > ? order by o.UserId")
                    .arg(own.join(QStringLiteral(", ")))
              : QStringLiteral("select %1, null as LockedUntil from Operators order by UserId")
                    .arg(OperatorColumns(m_db));
    if (!RunStatement(m_db, query, sql, guard ? QVariantList{NowUtc().toSecsSinceEpoch()} : QVariantList{},
                      error)) {
        clear();
        return false;
    }
    setQuery(std::move(query));
    if (lastError().isValid()) {
        Fail(error, DescribeStatementFailure(m_db, lastError()));
        return false;
    }
    return true;
}

QDateTime TOperatorListModel::lockedUntilAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const QVariant end = record(row).value(QStringLiteral("LockedUntil"));
    return end.isNull() ? QDateTime() : QDateTime::fromSecsSinceEpoch(end.toLongLong(), Qt::UTC);
}

QVariant TOperatorListModel::data(const QModelIndex& item, int role) const
{
    if (role == Qt::DisplayRole && item.isValid() &&
        item.column() == record().indexOf(QStringLiteral("LockedUntil"))) {
        const QDateTime end = lockedUntilAt(item.row());
        return end.isValid() ? end.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
    }
    return QSqlQueryModel::data(item, role);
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
    if (!RunStatement(m_db, query,
                      onServer() ? QStringLiteral("select * from paramconfig_api.operator_names()")
                                 : QStringLiteral("select UserName from Operators order by UserId"),
                      {}, error))
        return false;
    names->clear();
    while (query.next())
        names->append(TrimAsciiBlanks(query.value(0).toString()));
    return true;
}

bool TOperatorStore::findOperator(const QString& id, std::optional<TOperatorRecord>* found,
                                  QString* error) const
{
    if (onServer())
        return serverFindOperator(id, found, error);
    if (!ReopenIfLost(m_db, error))
        return false;
    QSqlQuery query(m_db);
    if (!RunStatement(m_db, query,
                      QStringLiteral("select %1 from Operators where UserId = ?").arg(OperatorColumns(m_db)),
                      {id}, error))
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
    if (!RunStatement(m_db, query,
                      onServer()
                          ? QStringLiteral("select paramconfig_api.id_by_name(?)")
                          : QStringLiteral("select UserId from Operators where UserName = ? order by UserId"),
                      {name}, error))
        return false;
    *id = query.next() ? TrimAsciiBlanks(query.value(0).toString()) : QString();
    return true;
}

bool TOperatorStore::storedPassword(const QString& id, std::optional<QString>* stored, QString* error) const
{
    QSqlQuery query(m_db);
    if (!RunStatement(m_db, query, QStringLiteral("select PassWord from Operators where UserId = ?"), {id},
                      error))
        return false;
    if (query.next())
        *stored = query.value(0).toString();
    else
        stored->reset();
    return true;
}

TSignInResult TOperatorStore::signIn(const QString& id, const QString& password, const QDateTime& nowUtc)
{
    if (onServer())
        return serverCheck(id, password, true);
    TSignInResult result;
    std::optional<TOperatorRecord> account;
    if (!findOperator(id, &account, &result.reason))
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
    if (PasswordHash::NeedsRehash(*stored) && HashFor(password, &rehashed, &result.reason) &&
        EraseOverwritten(m_db, &result.reason)) {
        // Only the value just checked is replaced, never one changed meanwhile.
        QSqlQuery query(m_db);
        RunStatement(m_db, query,
                     QStringLiteral("update Operators set PassWord = ? where UserId = ? and PassWord = ?"),
                     {rehashed, id, *stored}, &result.reason);
    }
    return result;
}

TSignInResult TOperatorStore::checkPassword(const QString& id, const QString& password,
                                            const QDateTime& nowUtc)
{
    if (onServer())
        return serverCheck(id, password, false);
    std::optional<QString> stored;
    return check(id, password, nowUtc, &stored);
}

TSignInResult TOperatorStore::check(const QString& id, const QString& password, const QDateTime& nowUtc,
                                    std::optional<QString>* stored)
{
    using Outcome = TSignInResult::Outcome;
    TSignInResult result;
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
    TLoginPolicy policy;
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

bool TOperatorStore::setPassword(const QString& id, const QString& password, QString* error)
{
    if (PasswordTooLong(password)) {
        Fail(error, PasswordTooLongText());
        return false;
    }
    if (onServer())
        return serverSetPassword(id, password, error);
    QSqlQuery query(m_db);
    QString stored;
    if (!HashFor(password, &stored, error) || !EraseOverwritten(m_db, error) ||
        !RunStatement(m_db, query, QStringLiteral("update Operators set PassWord = ? where UserId = ?"),
                      {stored, id}, error))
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
    QStringList present;
    if (!ExistingTables(m_db, {QStringLiteral("LoginFailures"), QStringLiteral("LoginLocks")}, &present,
                        error))
        return false;
    *exist = present.size() == 2;
    return true;
}

bool TOperatorStore::policyTableExists(bool* exist, QString* error) const
{
    QStringList present;
    if (!ExistingTables(m_db, {QStringLiteral("LoginPolicy")}, &present, error))
        return false;
    *exist = !present.isEmpty();
    return true;
}

bool TOperatorStore::lockedUntil(const QString& id, const QDateTime& nowUtc, std::optional<QDateTime>* until,
                                 QString* error) const
{
    until->reset();
    if (onServer()) {
        QVariant end;
        if (!serverValue(QStringLiteral("select paramconfig_api.locked_until(?)"), {id}, &end, error))
            return false;
        if (!end.isNull())
            *until = QDateTime::fromSecsSinceEpoch(end.toLongLong(), Qt::UTC);
        return true;
    }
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

bool TOperatorStore::unlock(const QString& id, const QDateTime& nowUtc, const TLogEntry& log, bool* wasLocked,
                            QString* error)
{
    *wasLocked = false;
    if (onServer())
        return serverUnlock(id, log, wasLocked, error);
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
    if (!clearGuard(id, error) || !appendLogInTransaction(log, error) || !commit(error)) {
        Abandon(m_db, error);
        return false;
    }
    *wasLocked = true;
    return true;
}

bool TOperatorStore::begin(QString* error, bool* busy)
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

bool TOperatorStore::commit(QString* error)
{
    if (m_db.commit())
        return true;
    Fail(error, DescribeStatementFailure(m_db, m_db.lastError()));
    return false;
}

bool TOperatorStore::prepareGuard(QString* error)
{
    // The server adds the row itself, from the seed each check sends.
    if (onServer())
        return true;
    QSqlQuery query(m_db);
    if (!RunStatement(m_db, query, QStringLiteral("select count(*) from LoginPolicy"), {}, error))
        return false;
    const bool seeded = query.next() && query.value(0).toInt() > 0;
    query.finish();
    if (seeded)
        return true;
    const TLoginPolicy seed = LoginPolicySeed();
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

bool TOperatorStore::loginPolicy(TLoginPolicy* policy, QString* error) const
{
    if (onServer())
        return serverLoginPolicy(policy, error);
    return readLockoutLimits(policy, error) && readMinPasswordLength(policy, error);
}

// A database whose site settings are not there yet (not brought up to date)
// has the seed's.
bool TOperatorStore::readMinPasswordLength(TLoginPolicy* policy, QString* error) const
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
        numeric && PasswordLengthUsable(stored) ? stored : TLoginPolicy().MinPasswordLength;
    return true;
}

bool TOperatorStore::writeMinPasswordLength(int length, QString* error)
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

bool TOperatorStore::readLockoutLimits(TLoginPolicy* policy, QString* error) const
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
    const TLoginPolicy defaults;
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

bool TOperatorStore::setLoginPolicy(const TLoginPolicy& policy, const PolicyLog& logFor, QString* error)
{
    if (onServer())
        return serverSetLoginPolicy(policy, &logFor, error);
    // The limits as they were read in the write's own transaction, so that
    // the row names what this save changed.
    TLoginPolicy before;
    if (!begin(error))
        return false;
    if (!loginPolicy(&before, error) || !setLoginPolicy(policy, error) ||
        !appendLogInTransaction(logFor(before), error) || !commit(error)) {
        Abandon(m_db, error);
        return false;
    }
    return true;
}

bool TOperatorStore::setLoginPolicy(const TLoginPolicy& policy, QString* error)
{
    for (const int value :
         {policy.MaxFailures, policy.WindowMinutes, policy.LockMinutes, policy.IdleMinutes}) {
        if (!PolicyValueUsable(value)) {
            Fail(error, Words::tr("Each lock-out value must be a whole number from %1 to %2.")
                            .arg(kMinLoginPolicyValue)
                            .arg(kMaxLoginPolicyValue));
            return false;
        }
    }
    if (!PasswordLengthUsable(policy.MinPasswordLength)) {
        Fail(error,
             Words::tr("The shortest password must have from 1 to %1 characters.").arg(kLongestPassword));
        return false;
    }
    if (onServer())
        return serverSetLoginPolicy(policy, nullptr, error);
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

bool TOperatorStore::countAttempt(const QString& id, Attempt attempt, const TLoginPolicy& policy,
                                  const QDateTime& nowUtc, TSignInResult* result)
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

bool TOperatorStore::clearGuard(const QString& id, QString* error)
{
    QSqlQuery query(m_db);
    return RunStatement(m_db, query, QStringLiteral("delete from LoginFailures where UserId = ?"), {id},
                        error) &&
           RunStatement(m_db, query, QStringLiteral("delete from LoginLocks where UserId = ?"), {id}, error);
}

// --- accounts

bool TOperatorStore::nameTaken(const QString& name, const QString& exceptId, bool* taken,
                               QString* error) const
{
    // Exact and case-sensitive, on the whole stored value.
    QSqlQuery query(m_db);
    if (!RunStatement(
            m_db, query,
            onServer() ? QStringLiteral("select paramconfig_api.name_taken(?, ?)::integer")
                       : QStringLiteral("select count(*) from Operators where UserName = ? and UserId <> ?"),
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
    if (onServer()) {
        QVariant next;
        if (!serverValue(QStringLiteral("select paramconfig_api.next_operator_id()"), {}, &next, error))
            return false;
        *id = next.toString();
        return true;
    }
    QStringList present;
    if (!ReopenIfLost(m_db, error) ||
        !ExistingTables(
            m_db, {QStringLiteral("Counters"), QStringLiteral("LogOper"), QStringLiteral("UploadHistory")},
            &present, error))
        return false;
    const QString number = NumberOfTextColumn(m_db, QStringLiteral("UserId"));
    QStringList highest{QStringLiteral("select max(%1) from Operators").arg(number)};
    if (present.contains(QLatin1String("Counters")))
        highest << QStringLiteral("select max(Value) from Counters where Name = ?");
    for (const char* table : {"LogOper", "UploadHistory"}) {
        if (present.contains(QLatin1String(table)))
            highest << QStringLiteral("select max(%1) from %2").arg(number, QLatin1String(table));
    }
    qint64 last = 0;
    for (const QString& sql : std::as_const(highest)) {
        QSqlQuery query(m_db);
        if (!RunStatement(m_db, query, sql,
                          sql.contains(u'?') ? QVariantList{kHighestOperatorId} : QVariantList{}, error))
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
    return RunStatement(
        m_db, query,
        QStringLiteral("insert into Counters (Name, Value) values (?, ?) on conflict (Name) do update "
                       "set Value = case when excluded.Value > Counters.Value then excluded.Value "
                       "else Counters.Value end"),
        {kHighestOperatorId, LeadingNumber(id)}, error);
}

bool TOperatorStore::rowOfOperator(const QString& id, int* row, QString* error) const
{
    if (onServer()) {
        QVariant place;
        if (!serverValue(QStringLiteral("select paramconfig_api.row_of_operator(?)"), {id}, &place, error))
            return false;
        *row = place.isNull() ? -1 : place.toInt();
        return true;
    }
    QSqlQuery query(m_db);
    if (!RunStatement(m_db, query,
                      QStringLiteral("select (select count(*) from Operators where UserId < ?), "
                                     "exists (select 1 from Operators where UserId = ?)"),
                      {id, id}, error))
        return false;
    *row = query.next() && query.value(1).toBool() ? query.value(0).toInt() : -1;
    return true;
}

bool TOperatorStore::addOperator(const TOperatorRecord& record, const QString& password, QString* error,
                                 QString* givenId)
{
    return add(record, password, nullptr, error, givenId);
}

bool TOperatorStore::addOperator(const TOperatorRecord& record, const QString& password,
                                 const AccountLog& logFor, QString* error, QString* givenId)
{
    return add(record, password, &logFor, error, givenId);
}

bool TOperatorStore::add(const TOperatorRecord& record, const QString& password, const AccountLog* logFor,
                         QString* error, QString* givenId)
{
    if (onServer())
        return serverAdd(record, password, logFor, error, givenId);
    QString stored;
    if (!HashFor(password, &stored, error) || !begin(error))
        return false;
    QString id = record.UserId;
    QSqlQuery query(m_db);
    const auto insert = [&] {
        return RunStatement(
            m_db, query,
            QStringLiteral("insert into Operators (UserName, DepName, DepId, PassWord, Mobile, RoleType, "
                           "UserId) values (?, ?, ?, ?, ?, ?, ?)"),
            {record.UserName, record.DepName, record.DepId, stored, record.Mobile, record.RoleType, id},
            error);
    };
    // Another desk may have taken the proposed ID since it was proposed: the
    // unique key refuses the second, which then takes the next ID, inside
    // this transaction (back to a savepoint, which the server needs after a
    // failed statement).
    bool added = false;
    for (int attempt = 1; !added; ++attempt) {
        const bool retry = givenId && attempt < kAddAttempts;
        if (retry && !RunStatement(m_db, query, QStringLiteral("savepoint add_operator"), {}, error))
            break;
        added = insert();
        if (added || !retry || !IsUniqueViolation(m_db, query.lastError()) ||
            !RunStatement(m_db, query, QStringLiteral("rollback to savepoint add_operator"), {}, error) ||
            !nextOperatorId(&id, error))
            break;
    }
    // A database from before the counter may give an ID again: whatever the
    // guard still holds for it belonged to the old account. Cleared only once
    // the account is in: an add that fails (the ID taken meanwhile) leaves
    // that account's lock in place.
    TOperatorRecord account = record;
    account.UserId = id;
    if (!added || !rememberOperatorId(id, error) || !clearGuard(id, error) ||
        (logFor && !appendLogInTransaction((*logFor)(account), error)) || !commit(error)) {
        Abandon(m_db, error);
        return false;
    }
    if (givenId)
        *givenId = id;
    return true;
}

bool TOperatorStore::updateOperator(const TOperatorRecord& record, bool* found, QString* error, bool* changed)
{
    if (changed)
        *changed = false;
    if (onServer()) {
        bool stale = false;
        if (!serverUpdate(record, nullptr, found, &stale, error))
            return false;
        if (!stale)
            return true;
        if (changed) {
            *changed = true;
            return true;
        }
        Fail(error, OperatorChangedText(record.UserId));
        return false;
    }
    if (!ReopenIfLost(m_db, error))
        return false;
    QSqlQuery query(m_db);
    QVariantList values{record.UserName, record.DepName,  record.DepId,
                        record.Mobile,   record.RoleType, record.UserId};
    QString sql = QStringLiteral("update Operators set UserName = ?, DepName = ?, DepId = ?, Mobile = ?, "
                                 "RoleType = ? where UserId = ?");
    // A database without the version (not brought up to date) is written as before.
    if (HasRowVersion(m_db)) {
        sql = QStringLiteral("update Operators set UserName = ?, DepName = ?, DepId = ?, Mobile = ?, "
                             "RoleType = ?, RowVersion = RowVersion + 1 where UserId = ? and RowVersion = ?");
        values << record.RowVersion;
    }
    if (!RunStatement(m_db, query, sql, values, error))
        return false;
    if (query.numRowsAffected() > 0) {
        *found = true;
        return true;
    }
    // Not written: deleted, or saved by someone else since it was read.
    std::optional<TOperatorRecord> now;
    if (!findOperator(record.UserId, &now, error))
        return false;
    *found = now.has_value();
    if (!now)
        return true;
    if (changed) {
        *changed = true;
        return true;
    }
    Fail(error, OperatorChangedText(record.UserId));
    return false;
}

bool TOperatorStore::deleteOperator(const QString& id, QString* error)
{
    if (onServer()) {
        bool found = false;
        return serverDelete(id, nullptr, &found, error);
    }
    QSqlQuery query(m_db);
    return EraseOverwritten(m_db, error) &&
           RunStatement(m_db, query, QStringLiteral("delete from Operators where UserId = ?"), {id}, error) &&
           clearGuard(id, error);
}

bool TOperatorStore::updateOperator(const TOperatorRecord& record, const AccountLog& logFor, bool* found,
                                    bool* changed, QString* error)
{
    *found = false;
    *changed = false;
    if (onServer())
        return serverUpdate(record, &logFor, found, changed, error);
    if (!begin(error))
        return false;
    std::optional<TOperatorRecord> before;
    if (!findOperator(record.UserId, &before, error)) {
        Abandon(m_db, error);
        return false;
    }
    bool written = false;
    if (before) {
        if (!updateOperator(record, found, error, changed)) {
            Abandon(m_db, error);
            return false;
        }
        written = *found && !*changed;
    }
    if (!written) {
        QString ignored;
        Abandon(m_db, &ignored);
        return true;
    }
    if (!appendLogInTransaction(logFor(*before), error) || !commit(error)) {
        Abandon(m_db, error);
        *found = false;
        return false;
    }
    return true;
}

bool TOperatorStore::deleteOperator(const QString& id, const AccountLog& logFor, bool* found, QString* error)
{
    *found = false;
    if (onServer())
        return serverDelete(id, &logFor, found, error);
    // Set before the transaction: SQLite takes it for the connection.
    if (!EraseOverwritten(m_db, error) || !begin(error))
        return false;
    std::optional<TOperatorRecord> before;
    if (!findOperator(id, &before, error)) {
        Abandon(m_db, error);
        return false;
    }
    if (!before) {
        QString ignored;
        Abandon(m_db, &ignored);
        return true;
    }
    QSqlQuery query(m_db);
    if (!RunStatement(m_db, query, QStringLiteral("delete from Operators where UserId = ?"), {id}, error) ||
        !clearGuard(id, error) || !appendLogInTransaction(logFor(*before), error) || !commit(error)) {
        Abandon(m_db, error);
        return false;
    }
    *found = true;
    return true;
}

bool TOperatorStore::resetPassword(const QString& id, const AccountLog& logFor, bool* found, QString* error)
{
    *found = false;
    if (onServer())
        return serverResetPassword(id, logFor, found, error);
    QString stored;
    // Set before the transaction: SQLite takes it for the connection.
    if (!HashFor(DefaultOperatorPassword, &stored, error) || !EraseOverwritten(m_db, error) || !begin(error))
        return false;
    std::optional<TOperatorRecord> before;
    if (!findOperator(id, &before, error)) {
        Abandon(m_db, error);
        return false;
    }
    if (!before) {
        QString ignored;
        Abandon(m_db, &ignored);
        return true;
    }
    QSqlQuery query(m_db);
    if (!RunStatement(m_db, query, QStringLiteral("update Operators set PassWord = ? where UserId = ?"),
                      {stored, id}, error) ||
        !clearGuard(id, error) || !appendLogInTransaction(logFor(*before), error) || !commit(error)) {
        Abandon(m_db, error);
        return false;
    }
    *found = true;
    return true;
}

bool TOperatorStore::appendLog(const TLogEntry& entry, QString* error)
{
    return AppendTrailRowAlone(m_db, TrailTables::Operations, LogValues(entry), error);
}

bool TOperatorStore::appendLogInTransaction(const TLogEntry& entry, QString* error)
{
    return AppendTrailRow(m_db, TrailTables::Operations, LogValues(entry), error);
}
