#include "ChainedLog.h"

#include "store/TrailChain.h"

#include <QSqlError>
#include <QSqlQuery>

bool FillChainedLog(const QSqlDatabase& db, qint64 rows, QString* error)
{
    QSqlDatabase connection = db;
    QSqlQuery insert(db);
    const auto failed = [&](const QString& reason) {
        *error = reason;
        connection.rollback();
        return false;
    };
    if (!connection.transaction()) {
        *error = connection.lastError().text();
        return false;
    }
    if (!insert.prepare(QStringLiteral("insert into LogOper (UserId, UserName, OperTitle, OperType, OperMem, "
                                       "OperTime, UtcTime, ZoneOffset, ChainSeq, Chain) "
                                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        return failed(insert.lastError().text());
    QString previous = TrailAnchor(TrailTables::Operations, 0);
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    for (qint64 seq = 1; seq <= rows; ++seq) {
        const QDateTime at = start.addSecs(seq);
        TTrailValues row{{QStringLiteral("UserId"), QStringLiteral("002")},
                         {QStringLiteral("UserName"), QStringLiteral("Jane Operator")},
                         {QStringLiteral("OperTitle"), QStringLiteral("Login system")},
                         {QStringLiteral("OperType"), QStringLiteral("Login system")},
                         {QStringLiteral("OperMem"), QStringLiteral("remark %1").arg(seq)},
                         {QStringLiteral("OperTime"), at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}};
        row << TrailTimeValues(at);
        for (const auto& value : std::as_const(row))
            insert.addBindValue(value.second);
        row.append({QStringLiteral("ChainSeq"), seq});
        previous = NextTrailChain(previous, EncodeTrailRow(TrailTables::Operations, row));
        insert.addBindValue(seq);
        insert.addBindValue(previous);
        if (!insert.exec())
            return failed(insert.lastError().text());
    }
    return connection.commit() || failed(connection.lastError().text());
}
