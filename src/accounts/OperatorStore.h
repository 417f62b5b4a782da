#pragma once

// The operator accounts in the database: every statement on Operators, the sign-in guard (wrong passwords,
// locks, lock-out limits) and the operator IDs given.

#include "base/Result.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace paramconfig {

class AccountStore;
class OperatorListModel;

// One account of Operators as stored (texts untrimmed). The password is never
// read out of the store: it is only set and checked.
struct OperatorRecord
{
    QString UserId;
    QString UserName;
    QString DepId;
    QString DepName;
    QString Mobile;
    int RoleType = 0; // 1 = administrator, 2 = operator
    // Counted up by every save of the details: a save names the version it
    // read, and one that meanwhile changed is not written over.
    qint64 RowVersion = 0;
};

// What a save of an operator's details says when someone else saved the
// same operator since it was read.
QString OperatorChangedText(const QString& id);

// The passwords accounts are given before their owners choose one: every new
// operator's, and the delivered administrator's. An operator who signs in
// with one of them must choose another first.
inline const QString DefaultOperatorPassword = QStringLiteral("580264");
inline const QString DeliveredAdministratorPassword = QStringLiteral("472");
bool IsDefaultPassword(const QString& password);

// Adds the administrator every delivered database holds: ID "001", named
// "Administrator", with DeliveredAdministratorPassword stored hashed (the
// build's database, after its tables are made).
bool AddDeliveredAdministrator(const QSqlDatabase& db, QString* error);

// Whether a password can be typed into the login's password field, which
// drops the apostrophe and the full-width forms (FilterQuoteKey) and trims
// blanks and control characters: an account given any other password could
// never sign in. An empty password is refused too.
bool PasswordCanBeTyped(const QString& password);

// A password has at most kLongestPassword characters. A longer one is
// refused wherever it is typed, never cut to that length: cut, a wrong
// password with the right start would be taken.
inline constexpr int kLongestPassword = 8;
bool PasswordTooLong(const QString& password);
QString PasswordTooLongText();

// Limits on guessing: MaxFailures wrong passwords for one ID within
// WindowMinutes lock that ID for LockMinutes. They live with the accounts, in
// the database's one LoginPolicy row, which an administrator sets in the
// operators window; each value is a whole number from 1 to 10000. With them,
// IdleMinutes: how long the program may go without input before it hides its
// windows and asks for the signed-in operator's password again.
struct LoginPolicy
{
    int MaxFailures = 5;
    int WindowMinutes = 15;
    int LockMinutes = 15;
    int IdleMinutes = 15;
    // The fewest characters a new password may have, from 1 to
    // kLongestPassword; kept as a site setting (SiteSettings,
    // MinPasswordLength) and set with the limits above.
    int MinPasswordLength = 6;
};
inline constexpr int kMinLoginPolicyValue = 1;
inline constexpr int kMaxLoginPolicyValue = 10000;

// The limits a database without a LoginPolicy row starts with: Config.ini,
// section Security (keys MaxFailedLogins, FailureWindowMinutes, LockMinutes,
// IdleMinutes, MinPasswordLength);
// a missing key, or a value that is not a whole number from 1 to 10000 (for
// MinPasswordLength from 1 to kLongestPassword), takes the default. Once the
// database holds a value the file plays no part for it.
LoginPolicy LoginPolicySeed();

// Why a new password is refused for its length (longer than any password,
// or shorter than the policy's shortest), empty when its length is right.
// Every password change asks it.
QString PasswordLengthProblem(const QString& password, const LoginPolicy& policy);

// What a refused check says when the attempt could not be counted.
QString GuardNotWritableText();
// What it says when the attempt waited its whole time for another desk or
// program that held the database (a lock, a long write) and gave up: nothing
// is wrong, it can be tried again.
QString GuardBusyText();

// What a refused check says about a locked ID (untilUtc shown in local time).
QString LockedOutText(const QString& id, const QDateTime& untilUtc);

// What a sign-in attempt came to: ok when signed in; reason as below.
struct SignInResult : Result
{
    SignInResult() : Result{false, {}, {}} {}

    enum class Outcome {
        SignedIn,      // record filled; mustChangePassword set for a default or empty password
        UnknownId,     // no operator has this ID
        Locked,        // locked until lockedUntil; the password was not checked
        WrongPassword, // counted; lockedNow when this one locked the ID
        NotRecorded,   // the attempt could not be counted (the database cannot be
                       // written, or busy: see busy): refused whatever the
                       // password; reason says why
        Failed         // the database could not be read, or the server went away
                       // during the check: reason
    };
    Outcome outcome = Outcome::Failed;
    OperatorRecord record;
    bool mustChangePassword = false;
    bool lockedNow = false;
    // With NotRecorded: another desk or program held the database for longer
    // than the check may wait (the server's lock timeout, SQLite's busy
    // timeout), rather than a database that cannot be written at all.
    bool busy = false;
    QDateTime lockedUntil; // UTC
    // reason, besides the above: for SignedIn a follow-up write that failed
    // (the password left in its old form); the sign-in itself stands.
};

// What a refused check that could not be counted says: GuardBusyText when
// the database was busy, else GuardNotWritableText.
QString NotRecordedText(const SignInResult& attempt);

// One row of LogOper.
struct LogEntry
{
    QString UserId;
    QString UserName;
    QString OperTitle;
    QString OperType;
    QString OperMem;
    QString OperTime; // local "yyyy-MM-dd HH:mm:ss"
    // The instant of OperTime, kept beside it in UTC with the zone offset;
    // the clock's now when not given.
    QDateTime At;
    // The operator the row is about, where it is one (stored NULL when empty).
    QString SubjectId;
};

// The accounts, the sign-in guard and the operation log, on one connection
// (the program's SQLite connection unless another is given), as windows and
// the command line use them. Each operation goes to the accounts as the
// connection's database keeps them (AccountStore.h: the program's own
// statements on a desk's database, the server's functions on a shared
// server). Values are bound, never spliced into the text; each operation says
// whether it succeeded and, when not, why: the database's message, with a
// missing table named as such ("the database has no table Operators").
//
// Passwords are stored hashed (accounts/PasswordHash.h). Every check of an
// account's password (sign-in, password change, administrator check) goes
// through the sign-in guard, and none is made that the guard cannot count.
class OperatorStore
{
public:
    OperatorStore();
    explicit OperatorStore(const QSqlDatabase& db);

    // Names of all accounts, trimmed, in ID order (the login's list).
    bool operatorNames(QStringList* names, QString* error) const;
    // The account with exactly this ID; nullopt in *found when there is none.
    bool findOperator(const QString& id, std::optional<OperatorRecord>* found, QString* error) const;
    // The trimmed ID of the first account with exactly this name; empty when none.
    bool findIdByName(const QString& name, QString* id, QString* error) const;

    // A sign-in with the ID and password as typed (both trimmed by the
    // caller): checkPassword, and for a right password the account's record.
    // Where the row still holds the password itself or an older hash, it is
    // rewritten hashed.
    SignInResult signIn(const QString& id, const QString& password, const QDateTime& nowUtc);
    // Whether the password is the account's, counted against the guard.
    // Checks, in order: the ID exists, it is not locked, the password. The
    // attempt is written down as a wrong password before the password is
    // looked at, and taken back only when it was right, in one transaction:
    // when that cannot be written the outcome is NotRecorded, whatever the
    // password. A wrong password may lock the ID (policy of the database);
    // a right one (outcome SignedIn, no record filled) clears the count.
    SignInResult checkPassword(const QString& id, const QString& password, const QDateTime& nowUtc);
    // Whether the ID is locked now, and until when (UTC).
    bool lockedUntil(const QString& id, const QDateTime& nowUtc, std::optional<QDateTime>* until,
                     QString* error) const;
    // Ends the lock of an ID before its time: the lock and the wrong passwords
    // counted for the ID are cleared and the log row given is written, all in
    // one transaction, so no unlock goes unlogged. *wasLocked is false, and
    // nothing is written, when the ID is not locked at nowUtc (the lock ran
    // out meanwhile, or another administrator ended it).
    bool unlock(const QString& id, const QDateTime& nowUtc, const LogEntry& log, bool* wasLocked,
                QString* error);
    // Stores a new password, hashed. Fails when the account does not exist.
    bool setPassword(const QString& id, const QString& password, QString* error);

    // Adds the guard's policy row, seeded from LoginPolicySeed(), where the
    // database has none; writes nothing when it is there. Run before every
    // check of a password, in its transaction.
    bool prepareGuard(QString* error);
    // The limits in force: the LoginPolicy row, a value outside 1 to 10000
    // taking its default; the seed when the row is not there yet. The
    // shortest password likewise from its site setting.
    bool loginPolicy(LoginPolicy* policy, QString* error) const;
    // Stores the limits (every value from 1 to 10000, the shortest password
    // from 1 to kLongestPassword, else refused with the reason).
    bool setLoginPolicy(const LoginPolicy& policy, QString* error);
    // The same with the log row that tells it, made from the limits as they
    // were, written in the same transaction.
    using PolicyLog = std::function<LogEntry(const LoginPolicy& before)>;
    bool setLoginPolicy(const LoginPolicy& policy, const PolicyLog& logFor, QString* error);

    // Whether another account (any but exceptId) has exactly this name.
    bool nameTaken(const QString& name, const QString& exceptId, bool* taken, QString* error) const;
    // The ID proposed for a new operator: one above the highest numeric ID
    // ever given, zero-padded to three digits ("001" for an empty table). IDs
    // are never given twice, so that the log and the upload history, which
    // name operators by ID, never name a later operator for a deleted one:
    // the highest ID added is kept in the table Counters, and the IDs named
    // in Operators, LogOper and UploadHistory count too (a database from
    // before the counter, or one whose operator was deleted before it).
    bool nextOperatorId(QString* id, QString* error) const;
    // The place of an account in ID order (the grid's row), or -1.
    bool rowOfOperator(const QString& id, int* row, QString* error) const;
    // Adds an account with its first password (hashed) and counts its ID as
    // given, and only then clears what the guard still holds for its ID;
    // nothing when the add fails. With givenId the record's ID is a proposal
    // (nextOperatorId): when another desk added an operator with it
    // meanwhile, the next free ID is taken, in the same transaction, and
    // *givenId tells the ID the account got. Without, a taken ID fails.
    bool addOperator(const OperatorRecord& record, const QString& password, QString* error,
                     QString* givenId = nullptr);
    // The same with the log row that tells it, made from the account as added
    // (with the ID it got), written in the same transaction.
    using AccountLog = std::function<LogEntry(const OperatorRecord& account)>;
    bool addOperator(const OperatorRecord& record, const QString& password, const AccountLog& logFor,
                     QString* error, QString* givenId = nullptr);
    // Writes every column but the password, when the row is still at the
    // record's RowVersion, and counts the version up. *found is false
    // (nothing written) when the account no longer exists. When someone else
    // saved it since it was read, nothing is written: with changed, *changed
    // tells so (and the call succeeds); without, the call fails with
    // OperatorChangedText.
    bool updateOperator(const OperatorRecord& record, bool* found, QString* error, bool* changed = nullptr);
    // Removes an account with its sign-in guard rows.
    bool deleteOperator(const QString& id, QString* error);
    // Gives an account the default password back (its holder must choose
    // another at the next sign-in, as a new operator does), ends its lock, and
    // writes the log row made from the account as it was, in one transaction.
    // *found is false (nothing written) when the account does not exist.
    bool resetPassword(const QString& id, const AccountLog& logFor, bool* found, QString* error);

    // The same two, each with the log row that tells it written in the same
    // transaction, so that no change of an account goes unlogged and no row
    // tells of a change that was not made. logFor makes the row from the
    // account as stored before the change (to name what changed).
    bool updateOperator(const OperatorRecord& record, const AccountLog& logFor, bool* found, bool* changed,
                        QString* error);
    bool deleteOperator(const QString& id, const AccountLog& logFor, bool* found, QString* error);

    // Appends a row to the chained operation log (store/TrailChain.h), in a
    // transaction of its own.
    bool appendLog(const LogEntry& entry, QString* error);
    // The same inside a transaction the caller began with the write lock
    // (BeginTrailWrite, or this store's own), so that a change and the row
    // that tells it are kept together or not at all.
    bool appendLogInTransaction(const LogEntry& entry, QString* error);

    // A model of the accounts for a grid, not yet loaded (reload()).
    OperatorListModel* createListModel(QObject* parent) const;

    // Whether the accounts are kept by the server this store is connected to
    // (a shared PostgreSQL server with its account functions): every
    // operation above is then a call of one of them, which decides by the
    // session a sign-in started on this connection (store/sql/accounts_api.sql).
    bool onServer() const;

private:
    // The accounts as the connection's database keeps them (AccountStore.h).
    std::unique_ptr<AccountStore> accounts() const;

    QSqlDatabase m_db;
};

// Whether the database is a shared server that keeps the accounts itself
// (its schema has the account functions): then no statement touches the
// accounts' tables, which a desk may not read or write, and the server
// decides every operation by the session a sign-in on the connection started.
bool AccountsOnServer(const QSqlDatabase& db);

// The log row's words and times as the server's account functions take
// them (the operator and subject come from the session and the call).
QString LogWordsJson(const LogEntry& entry);

} // namespace paramconfig
