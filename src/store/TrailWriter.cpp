// Appending a row to a chain (TrailChain.h).
#include "TrailChain.h"

#include "store/DataModule.h"
#include "store/SqlDialect.h"
#include "store/Statement.h"
#include "store/TrailRows.h"
#include "store/TrailWitnessHook.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

namespace paramconfig {

using namespace TrailDetail;

namespace {

// The row a new one follows: the highest row in line (row 1, or one whose
// predecessor is there) whose next place is free. A row put in from outside
// far ahead (up to the largest number a ChainSeq holds) is not in line, so it
// neither takes the chain with it nor leaves it without a next place, which
// would make every later append of every desk fail: the chain goes on from
// the last row written in line, and the check reports the stray row. The
// unique index on ChainSeq finds each row's neighbours.
bool ReadAppendHead(const QSqlDatabase& db, const QString& table, TrailHead* head, QString* error)
{
    return HeadOf(db,
                  QStringLiteral(
                      "select t.ChainSeq, t.Chain from %1 t "
                      "where t.ChainSeq >= 1 and t.ChainSeq < 9223372036854775807 "
                      "and (t.ChainSeq = 1 or exists (select 1 from %1 p where p.ChainSeq = t.ChainSeq - 1)) "
                      "and not exists (select 1 from %1 n where n.ChainSeq = t.ChainSeq + 1) "
                      "order by t.ChainSeq desc limit 1")
                      .arg(table),
                  head, error);
}

// On the server the row is appended by the server's own function
// (store/sql/trail_append.sql), which computes its place and chain value
// from what it stores: a desk's role may not write the trail tables.
bool AppendOnServer(const QSqlDatabase& db, const QString& table, const TrailValues& values, QString* error)
{
    QJsonObject row;
    for (const auto& [name, value] : values)
        row.insert(name, IsStoredNull(value) ? QJsonValue(QJsonValue::Null)
                                             : QJsonValue(QString::fromUtf8(ValueBytes(value))));
    QSqlQuery query(db);
    return RunStatement(db, query, QStringLiteral("select paramconfig_api.append_trail(?, cast(? as jsonb))"),
                        {table, QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact))}, error);
}

} // namespace

bool BeginTrailWrite(const QSqlDatabase& db, QString* error)
{
    if (!ReopenIfLost(db, error))
        return false;
    if (IsPostgreSql(db)) {
        QSqlDatabase connection = db;
        if (connection.transaction())
            return true;
        const QString lost = ForgetLostConnection(db, connection.lastError());
        return Fail(error, lost.isEmpty() ? connection.lastError().text() : lost);
    }
    QSqlQuery query(db);
    return RunStatement(db, query, QStringLiteral("begin immediate"), {}, error);
}

bool AppendTrailRow(const QSqlDatabase& db, const QString& table, const TrailValues& values, QString* error)
{
    if (!IsTrailTable(table))
        return Fail(error, Tr("%1 is not a trail table.").arg(table));
    MarkTrailWritten(db);
    const QStringList& fields = TrailFields(table);
    QStringList columns;
    QVariantList bound;
    for (const auto& [name, value] : values) {
        if (!fields.contains(name) || name == QLatin1String("ChainSeq"))
            return Fail(error, Tr("The column %1 of %2 is not covered by its chain.").arg(name, table));
        columns << name;
        // A null text is stored as NULL, as the encoding counts it.
        bound << (IsStoredNull(value) ? QVariant(value.metaType()) : value);
    }
    if (IsPostgreSql(db))
        return AppendOnServer(db, table, values, error);
    TrailHead head;
    if (!LockForTransaction(db, AdvisoryLock::Trail, table, error) ||
        !ReadAppendHead(db, table, &head, error))
        return false;
    QString previous = head.chain;
    if (head.seq == 0) {
        // Anchored on the rows there were when the chain began.
        qint64 before = -1;
        if (!RowsBeforeChain(db, table, &before, error) ||
            (before < 0 && !CountUnchained(db, table, &before, error)))
            return false;
        previous = TrailAnchor(table, before);
    }
    const qint64 seq = head.seq + 1;
    columns << QStringLiteral("ChainSeq");
    bound << seq;
    QStringList marks;
    marks.fill(QStringLiteral("?"), columns.size());
    QSqlQuery query(db);
    if (!RunStatement(db, query,
                      QStringLiteral("insert into %1 (%2) values (%3)")
                          .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                      bound, error))
        return false;
    // What is hashed is what the file now holds, read back as the check
    // reads it: a text is stored as SQLite takes it (a leading U+FEFF taken
    // for a byte-order mark, half of a character's surrogate pair), which
    // need not be the bytes it was given as.
    QByteArray encoded;
    if (SqliteConnection(db)) {
        ChainBatch batch;
        const std::unique_ptr<ChainReader> reader = OpenChainReader(db, table, seq, seq, error);
        if (!reader || !reader->next(&batch, error))
            return false;
        if (batch.size() != 1)
            return Fail(error, Tr("The row just added to %1 cannot be read back.").arg(table));
        encoded = batch.encoding(0).toByteArray();
    } else {
        TrailValues row = values;
        row.append({QStringLiteral("ChainSeq"), seq});
        encoded = EncodeTrailRow(table, row);
    }
    QSqlQuery update(db);
    return RunStatement(db, update, QStringLiteral("update %1 set Chain = ? where ChainSeq = ?").arg(table),
                        {NextTrailChain(previous, encoded), seq}, error);
}

bool AppendTrailRowAlone(const QSqlDatabase& db, const QString& table, const TrailValues& values,
                         QString* error)
{
    const TrailWriteScope witnessed(db);
    if (!BeginTrailWrite(db, error))
        return false;
    QSqlDatabase connection = db;
    if (AppendTrailRow(db, table, values, error) && connection.commit())
        return true;
    if (error && error->isEmpty())
        *error = connection.lastError().text();
    connection.rollback();
    return false;
}

} // namespace paramconfig
