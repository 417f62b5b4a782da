#pragma once

// The accounts on a shared server that keeps them itself: each operation is
// one call of the server's functions (store/sql/accounts_api.sql). The desk
// stretches passwords itself with the parameters the server hands out and
// sends only the stretched key; the server counts the attempt, decides by
// the session a sign-in on the connection started, and writes the log row
// that tells a change, in the name of the session's operator.

#include "accounts/AccountStore.h"

#include <QVariantList>

#include <functional>

namespace paramconfig {

class ServerAccounts final : public AccountStore
{
public:
    explicit ServerAccounts(const QSqlDatabase& db) : m_db(db) {}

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
    // A password check; with startSession a sign-in that starts a session.
    SignInResult check(const QString& id, const QString& password, bool startSession);
    // Runs a call whose one value is the answer (null when it gave none).
    bool value(const QString& sql, const QVariantList& values, QVariant* answer, QString* error) const;

    QSqlDatabase m_db;
};

} // namespace paramconfig
