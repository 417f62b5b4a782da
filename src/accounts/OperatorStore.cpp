/*
 * Forwards each account operation of one connection to an AccountStore made for that call:
 * ServerAccounts where the server keeps the accounts, LocalAccounts otherwise, so no choice or
 * state is kept between calls beyond the connection. Operations that may write to the trail hold
 * an AccountWrite for the length of the forwarded call. Checks that need no database (the lock-out
 * limits' ranges, a password's length) are made here before forwarding, so a refused value never
 * reaches the store. Beside the store stand the texts the guard and the password rules show, the
 * limits seeded from Config.ini, and the test of which characters a password may hold.
 */
#include "OperatorStore.h"

#include "accounts/AccountDetail.h"
#include "accounts/AccountStore.h"
#include "accounts/LocalAccounts.h"
#include "accounts/Operator.h"
#include "accounts/OperatorListModel.h"
#include "accounts/PasswordHash.h"
#include "accounts/ServerAccounts.h"
#include "base/IniFile.h"
#include "base/Text.h"
#include "store/DataModule.h"
#include "store/Statement.h"
#include "store/TrailChain.h"
#include "store/TrailWitnessHook.h"
#include "widgets/TypedInput.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QVariant>

namespace paramconfig {

using namespace AccountDetail;

namespace {

// A value counts only when, trimmed, it is a whole number from kMinLoginPolicyValue to most: " 7 "
// gives 7, while "0", "abc" or a missing key give defaultValue.
int PolicyValue(const QString& key, int defaultValue, int most = kMaxLoginPolicyValue)
{
    bool numeric = false;
    const int value =
        TrimAsciiBlanks(ReadConfigString(QStringLiteral("Security"), key, QString())).toInt(&numeric);
    return numeric && value >= kMinLoginPolicyValue && value <= most ? value : defaultValue;
}

} // namespace

// Every value of the row as text, but the operator and the subject, which the server takes from
// the session and the call; written as compact JSON.
QString LogWordsJson(const LogEntry& entry)
{
    QJsonObject words;
    for (const auto& [name, value] : LogValues(entry)) {
        if (name != QLatin1String("UserId") && name != QLatin1String("UserName") &&
            name != QLatin1String("SubjectId"))
            words.insert(name, value.toString());
    }
    return QString::fromUtf8(QJsonDocument(words).toJson(QJsonDocument::Compact));
}

// The password is hashed first: when hashing fails, nothing is inserted and its error stands.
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
    // An exact comparison: a password with blanks around a default one does not count as default.
    return password == DefaultOperatorPassword || password == DeliveredAdministratorPassword;
}

bool PasswordCanBeTyped(const QString& password)
{
    // Empty, or with ASCII blanks at either end, fails at once: the login's field would trim them
    // away.
    if (password.isEmpty() || TrimAsciiBlanks(password) != password)
        return false;
    for (QChar c : password) {
        // FilterQuoteKey gives a null character for what the field drops; control characters below
        // 32 and DEL fail too. "ab c" passes, " abc" does not.
        if (FilterQuoteKey(c).isNull() || c.unicode() < 32 || c.unicode() == 127)
            return false;
    }
    return true;
}

bool PasswordTooLong(const QString& password)
{
    // A password of exactly kLongestPassword characters passes; one more is too long.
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

LoginPolicy LoginPolicySeed()
{
    const LoginPolicy defaults;
    LoginPolicy policy;
    policy.MaxFailures = PolicyValue(QStringLiteral("MaxFailedLogins"), defaults.MaxFailures);
    policy.WindowMinutes = PolicyValue(QStringLiteral("FailureWindowMinutes"), defaults.WindowMinutes);
    policy.LockMinutes = PolicyValue(QStringLiteral("LockMinutes"), defaults.LockMinutes);
    policy.IdleMinutes = PolicyValue(QStringLiteral("IdleMinutes"), defaults.IdleMinutes);
    // The shortest password is capped at kLongestPassword rather than 10000: with the cap 8 a
    // configured "9" takes the default.
    policy.MinPasswordLength =
        PolicyValue(kMinPasswordLengthName, defaults.MinPasswordLength, kLongestPassword);
    return policy;
}

QString PasswordLengthProblem(const QString& password, const LoginPolicy& policy)
{
    // Too long is asked first, so a password over the limit gets that text whatever the shortest
    // length is. With MinPasswordLength 6, "abc" gets the at-least text and "abcdef" passes.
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

QString NotRecordedText(const SignInResult& attempt)
{
    return attempt.busy ? GuardBusyText() : GuardNotWritableText();
}

QString LockedOutText(const QString& id, const QDateTime& untilUtc)
{
    return Words::tr("Operator ID %1 is locked after too many wrong passwords. Please try again after %2!")
        .arg(id, untilUtc.toLocalTime().toString(QStringLiteral("HH:mm")));
}

std::unique_ptr<AccountStore> OpenAccountStore(const QSqlDatabase& db)
{
    // Asked each time, so a store follows the connection's database as it is at the call.
    if (AccountsOnServer(db))
        return std::make_unique<ServerAccounts>(db);
    return std::make_unique<LocalAccounts>(db);
}

// --- the store

OperatorStore::OperatorStore() : m_db(ZConnection()) {}

namespace {

// An account operation that may write to the trail, witnessed once it is
// over; on a server, the server writes its rows itself.
struct AccountWrite
{
    // On a server the trail is marked written at once, as the server writes its rows itself rather
    // than through this program's appends; the scope member lasts as long as the AccountWrite
    // does.
    explicit AccountWrite(const QSqlDatabase& db) : scope(db)
    {
        if (AccountsOnServer(db))
            MarkTrailWritten(db);
    }
    TrailWriteScope scope;
};

} // namespace

OperatorStore::OperatorStore(const QSqlDatabase& db) : m_db(db) {}

std::unique_ptr<AccountStore> OperatorStore::accounts() const
{
    // A new AccountStore on every call; it lives only for the statement that asks for it.
    return OpenAccountStore(m_db);
}

bool OperatorStore::onServer() const
{
    return AccountsOnServer(m_db);
}

OperatorListModel* OperatorStore::createListModel(QObject* parent) const
{
    return new OperatorListModel(m_db, parent);
}

bool OperatorStore::operatorNames(QStringList* names, QString* error) const
{
    return accounts()->operatorNames(names, error);
}

bool OperatorStore::findOperator(const QString& id, std::optional<OperatorRecord>* found,
                                 QString* error) const
{
    return accounts()->findOperator(id, found, error);
}

bool OperatorStore::findIdByName(const QString& name, QString* id, QString* error) const
{
    return accounts()->findIdByName(name, id, error);
}

SignInResult OperatorStore::signIn(const QString& id, const QString& password, const QDateTime& nowUtc)
{
    // Held as a local, so its scope spans the whole forwarded sign-in and ends only after the
    // result is made.
    const AccountWrite writing(m_db);
    return accounts()->signIn(id, password, nowUtc);
}

SignInResult OperatorStore::checkPassword(const QString& id, const QString& password, const QDateTime& nowUtc)
{
    const AccountWrite writing(m_db);
    return accounts()->checkPassword(id, password, nowUtc);
}

bool OperatorStore::lockedUntil(const QString& id, const QDateTime& nowUtc, std::optional<QDateTime>* until,
                                QString* error) const
{
    return accounts()->lockedUntil(id, nowUtc, until, error);
}

bool OperatorStore::unlock(const QString& id, const QDateTime& nowUtc, const LogEntry& log, bool* wasLocked,
                           QString* error)
{
    // wasLocked must not be null: it is set false first, so a call that fails before the store
    // answers leaves it false.
    const AccountWrite writing(m_db);
    *wasLocked = false;
    return accounts()->unlock(id, nowUtc, log, wasLocked, error);
}

bool OperatorStore::setPassword(const QString& id, const QString& password, QString* error)
{
    const AccountWrite writing(m_db);
    // Refused before the account store is asked, so a longer password is neither hashed nor cut to
    // fit.
    if (PasswordTooLong(password)) {
        Fail(error, PasswordTooLongText());
        return false;
    }
    return accounts()->setPassword(id, password, error);
}

bool OperatorStore::prepareGuard(QString* error)
{
    return accounts()->prepareGuard(error);
}

bool OperatorStore::loginPolicy(LoginPolicy* policy, QString* error) const
{
    return accounts()->loginPolicy(policy, error);
}

namespace {

// Why limits cannot be kept; empty when each is in its range.
QString PolicyProblem(const LoginPolicy& policy)
{
    // The four guard values share one range and one message; the first one out of range is enough
    // to refuse.
    for (const int value :
         {policy.MaxFailures, policy.WindowMinutes, policy.LockMinutes, policy.IdleMinutes}) {
        if (!PolicyValueUsable(value))
            return Words::tr("Each lock-out value must be a whole number from %1 to %2.")
                .arg(kMinLoginPolicyValue)
                .arg(kMaxLoginPolicyValue);
    }
    // The shortest password has its own range, 1 to kLongestPassword, checked after the four.
    if (!PasswordLengthUsable(policy.MinPasswordLength))
        return Words::tr("The shortest password must have from 1 to %1 characters.").arg(kLongestPassword);
    return {};
}

} // namespace

bool OperatorStore::setLoginPolicy(const LoginPolicy& policy, QString* error)
{
    const AccountWrite writing(m_db);
    const QString problem = PolicyProblem(policy);
    if (!problem.isEmpty()) {
        Fail(error, problem);
        return false;
    }
    // No log maker is passed, so no row is written with the limits.
    return accounts()->setLoginPolicy(policy, nullptr, error);
}

bool OperatorStore::setLoginPolicy(const LoginPolicy& policy, const PolicyLog& logFor, QString* error)
{
    const AccountWrite writing(m_db);
    const QString problem = PolicyProblem(policy);
    if (!problem.isEmpty()) {
        Fail(error, problem);
        return false;
    }
    return accounts()->setLoginPolicy(policy, &logFor, error);
}

bool OperatorStore::nameTaken(const QString& name, const QString& exceptId, bool* taken, QString* error) const
{
    return accounts()->nameTaken(name, exceptId, taken, error);
}

bool OperatorStore::nextOperatorId(QString* id, QString* error) const
{
    return accounts()->nextOperatorId(id, error);
}

bool OperatorStore::rowOfOperator(const QString& id, int* row, QString* error) const
{
    return accounts()->rowOfOperator(id, row, error);
}

bool OperatorStore::addOperator(const OperatorRecord& record, const QString& password, QString* error,
                                QString* givenId)
{
    const AccountWrite writing(m_db);
    return accounts()->addOperator(record, password, nullptr, error, givenId);
}

bool OperatorStore::addOperator(const OperatorRecord& record, const QString& password,
                                const AccountLog& logFor, QString* error, QString* givenId)
{
    const AccountWrite writing(m_db);
    return accounts()->addOperator(record, password, &logFor, error, givenId);
}

bool OperatorStore::updateOperator(const OperatorRecord& record, bool* found, QString* error, bool* changed)
{
    const AccountWrite writing(m_db);
    bool stale = false;
    // The store reports a moved RowVersion through stale rather than as a failure; what that means
    // is decided below.
    if (!accounts()->updateOperator(record, nullptr, found, &stale, error))
        return false;
    // With changed given, a stale record is the caller's to handle: the call succeeds and *changed
    // is true.
    if (changed) {
        *changed = stale;
        return true;
    }
    if (!stale)
        return true;
    // Without changed, a stale record becomes a failure naming the ID, so nothing saved is
    // silently lost.
    Fail(error, OperatorChangedText(record.UserId));
    return false;
}

bool OperatorStore::updateOperator(const OperatorRecord& record, const AccountLog& logFor, bool* found,
                                   bool* changed, QString* error)
{
    const AccountWrite writing(m_db);
    return accounts()->updateOperator(record, &logFor, found, changed, error);
}

bool OperatorStore::deleteOperator(const QString& id, QString* error)
{
    const AccountWrite writing(m_db);
    bool found = false;
    // Whether the ID existed is not passed on: deleting an absent ID gives whatever the store
    // returns for it.
    return accounts()->deleteOperator(id, nullptr, &found, error);
}

bool OperatorStore::deleteOperator(const QString& id, const AccountLog& logFor, bool* found, QString* error)
{
    const AccountWrite writing(m_db);
    return accounts()->deleteOperator(id, &logFor, found, error);
}

bool OperatorStore::resetPassword(const QString& id, const AccountLog& logFor, bool* found, QString* error)
{
    const AccountWrite writing(m_db);
    *found = false;
    return accounts()->resetPassword(id, logFor, found, error);
}

bool OperatorStore::appendLog(const LogEntry& entry, QString* error)
{
    const AccountWrite writing(m_db);
    // In a transaction of its own, under the AccountWrite's scope.
    return AppendTrailRowAlone(m_db, TrailTables::Operations, LogValues(entry), error);
}

bool OperatorStore::appendLogInTransaction(const LogEntry& entry, QString* error)
{
    // No AccountWrite is taken here: the row joins the transaction the caller began with the write
    // lock, and is kept or dropped with it.
    return AppendTrailRow(m_db, TrailTables::Operations, LogValues(entry), error);
}

} // namespace paramconfig
