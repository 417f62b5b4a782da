#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The SQL Server maintenance tables (DetBatch, DetRes, DetRec, DetWrite,
// ParaSets, LogOper; two rows each) behind a real ODBC driver: the SQLite ODBC
// driver, loaded by the system's ODBC driver manager through Qt's ODBC driver,
// as ADOConnect (store/DataModule.h). The tables lie in a file attached under
// the schema name "dbo", so that "dbo.DetBatch" finds them as on SQL Server,
// and so does a plain "DetBatch" (SQLite looks through the attached schemas
// when the main one has no such table, as SQL Server looks in dbo). SQLite
// knows no TRUNCATE: that statement fails here with SQLite's own message.
class MaintenanceDatabase
{
public:
    // Creates the files in dir and opens ADOConnect on them.
    explicit MaintenanceDatabase(const QString& dir);
    ~MaintenanceDatabase();
    Q_DISABLE_COPY_MOVE(MaintenanceDatabase)

    static const QStringList& tables();

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // Through a plain SQLite connection of its own, beside the ODBC one.
    int rowCount(const QString& table);
    bool exec(const QString& sql);

private:
    QString m_tablesPath;
    QString m_name;
    QString m_error;
};

// The row counts of every table, in the order of tables().
QList<int> RowCounts(MaintenanceDatabase& db);
