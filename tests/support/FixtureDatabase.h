#pragma once

#include "accounts/PasswordHash.h"
#include "store/DataModule.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

using namespace paramconfig;

// A ParamConfig.db (or a server database) for one test, made like the delivered one (every
// migration of store/Schema.h, then the administrator "001" with password
// "472", stored hashed), and a side connection of its own to arrange and
// inspect rows.
//
// While a fixture lives, new password hashes (the fixture's and the
// program's) take FixtureHashCost (libsodium's least: one pass over 8 KiB)
// instead of the program's slow production cost, so that the tests stay
// quick; hashes already stored keep their own cost.
class FixtureDatabase
{
public:
    static constexpr PasswordHash::Cost FixtureHashCost{1, 8192};

    // Creates the database file at path (replacing one that is there).
    explicit FixtureDatabase(const QString& path);
    // Lays out the same in an empty database on a PostgreSQL server.
    explicit FixtureDatabase(const ServerSettings& server);
    ~FixtureDatabase();
    Q_DISABLE_COPY_MOVE(FixtureDatabase)

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // Runs one statement with bound values; false (and error()) on failure.
    bool exec(const QString& sql, const QVariantList& values = {});
    // Records the rows the trail tables hold without a chain value as the
    // rows before their chains, as the migration records them for a database
    // whose rows an earlier version wrote: for tests that lay such rows out
    // after the tables are made.
    bool recordRowsBeforeChain();
    // Adds an operator account, its password hashed as the program stores it.
    bool addOperator(const QString& id, const QString& name, const QString& password, int role);
    // Adds an account as an earlier version wrote it: the password itself.
    bool addPlainOperator(const QString& id, const QString& name, const QString& password, int role);
    // The stored PassWord value of an account (empty when there is none).
    QString storedPassword(const QString& id);
    // Every row of a query, each as its list of values.
    QList<QVariantList> rows(const QString& sql, const QVariantList& values = {});
    // Every row of a query as one text, its values joined by '|' ("002|Jane").
    QStringList joinedRows(const QString& sql, const QVariantList& values = {});

    QSqlDatabase connection() const;

private:
    void layOut(QSqlDatabase db);
    QString m_name;
    QString m_error;
};

// The program's own ParamConfig.db in the test's application folder, made
// from the migrations and connected as the program connects it (SQLite
// mode), with operator 002 "Jane" signed in: what the windows that upload
// need to keep their history. Null with the reason when that fails.
FixtureDatabase* ConnectProgramDatabase(QString* error);
