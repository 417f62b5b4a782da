/*
 * Sets up the maintenance tables for tests. The constructor writes six two-row tables into
 * sqlserver.db through a private SQLite connection named m_name, opens the ODBC connection on
 * main.db through ConnectAdo and attaches sqlserver.db to it as dbo. m_error keeps the first
 * failure, after which the constructor returns. rowCount and exec later use the private
 * connection, so tests can inspect the tables apart from the ODBC one.
 */
#include "MaintenanceDatabase.h"

#include "store/AppConfig.h"
#include "store/DataModule.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

using namespace paramconfig;

MaintenanceDatabase::MaintenanceDatabase(const QString& dir)
    : m_tablesPath(QDir(dir).filePath(QStringLiteral("sqlserver.db"))),
      m_name(QStringLiteral("maintenance-side"))
{
    {
        // The handle lives only inside this block; later calls look the connection up again by
        // m_name.
        QSqlDatabase side = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        side.setDatabaseName(m_tablesPath);
        if (!side.open()) {
            m_error = side.lastError().text();
            return;
        }
    }
    // exec stores the error and the constructor returns at the first failed statement.
    for (const QString& table : tables()) {
        if (!exec(QStringLiteral("create table %1 (Id integer, Note text)").arg(table)) ||
            !exec(QStringLiteral("insert into %1 values (1, 'a'), (2, 'b')").arg(table)))
            return;
    }

    const QString driver = OdbcDriver(QStringLiteral("libsqlite3odbc.so"), QStringLiteral("SQLite3"));
    const QString connection =
        QStringLiteral("DRIVER=%1;Database=%2").arg(driver, QDir(dir).filePath(QStringLiteral("main.db")));
    // On failure ConnectAdo fills m_error, which is then wrapped with the driver name.
    if (!ConnectAdo(connection, ConfigDefaults::ConnectTimeout, &m_error)) {
        m_error =
            QStringLiteral("The SQLite ODBC driver (%1) did not connect; scripts/deps.sh installs it: %2")
                .arg(driver, m_error);
        return;
    }
    QSqlQuery attach(ADOConnect());
    // The attach runs on the ODBC connection so that its queries can reach dbo.DetBatch and the
    // other tables.
    if (!attach.exec(QStringLiteral("ATTACH DATABASE '%1' AS dbo").arg(m_tablesPath)))
        m_error = attach.lastError().text();
}

MaintenanceDatabase::~MaintenanceDatabase()
{
    // database(m_name, false) only looks up the connection, without opening it, before it is
    // closed and removed.
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

const QStringList& MaintenanceDatabase::tables()
{
    static const QStringList names = {
        QStringLiteral("DetBatch"), QStringLiteral("DetRes"),   QStringLiteral("DetRec"),
        QStringLiteral("DetWrite"), QStringLiteral("ParaSets"), QStringLiteral("LogOper"),
    };
    return names;
}

int MaintenanceDatabase::rowCount(const QString& table)
{
    // Counts rows through the private SQLite connection, not through ODBC.
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    // Returns -1 when the query fails, so a failure stays distinct from an empty table.
    if (!query.exec(QStringLiteral("select count(*) from %1").arg(table)) || !query.next())
        return -1;
    return query.value(0).toInt();
}

bool MaintenanceDatabase::exec(const QString& sql)
{
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    if (query.exec(sql))
        return true;
    // Keeps only the last error; an earlier message is overwritten.
    m_error = query.lastError().text();
    return false;
}

QList<int> RowCounts(MaintenanceDatabase& db)
{
    QList<int> counts;
    for (const QString& table : MaintenanceDatabase::tables())
        counts << db.rowCount(table);
    return counts;
}
