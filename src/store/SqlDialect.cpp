/*
 * Implements the engine-specific pieces. Each function checks the connection's driver and takes
 * the PostgreSQL branch only when it reports PostgreSQL, so a connection without a driver falls to
 * the SQLite forms. Failures that carry text go through Reason, so a lost server connection is
 * also forgotten.
 */
#include "SqlDialect.h"

#include "store/DataModule.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace paramconfig {

namespace {

// Why a statement failed; a lost server connection is closed, so that the
// next statement opens it again.
QString Reason(const QSqlDatabase& db, const QSqlError& error)
{
    // Prefers the lost-connection text when ForgetLostConnection gives one.
    const QString lost = ForgetLostConnection(db, error);
    return lost.isEmpty() ? error.text() : lost;
}

} // namespace

bool IsPostgreSql(const QSqlDatabase& db)
{
    return db.driver() && db.driver()->dbmsType() == QSqlDriver::PostgreSQL;
}

bool ExistingTables(const QSqlDatabase& db, const QStringList& names, QStringList* present, QString* error)
{
    // Cleared first, so on failure the caller sees no tables.
    present->clear();
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    const QString sql =
        IsPostgreSql(db)
            ? QStringLiteral("select table_name from information_schema.tables where table_schema = "
                             "current_schema() and table_name in (%1)")
            : QStringLiteral("select name from sqlite_master where type = 'table' and name in (%1)");
    QSqlQuery query(db);
    bool done = query.prepare(sql.arg(marks.join(QStringLiteral(", "))));
    for (const QString& name : names)
        query.addBindValue(IsPostgreSql(db) ? name.toLower() : name);
    done = done && query.exec();
    if (!done) {
        if (error)
            *error = Reason(db, query.lastError());
        return false;
    }
    while (query.next()) {
        const QString found = query.value(0).toString();
        for (const QString& name : names) {
            // Each found table is reported under every asked name that matches it without regard
            // to case, so callers get back their own spelling.
            if (name.compare(found, Qt::CaseInsensitive) == 0)
                present->append(name);
        }
    }
    return true;
}

QSqlRecord TableColumns(const QSqlDatabase& db, const QString& table)
{
    return db.record(IsPostgreSql(db) ? table.toLower() : table);
}

QString NumberOfTextColumn(const QSqlDatabase& db, const QString& column)
{
    if (IsPostgreSql(db))
        return QStringLiteral("case when %1 ~ '^[0-9]{1,18}$' then cast(%1 as bigint) end").arg(column);
    return QStringLiteral("cast(%1 as integer)").arg(column);
}

bool IsConnectionLoss(const QSqlDatabase& db, const QSqlError& error)
{
    if (!IsPostgreSql(db) || error.type() == QSqlError::NoError)
        return false;
    // A statement that reached the server has its SQLSTATE; without one the
    // client library gave up on the connection itself.
    const QString code = error.nativeErrorCode();
    // Class 08 holds SQLSTATE's connection exceptions, and 57P01 to 57P03 are the server's
    // shutdown and start-up refusals.
    return code.isEmpty() || code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") ||
           code == QLatin1String("57P02") || code == QLatin1String("57P03");
}

bool IsUniqueViolation(const QSqlDatabase& db, const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    if (IsPostgreSql(db))
        return code == QLatin1String("23505");
    // SQLITE_CONSTRAINT_PRIMARYKEY and SQLITE_CONSTRAINT_UNIQUE
    return code == QLatin1String("1555") || code == QLatin1String("2067");
}

bool IsBusy(const QSqlDatabase& db, const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    // 55P03 is lock_not_available and 57014 is query_canceled, the codes that lock_timeout and
    // statement_timeout produce.
    if (IsPostgreSql(db))
        return code == QLatin1String("55P03") || code == QLatin1String("57014");
    // SQLITE_BUSY and SQLITE_LOCKED with their extended codes
    bool numeric = false;
    // The low byte of an extended code is its primary code. Example: 261 & 255 = 5, which counts
    // as busy. A code that is not a number never counts.
    const int primary = code.toInt(&numeric) & 0xff;
    return numeric && (primary == 5 || primary == 6);
}

bool LockForTransaction(const QSqlDatabase& db, int key, const QString& item, QString* error, bool* busy)
{
    if (!IsPostgreSql(db))
        return true;
    QSqlQuery query(db);
    bool done = query.prepare(QStringLiteral("select pg_advisory_xact_lock(?, hashtext(?))"));
    query.addBindValue(key);
    // A null item is bound as an empty string, so hashtext receives text rather than NULL. Every
    // caller passing no item therefore shares one lock per key.
    query.addBindValue(item.isNull() ? QStringLiteral("") : item);
    done = done && query.exec();
    if (done)
        return true;
    // Separates a lock wait that timed out, which reports as busy, from any other failure, which
    // goes through Reason.
    const bool waitedInVain = IsBusy(db, query.lastError());
    if (busy)
        *busy = waitedInVain;
    if (error)
        *error = waitedInVain ? ServerBusyText(query.lastError()) : Reason(db, query.lastError());
    return false;
}

QString ServerBusyText(const QSqlError& error)
{
    return QCoreApplication::translate("SqlDialect",
                                       "The database server is busy: another desk held what this needs for "
                                       "longer than it may wait (%1).")
        .arg(error.text().trimmed());
}

} // namespace paramconfig
