/*
 * Writes chained trail rows straight into the tables, bypassing the program's own writers, and
 * computes each Chain the way the program does. Both Fill functions work in one transaction and
 * start from TrailAnchor with no earlier rows. Each binds the row's values, then encodes the row
 * with its ChainSeq through EncodeTrailRow and folds it into the previous Chain with
 * NextTrailChain, so every Chain depends on all rows before it. RechainTable reads the chained
 * rows back in ChainSeq order and rewrites every Chain from the anchor. On any failed statement, a
 * shared lambda stores the reason and rolls back.
 */
#include "ChainedLog.h"

#include "store/TrailChain.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace paramconfig;

bool FillChainedLog(const QSqlDatabase& db, qint64 rows, QString* error)
{
    // A copy of the handle, because transaction, commit and rollback need a non-const
    // QSqlDatabase; it is the same connection as db.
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
    // Anchored on zero rows before the chain, which holds only for an empty log.
    QString previous = TrailAnchor(TrailTables::Operations, 0);
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    for (qint64 seq = 1; seq <= rows; ++seq) {
        const QDateTime at = start.addSecs(seq);
        TrailValues row{{QStringLiteral("UserId"), QStringLiteral("002")},
                        {QStringLiteral("UserName"), QStringLiteral("Jane Operator")},
                        {QStringLiteral("OperTitle"), QStringLiteral("Login system")},
                        {QStringLiteral("OperType"), QStringLiteral("Login system")},
                        {QStringLiteral("OperMem"), QStringLiteral("remark %1").arg(seq)},
                        {QStringLiteral("OperTime"), at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}};
        // The bind order below relies on these time values following OperTime, filling the UtcTime
        // and ZoneOffset placeholders: six row values, the time values, ChainSeq and Chain make up
        // the ten placeholders.
        row << TrailTimeValues(at);
        for (const auto& value : std::as_const(row))
            insert.addBindValue(value.second);
        // ChainSeq is added after binding, because it is bound on its own below, yet it still has
        // to be part of the encoded row.
        row.append({QStringLiteral("ChainSeq"), seq});
        previous = NextTrailChain(previous, EncodeTrailRow(TrailTables::Operations, row));
        insert.addBindValue(seq);
        insert.addBindValue(previous);
        if (!insert.exec())
            return failed(insert.lastError().text());
    }
    // If commit fails, the right side runs: it records the reason, rolls back and returns false.
    return connection.commit() || failed(connection.lastError().text());
}

bool FillChainedUploads(const QSqlDatabase& db, qint64 rows, QString* error)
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
    const QStringList fields = TrailFields(TrailTables::Uploads).mid(1); // ChainSeq comes last here
    // With n fields the values become n copies of "?, " followed by "?, ?", so the last two
    // placeholders take ChainSeq and Chain.
    if (!insert.prepare(
            QStringLiteral("insert into UploadHistory (%1, ChainSeq, Chain) values (%2?, ?)")
                .arg(fields.join(QStringLiteral(", ")), QStringLiteral("?, ").repeated(fields.size()))))
        return failed(insert.lastError().text());
    QString previous = TrailAnchor(TrailTables::Uploads, 0);
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    for (qint64 seq = 1; seq <= rows; ++seq) {
        const QDateTime at = start.addSecs(seq);
        // Labels cycle by seq modulo 100 (seq 205 writes to LOGGER5), and seq 100, 200 and so on
        // are the failed uploads.
        const QString logger = QStringLiteral("LOGGER%1").arg(seq % 100);
        const bool ok = seq % 100 != 0;
        TrailValues row{
            {QStringLiteral("UploadTime"), at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
            {QStringLiteral("UserId"), QStringLiteral("002")},
            {QStringLiteral("UserName"), QStringLiteral("Jane Operator")},
            {QStringLiteral("TargetPath"), QStringLiteral("/media/jane/%1/SETTING.txt").arg(logger)},
            {QStringLiteral("DriveLabel"), logger},
            {QStringLiteral("FsId"), QStringLiteral("%1-ABCD").arg(seq % 10000, 4, 10, QLatin1Char('0'))},
            {QStringLiteral("ProfilePath"), QStringLiteral("/home/jane/profiles/cold chain, 2-8 C.txt")},
            {QStringLiteral("Ok"), ok ? 1 : 0},
            {QStringLiteral("Outcome"),
             ok ? QStringLiteral("configured") : QStringLiteral("-the drive was removed")},
            {QStringLiteral("Sha256"),
             QString::fromLatin1(QByteArray::number(seq).toHex().leftJustified(64, 'e'))},
            {QStringLiteral("RowKey"), QStringLiteral("row-%1").arg(seq)}};
        row << TrailTimeValues(at);
        // Binds in TrailFields order, not in the order the row lists its values; a field the row
        // lacks binds a null QVariant.
        for (const QString& field : fields) {
            QVariant value;
            for (const auto& [name, given] : std::as_const(row)) {
                if (name == field)
                    value = given;
            }
            insert.addBindValue(value);
        }
        row.append({QStringLiteral("ChainSeq"), seq});
        previous = NextTrailChain(previous, EncodeTrailRow(TrailTables::Uploads, row));
        insert.addBindValue(seq);
        insert.addBindValue(previous);
        if (!insert.exec())
            return failed(insert.lastError().text());
    }
    return connection.commit() || failed(connection.lastError().text());
}

// Rows with a null ChainSeq count as the rows before the chain and set the anchor; only rows with
// a ChainSeq are rechained, in ChainSeq order.
bool RechainTable(const QSqlDatabase& db, const QString& table, QString* error)
{
    QSqlDatabase connection = db;
    const auto failed = [&](const QSqlQuery& query) {
        *error = query.lastError().text();
        connection.rollback();
        return false;
    };
    if (!connection.transaction()) {
        *error = connection.lastError().text();
        return false;
    }
    QSqlQuery count(db);
    if (!count.exec(QStringLiteral("select count(*) from %1 where ChainSeq is null").arg(table)) ||
        !count.next())
        return failed(count);
    QString previous = TrailAnchor(table, count.value(0).toLongLong());
    // Column 0 of the select is read as the row's ChainSeq, so this relies on ChainSeq coming
    // first in TrailFields.
    const QStringList& fields = TrailFields(table);
    QSqlQuery read(db);
    if (!read.exec(QStringLiteral("select %1 from %2 where ChainSeq is not null order by ChainSeq")
                       .arg(fields.join(QStringLiteral(", ")), table)))
        return failed(read);
    // The new chains are collected first and written only after the read ends, so the table is not
    // updated while its select is still running.
    QList<QPair<qint64, QString>> chains;
    while (read.next()) {
        TrailValues row;
        for (int i = 0; i < fields.size(); ++i)
            row.append({fields[i], read.value(i)});
        previous = NextTrailChain(previous, EncodeTrailRow(table, row));
        chains.append({read.value(0).toLongLong(), previous});
    }
    // Releases the select before the updates run on the same connection.
    read.finish();
    QSqlQuery update(db);
    for (const auto& [seq, chain] : std::as_const(chains)) {
        if (!update.prepare(QStringLiteral("update %1 set Chain = ? where ChainSeq = ?").arg(table)))
            return failed(update);
        update.addBindValue(chain);
        update.addBindValue(seq);
        if (!update.exec())
            return failed(update);
    }
    return connection.commit() || failed(update);
}
