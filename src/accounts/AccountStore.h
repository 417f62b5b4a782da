#pragma once

// The operations on the accounts and the sign-in guard, as each kind of
// database keeps them. OperatorStore (OperatorStore.h), which windows and
// the command line use, hands every operation to the one for its connection:
//  - LocalAccounts (LocalAccounts.h): a desk's own database (the SQLite file,
//    or a server without the account functions), where the program runs the
//    statements on the tables itself;
//  - ServerAccounts (ServerAccounts.h): a shared server that keeps the
//    accounts itself (store/sql/accounts_api.sql), where each operation is a
//    call of one of its functions, decided by the session a sign-in started.
// What each operation does is told at OperatorStore; the values checked
// there (a password's length, the limits' ranges) are not checked again here.

#include "accounts/OperatorStore.h"

#include <memory>

namespace paramconfig {

class AccountStore
{
public:
    using PolicyLog = OperatorStore::PolicyLog;
    using AccountLog = OperatorStore::AccountLog;

    AccountStore() = default;
    virtual ~AccountStore() = default;
    Q_DISABLE_COPY_MOVE(AccountStore)

    virtual bool operatorNames(QStringList* names, QString* error) const = 0;
    virtual bool findOperator(const QString& id, std::optional<OperatorRecord>* found,
                              QString* error) const = 0;
    virtual bool findIdByName(const QString& name, QString* id, QString* error) const = 0;
    virtual SignInResult signIn(const QString& id, const QString& password, const QDateTime& nowUtc) = 0;
    virtual SignInResult checkPassword(const QString& id, const QString& password,
                                       const QDateTime& nowUtc) = 0;
    virtual bool lockedUntil(const QString& id, const QDateTime& nowUtc, std::optional<QDateTime>* until,
                             QString* error) const = 0;
    virtual bool unlock(const QString& id, const QDateTime& nowUtc, const LogEntry& log, bool* wasLocked,
                        QString* error) = 0;
    virtual bool setPassword(const QString& id, const QString& password, QString* error) = 0;
    virtual bool prepareGuard(QString* error) = 0;
    virtual bool loginPolicy(LoginPolicy* policy, QString* error) const = 0;
    // With logFor, the log row made from the limits as they were, in the same transaction.
    virtual bool setLoginPolicy(const LoginPolicy& policy, const PolicyLog* logFor, QString* error) = 0;
    virtual bool nameTaken(const QString& name, const QString& exceptId, bool* taken,
                           QString* error) const = 0;
    virtual bool nextOperatorId(QString* id, QString* error) const = 0;
    virtual bool rowOfOperator(const QString& id, int* row, QString* error) const = 0;
    virtual bool addOperator(const OperatorRecord& record, const QString& password, const AccountLog* logFor,
                             QString* error, QString* givenId) = 0;
    // *changed: someone else saved the account since it was read, and nothing was written.
    virtual bool updateOperator(const OperatorRecord& record, const AccountLog* logFor, bool* found,
                                bool* changed, QString* error) = 0;
    virtual bool deleteOperator(const QString& id, const AccountLog* logFor, bool* found, QString* error) = 0;
    virtual bool resetPassword(const QString& id, const AccountLog& logFor, bool* found, QString* error) = 0;
};

// The accounts of the database the connection reaches: on the server when it
// keeps them (AccountsOnServer), else the program's own statements.
std::unique_ptr<AccountStore> OpenAccountStore(const QSqlDatabase& db);

} // namespace paramconfig
