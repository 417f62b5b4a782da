/*
 * Runs statements through Qt's QSqlQuery and turns a failure into text a user can act on.
 * RunStatement first lets ReopenIfLost restore a lost connection. It then runs the SQL directly,
 * or prepares it and binds the values in order. Every failure goes through Fail, which calls
 * DescribeStatementFailure, and that checks for a lost connection before it looks at the driver's
 * text.
 */
#include "Statement.h"

#include "store/DataModule.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace paramconfig {

namespace {

bool Fail(QString* error, const QSqlDatabase& db, const QSqlQuery& query)
{
    if (error)
        *error = DescribeStatementFailure(db, query.lastError());
    return false;
}

} // namespace

QString DescribeStatementFailure(const QSqlDatabase& db, const QSqlError& error)
{
    // The lost-connection case is checked first, so it wins over whatever else the driver's text
    // would say.
    const QString lost = ForgetLostConnection(db, error);
    if (!lost.isEmpty())
        return lost;
    const QString noTable = QStringLiteral("no such table: ");
    const QString text = error.databaseText();
    if (text.startsWith(noTable))
        return QCoreApplication::translate("Statement", "the database has no table %1")
            .arg(text.mid(noTable.size()).trimmed());
    const QString said = error.text();
    return said.trimmed().isEmpty()
               ? QCoreApplication::translate("Statement", "the database is not connected")
               : said;
}

bool RunStatement(const QSqlDatabase& db, QSqlQuery& query, const QString& sql, const QVariantList& values,
                  QString* error)
{
    if (!ReopenIfLost(db, error))
        return false;
    // With no values the SQL is executed directly rather than prepared.
    if (values.isEmpty())
        return query.exec(sql) || Fail(error, db, query);
    if (!query.prepare(sql))
        return Fail(error, db, query);
    // Values are bound by position, in list order, so they must match the '?' placeholders from
    // left to right.
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec() || Fail(error, db, query);
}

} // namespace paramconfig
