#pragma once

// One temporary application directory with its own ParamConfig.db (made as
// the delivered one: the administrator "001" / "472") and the program's
// database connection open on it, for one test.

#include "FixtureDatabase.h"
#include "TestAppDir.h"
#include "accounts/Operator.h"
#include "accounts/PasswordHash.h"
#include "base/AppDir.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"

#include <QTest>

#include <memory>

using namespace paramconfig;

class AccountsFixture
{
public:
    AccountsFixture() : m_db(std::make_unique<FixtureDatabase>(AppFilePath(QStringLiteral("ParamConfig.db"))))
    {
        AppConfig() = TAppConfig{};
        AppConfig().DBMod = QStringLiteral("2");
        AppConfig().SPWS = QStringLiteral("0");
        CurrentOperator() = SignedInOperator{};
        if (!m_db->ok()) {
            m_error = m_db->error();
            return;
        }
        QString error;
        if (!ConnectDatabase(QString(), QString(), QString(), QString(), &error))
            m_error = error;
    }
    ~AccountsFixture()
    {
        CloseDatabase();
        CurrentOperator() = SignedInOperator{};
    }
    Q_DISABLE_COPY_MOVE(AccountsFixture)

    // Empty when the database is ready.
    const QString& error() const { return m_error; }
    FixtureDatabase& db() { return *m_db; }

    // Logs the operator in as far as the rest of the program is concerned.
    void signIn(const QString& id, const QString& name, int role)
    {
        SignedInOperator& op = CurrentOperator();
        op = SignedInOperator{};
        op.UserId = id;
        op.UserName = name;
        op.RoleType = role;
    }

    // Whether the account's password is stored hashed and is this one.
    bool passwordIs(const QString& id, const QString& password)
    {
        const QString stored = m_db->storedPassword(id);
        return PasswordHash::KindOf(stored) == PasswordHash::Kind::Hashed &&
               PasswordHash::Verify(password, stored);
    }

    // Rows of Operators, each "UserId|UserName|Mobile|RoleType", by ID.
    QStringList operators()
    {
        return m_db->joinedRows(
            QStringLiteral("select UserId, UserName, Mobile, RoleType from Operators order by UserId"));
    }
    // Rows of LogOper, each "UserId|UserName|OperTitle|OperType|OperMem".
    QStringList logRows()
    {
        return m_db->joinedRows(QStringLiteral(
            "select UserId, UserName, OperTitle, OperType, OperMem from LogOper order by rowid"));
    }

private:
    TestAppDir m_dir; // first: AppFilePath points into it from here on
    std::unique_ptr<FixtureDatabase> m_db;
    QString m_error;
};
