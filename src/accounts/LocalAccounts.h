#pragma once

// The accounts where the program keeps them itself: a desk's own database
// (the SQLite file beside the program; a server without the account
// functions). Every statement on Operators and the sign-in guard's tables,
// values bound; the account operations in LocalAccounts.cpp, the guard's in
// LocalSignInGuard.cpp.
//
// Passwords are stored hashed (accounts/PasswordHash.h). The guard keeps
// wrong passwords and locks in two tables of its own, LoginFailures and
// LoginLocks, and its limits in LoginPolicy. The tables are the database's
// (store/Schema.h, added when it is connected); the store only reads ones
// that may be missing in a database that could not be brought up to date,
// and its writes to them fail there.

#include "accounts/AccountStore.h"

#include <functional>

namespace paramconfig {

class LocalAccounts final : public AccountStore
{
public:
    explicit LocalAccounts(const QSqlDatabase& db) : m_db(db) {}

    bool operatorNames(QStringList* names, QString* error) const override;
    bool findOperator(const QString& id, std::optional<OperatorRecord>* found, QString* error) const override;
    bool findIdByName(const QString& name, QString* id, QString* error) const override;
    SignInResult signIn(const QString& id, const QString& password, const QDateTime& nowUtc) override;
    SignInResult checkPassword(const QString& id, const QString& password, const QDateTime& nowUtc) override;
    bool lockedUntil(const QString& id, const QDateTime& nowUtc, std::optional<QDateTime>* until,
                     QString* error) const override;
    bool unlock(const QString& id, const QDateTime& nowUtc, const LogEntry& log, bool* wasLocked,
                QString* error) override;
    bool setPassword(const QString& id, const QString& password, QString* error) override;
    bool prepareGuard(QString* error) override;
    bool loginPolicy(LoginPolicy* policy, QString* error) const override;
    bool setLoginPolicy(const LoginPolicy& policy, const PolicyLog* logFor, QString* error) override;
    bool nameTaken(const QString& name, const QString& exceptId, bool* taken, QString* error) const override;
    bool nextOperatorId(QString* id, QString* error) const override;
    bool rowOfOperator(const QString& id, int* row, QString* error) const override;
    bool addOperator(const OperatorRecord& record, const QString& password, const AccountLog* logFor,
                     QString* error, QString* givenId) override;
    bool updateOperator(const OperatorRecord& record, const AccountLog* logFor, bool* found, bool* changed,
                        QString* error) override;
    bool deleteOperator(const QString& id, const AccountLog* logFor, bool* found, QString* error) override;
    bool resetPassword(const QString& id, const AccountLog& logFor, bool* found, QString* error) override;

private:
    bool storedPassword(const QString& id, std::optional<QString>* stored, QString* error) const;
    // The password checked against the guard (checkPassword), *stored the form it was kept in.
    SignInResult check(const QString& id, const QString& password, const QDateTime& nowUtc,
                       std::optional<QString>* stored);
    // Whether the password of an attempt was the operator's.
    enum class Attempt { Wrong, Right };
    bool countAttempt(const QString& id, Attempt attempt, const LoginPolicy& policy, const QDateTime& nowUtc,
                      SignInResult* result);
    bool clearGuard(const QString& id, QString* error);
    bool guardTablesExist(bool* exist, QString* error) const;
    bool policyTableExists(bool* exist, QString* error) const;
    bool readLockoutLimits(LoginPolicy* policy, QString* error) const;
    bool readMinPasswordLength(LoginPolicy* policy, QString* error) const;
    bool writeMinPasswordLength(int length, QString* error);
    bool writeLoginPolicy(const LoginPolicy& policy, QString* error);
    // The details without a log row; *changed as updateOperator says.
    bool writeDetails(const OperatorRecord& record, bool* found, bool* changed, QString* error);
    // busy, when given, tells whether a failed begin waited in vain for another program's lock.
    bool begin(QString* error, bool* busy = nullptr);
    bool commit(QString* error);
    bool rememberOperatorId(const QString& id, QString* error);
    // In one transaction: the account as it is, the change, its guard rows
    // cleared and the log row made from the account as it was; *found false
    // (nothing written) when the account does not exist.
    bool changeLogged(const QString& id, const std::function<bool(QString*)>& change,
                      const AccountLog& logFor, bool* found, QString* error);
    // The row that tells a change, inside the change's transaction.
    bool logInTransaction(const LogEntry& entry, QString* error);

    QSqlDatabase m_db;
};

} // namespace paramconfig
