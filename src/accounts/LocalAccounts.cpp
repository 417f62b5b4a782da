// The account operations on a desk's own database (LocalAccounts.h).
#include "LocalAccounts.h"

#include "accounts/AccountDetail.h"
#include "accounts/PasswordHash.h"
#include "base/Text.h"
#include "store/DataModule.h"
#include "store/SqlDialect.h"
#include "store/Statement.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>

namespace paramconfig {

using namespace AccountDetail;

// Names come in UserId order, which is text order, each trimmed of ASCII blanks. The list is
// cleared only once the query has run, so on failure the caller's list stays as it was.
bool LocalAccounts::operatorNames(QStringList* names, QString* error) const
{
    QSqlQuery query(m_db);
    if (!RunStatement(m_db, query, QStringLiteral("select UserName from Operators order by UserId"), {},
                      error))
        return false;
    names->clear();
    while (query.next())
        names->append(TrimAsciiBlanks(query.value(0).toString()));
    return true;
}

// Returns false only when the database fails. An ID with no row is a success with *found emptied,
// which is how signIn, updateOperator and changeLogged tell a missing account from an error.
bool LocalAccounts::findOperator(const QString& id, std::optional<OperatorRecord>* found,
                                 QString* error) const
{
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

// When several accounts share a name, the lowest UserId in text order wins. A name with no account
// gives a null *id.
bool LocalAccounts::findIdByName(const QString& name, QString* id, QString* error) const
{
    QSqlQuery query(m_db);
    if (!RunStatement(m_db, query,
                      QStringLiteral("select UserId from Operators where UserName = ? order by UserId"),
                      {name}, error))
        return false;
    *id = query.next() ? TrimAsciiBlanks(query.value(0).toString()) : QString();
    return true;
}

// *stored holds the PassWord column as the table keeps it; every write to that column in this file
// stores a hash. An empty optional means no such UserId.
bool LocalAccounts::storedPassword(const QString& id, std::optional<QString>* stored, QString* error) const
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

// The account is looked up first, so an unknown ID gives UnknownId without a password check. A
// failed lookup returns with only its reason set.
SignInResult LocalAccounts::signIn(const QString& id, const QString& password, const QDateTime& nowUtc)
{
    SignInResult result;
    std::optional<OperatorRecord> account;
    if (!findOperator(id, &account, &result.reason))
        return result;
    if (!account) {
        result.outcome = SignInResult::Outcome::UnknownId;
        return result;
    }
    std::optional<QString> stored;
    result = check(id, password, nowUtc, &stored);
    if (result.outcome != SignInResult::Outcome::SignedIn)
        return result;

    result.record = *account;
    // An account without a password (written so by an earlier version) is as open as one with a default.
    result.mustChangePassword = IsDefaultPassword(password) || password.isEmpty();
    QString rehashed;
    // A stored value that NeedsRehash flags is replaced by a fresh hash of the password just
    // accepted. If the hashing, the secure-delete setting or the update fails, only result.reason
    // says so, and the sign-in still stands.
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

// Makes the same check as signIn, without the account lookup, the default-password flag or the
// rehash; the stored value is dropped.
SignInResult LocalAccounts::checkPassword(const QString& id, const QString& password, const QDateTime& nowUtc)
{
    std::optional<QString> stored;
    return check(id, password, nowUtc, &stored);
}

// Runs outside any transaction and leaves the sign-in guard as it is. The hash and the
// secure-delete setting come before the update so that the old value is zeroed when it is
// overwritten.
bool LocalAccounts::setPassword(const QString& id, const QString& password, QString* error)
{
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

bool LocalAccounts::nameTaken(const QString& name, const QString& exceptId, bool* taken, QString* error) const
{
    // Exact and case-sensitive, on the whole stored value.
    QSqlQuery query(m_db);
    // A null exceptId would be bound as NULL, and "UserId <> NULL" is never true in SQL, so every
    // row would drop out and no name would count as taken. The empty text excludes only a row
    // whose ID is empty.
    if (!RunStatement(m_db, query,
                      QStringLiteral("select count(*) from Operators where UserName = ? and UserId <> ?"),
                      {name, exceptId.isNull() ? QStringLiteral("") : exceptId}, error))
        return false;
    *taken = query.next() && query.value(0).toInt() > 0;
    return true;
}

bool LocalAccounts::nextOperatorId(QString* id, QString* error) const
{
    // The highest ID ever given, as the counter keeps it, and as the rows
    // still naming operators show it (a database from before the counter, or
    // one whose operator was deleted before it). Numeric, not text order:
    // "1000" sorts below "999" as text.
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
    // An empty table gives max() as NULL, which is read as 0, so an empty database proposes "001".
    // A highest value of 41 gives "042", and 999 gives "1000", since rightJustified pads but never
    // cuts.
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

// Upserts the counter so that it only grows: an existing value is replaced only by a larger one,
// so a counter of 50 and an ID of "042" keep 50. The ID is stored as LeadingNumber reads it, so "
// 12x" counts as 12.
bool LocalAccounts::rememberOperatorId(const QString& id, QString* error)
{
    QSqlQuery query(m_db);
    return RunStatement(
        m_db, query,
        QStringLiteral("insert into Counters (Name, Value) values (?, ?) on conflict (Name) do update "
                       "set Value = case when excluded.Value > Counters.Value then excluded.Value "
                       "else Counters.Value end"),
        {kHighestOperatorId, LeadingNumber(id)}, error);
}

// Gives the row an account has in a grid sorted by UserId as text, which is the count of smaller
// IDs; for example, "005" is row 1 among "001", "005" and "010". Returns -1 when the ID is absent.
bool LocalAccounts::rowOfOperator(const QString& id, int* row, QString* error) const
{
    QSqlQuery query(m_db);
    if (!RunStatement(m_db, query,
                      QStringLiteral("select (select count(*) from Operators where UserId < ?), "
                                     "exists (select 1 from Operators where UserId = ?)"),
                      {id, id}, error))
        return false;
    *row = query.next() && query.value(1).toBool() ? query.value(0).toInt() : -1;
    return true;
}

bool LocalAccounts::addOperator(const OperatorRecord& record, const QString& password,
                                const AccountLog* logFor, QString* error, QString* givenId)
{
    QString stored;
    if (!HashFor(password, &stored, error) || !begin(error))
        return false;
    QString id = record.UserId;
    QSqlQuery query(m_db);
    // Captures id by reference, so each retry inserts the ID that nextOperatorId has just put
    // there.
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
        // Without givenId the caller cannot learn a different ID, so there is one attempt and no
        // savepoint. With it, attempts 1 to 9 are guarded and the tenth runs bare, after which the
        // loop always stops.
        const bool retry = givenId && attempt < kAddAttempts;
        if (retry && !RunStatement(m_db, query, QStringLiteral("savepoint add_operator"), {}, error))
            break;
        added = insert();
        // Any other failure, a failed rollback to the savepoint, or no next ID ends the loop with
        // added false.
        if (added || !retry || !IsUniqueViolation(m_db, query.lastError()) ||
            !RunStatement(m_db, query, QStringLiteral("rollback to savepoint add_operator"), {}, error) ||
            !nextOperatorId(&id, error))
            break;
    }
    // A database from before the counter may give an ID again: whatever the
    // guard still holds for it belonged to the old account. Cleared only once
    // the account is in: an add that fails (the ID taken meanwhile) leaves
    // that account's lock in place.
    OperatorRecord account = record;
    account.UserId = id;
    // The log row is built from the record carrying the ID actually given, after the counter has
    // taken it; any failed step rolls back the whole add.
    if (!added || !rememberOperatorId(id, error) || !clearGuard(id, error) ||
        (logFor && !logInTransaction((*logFor)(account), error)) || !commit(error)) {
        Abandon(m_db, error);
        return false;
    }
    if (givenId)
        *givenId = id;
    return true;
}

// When zero rows change, the account is read again to tell why: no row gives *found false, and a
// row still there gives *changed true. With the row version, the write lands only on the version
// that was read, and it increments that version.
bool LocalAccounts::writeDetails(const OperatorRecord& record, bool* found, bool* changed, QString* error)
{
    *changed = false;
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
    std::optional<OperatorRecord> now;
    if (!findOperator(record.UserId, &now, error))
        return false;
    *found = now.has_value();
    if (!now)
        return true;
    *changed = true;
    return true;
}

// Without a log, the details are written alone, outside a transaction. With one, the account is
// read, written and logged in one transaction, and the log is built from the values before the
// change.
bool LocalAccounts::updateOperator(const OperatorRecord& record, const AccountLog* logFor, bool* found,
                                   bool* changed, QString* error)
{
    *found = false;
    *changed = false;
    if (!logFor)
        return writeDetails(record, found, changed, error);
    if (!begin(error))
        return false;
    std::optional<OperatorRecord> before;
    if (!findOperator(record.UserId, &before, error)) {
        Abandon(m_db, error);
        return false;
    }
    bool written = false;
    if (before) {
        if (!writeDetails(record, found, changed, error)) {
            Abandon(m_db, error);
            return false;
        }
        written = *found && !*changed;
    }
    // If the account is missing or was changed since it was read, there is nothing to log. The
    // transaction is rolled back, its rollback error is ignored, and true is returned with *found
    // and *changed telling which case it was.
    if (!written) {
        QString ignored;
        Abandon(m_db, &ignored);
        return true;
    }
    // A failed log or commit undoes the write too, so *found is cleared to match.
    if (!logInTransaction((*logFor)(*before), error) || !commit(error)) {
        Abandon(m_db, error);
        *found = false;
        return false;
    }
    return true;
}

bool LocalAccounts::deleteOperator(const QString& id, const AccountLog* logFor, bool* found, QString* error)
{
    *found = false;
    const auto erase = [this, &id](QString* why) {
        QSqlQuery query(m_db);
        return RunStatement(m_db, query, QStringLiteral("delete from Operators where UserId = ?"), {id}, why);
    };
    // Without a log, the delete and the guard clearing run on their own; the guard is cleared even
    // when no row was deleted.
    if (!logFor) {
        QSqlQuery query(m_db);
        if (!EraseOverwritten(m_db, error) ||
            !RunStatement(m_db, query, QStringLiteral("delete from Operators where UserId = ?"), {id}, error))
            return false;
        *found = query.numRowsAffected() > 0;
        return clearGuard(id, error);
    }
    // Set before the transaction: SQLite takes it for the connection.
    return EraseOverwritten(m_db, error) && changeLogged(id, erase, *logFor, found, error);
}

bool LocalAccounts::resetPassword(const QString& id, const AccountLog& logFor, bool* found, QString* error)
{
    *found = false;
    QString stored;
    // Captures stored by reference: HashFor fills it before changeLogged runs the lambda, since &&
    // evaluates left to right.
    const auto reset = [this, &id, &stored](QString* why) {
        QSqlQuery query(m_db);
        return RunStatement(m_db, query, QStringLiteral("update Operators set PassWord = ? where UserId = ?"),
                            {stored, id}, why);
    };
    // Set before the transaction: SQLite takes it for the connection.
    return HashFor(DefaultOperatorPassword, &stored, error) && EraseOverwritten(m_db, error) &&
           changeLogged(id, reset, logFor, found, error);
}

// Reads the account, applies the change, clears the account's guard, writes the log made from the
// values before the change, and commits, all in one transaction. An absent account rolls back and
// returns true with *found false; any failure rolls everything back.
bool LocalAccounts::changeLogged(const QString& id, const std::function<bool(QString*)>& change,
                                 const AccountLog& logFor, bool* found, QString* error)
{
    if (!begin(error))
        return false;
    std::optional<OperatorRecord> before;
    if (!findOperator(id, &before, error)) {
        Abandon(m_db, error);
        return false;
    }
    if (!before) {
        QString ignored;
        Abandon(m_db, &ignored);
        return true;
    }
    if (!change(error) || !clearGuard(id, error) || !logInTransaction(logFor(*before), error) ||
        !commit(error)) {
        Abandon(m_db, error);
        return false;
    }
    *found = true;
    return true;
}

} // namespace paramconfig
