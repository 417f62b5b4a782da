#include "TrailRows.h"

#include "store/DataModule.h"
#include "store/SqlDialect.h"
#include "store/Statement.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QSqlDriver>
#include <QSqlQuery>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <type_traits>

namespace paramconfig {

namespace TrailDetail {

QString Tr(const char* text)
{
    return QCoreApplication::translate("TrailChain", text);
}

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

void AppendLength(QByteArray& out, qsizetype length)
{
    std::array<char, 4> bytes{};
    qToBigEndian(static_cast<quint32>(length), bytes.data());
    out.append(bytes.data(), bytes.size());
}

bool IsStoredNull(const QVariant& value)
{
    return value.isNull() ||
           (value.metaType() == QMetaType::fromType<QString>() && value.toString().isNull());
}

QByteArray ValueBytes(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QByteArray::number(value.toLongLong());
    default:
        return value.toString().toUtf8();
    }
}

bool IsTrailTable(const QString& table)
{
    return table == TrailTables::Operations || table == TrailTables::Uploads;
}

// The rows a table held before its chain began, as recorded then (TrailStart);
// -1 where nothing was recorded (a database not brought up to date).
bool RowsBeforeChain(const QSqlDatabase& db, const QString& table, qint64* rows, QString* error)
{
    *rows = -1;
    QStringList present;
    if (!ExistingTables(db, {QStringLiteral("TrailStart")}, &present, error))
        return false;
    if (present.isEmpty())
        return true;
    QSqlQuery query(db);
    if (!RunStatement(db, query, QStringLiteral("select RowsBefore from TrailStart where TableName = ?"),
                      {table}, error))
        return false;
    if (query.next())
        *rows = query.value(0).toLongLong();
    return true;
}

bool CountUnchained(const QSqlDatabase& db, const QString& table, qint64* count, QString* error)
{
    QSqlQuery query(db);
    if (!RunStatement(db, query, QStringLiteral("select count(*) from %1 where ChainSeq is null").arg(table),
                      {}, error))
        return false;
    *count = query.next() ? query.value(0).toLongLong() : 0;
    return true;
}

// The row a select of (ChainSeq, Chain) names; no row leaves the head empty.
bool HeadOf(const QSqlDatabase& db, const QString& sql, TrailHead* head, QString* error)
{
    *head = TrailHead();
    QSqlQuery query(db);
    if (!RunStatement(db, query, sql, {}, error))
        return false;
    if (query.next())
        *head = {query.value(0).toLongLong(), query.value(1).toString()};
    return true;
}

// The chain's last row, as the check reads it.
bool ReadHead(const QSqlDatabase& db, const QString& table, TrailHead* head, QString* error)
{
    return HeadOf(db,
                  QStringLiteral("select ChainSeq, Chain from %1 where ChainSeq is not null "
                                 "order by ChainSeq desc limit 1")
                      .arg(table),
                  head, error);
}

} // namespace TrailDetail

namespace {

using namespace TrailDetail;

// The fixed start of each field's encoding: the name's length and the name.
QList<QByteArray> NameParts(const QStringList& fields)
{
    QList<QByteArray> parts;
    for (const QString& field : fields) {
        QByteArray part;
        AppendLength(part, field.toUtf8().size());
        part.append(field.toUtf8());
        parts << part;
    }
    return parts;
}

// SQLite hands each value over as the bytes the encoding hashes (a text as
// its UTF-8, a whole number in decimal), so a million rows are read without
// a QVariant or a QString made for each value.
class SqliteChainReader : public ChainReader
{
public:
    SqliteChainReader(sqlite3* connection, const QStringList& fields)
        : m_connection(connection), m_statement(nullptr, sqlite3_finalize), m_names(NameParts(fields))
    {
    }

    bool open(const QString& sql, qint64 first, qint64 last, QString* error)
    {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* prepared = nullptr;
        if (sqlite3_prepare_v2(m_connection, text.constData(), int(text.size()), &prepared, nullptr) !=
            SQLITE_OK)
            return Fail(error, QString::fromUtf8(sqlite3_errmsg(m_connection)));
        m_statement.reset(prepared);
        return (sqlite3_bind_int64(prepared, 1, first) == SQLITE_OK &&
                sqlite3_bind_int64(prepared, 2, last) == SQLITE_OK) ||
               Fail(error, QString::fromUtf8(sqlite3_errmsg(m_connection)));
    }

    bool next(ChainBatch* batch, QString* error) override
    {
        batch->clear();
        sqlite3_stmt* statement = m_statement.get();
        const int chainColumn = int(m_names.size());
        while (batch->size() < ChainBatch::kRows && !m_done) {
            const int step = sqlite3_step(statement);
            if (step == SQLITE_DONE) {
                m_done = true;
                break;
            }
            if (step != SQLITE_ROW)
                return Fail(error, QString::fromUtf8(sqlite3_errmsg(m_connection)));
            for (int i = 0; i < chainColumn; ++i) {
                // A NULL value has no text, nor has one there was no memory for.
                const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                if (bytes)
                    batch->putField(m_names[i], QByteArrayView(bytes, sqlite3_column_bytes(statement, i)));
                else if (sqlite3_column_type(statement, i) != SQLITE_NULL)
                    return Fail(error, QString::fromUtf8(sqlite3_errmsg(m_connection)));
            }
            const auto* chain = reinterpret_cast<const char*>(sqlite3_column_text(statement, chainColumn));
            batch->endRow(sqlite3_column_int64(statement, 0),
                          QByteArrayView(chain, sqlite3_column_bytes(statement, chainColumn)));
        }
        return true;
    }

private:
    sqlite3* m_connection;
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> m_statement;
    QList<QByteArray> m_names;
    bool m_done = false;
};

// libpq, loaded the first time a server's trail is read, not linked: the
// command line's other commands never touch a server, and linking it would
// load it and what it needs (Kerberos, LDAP, SASL, TLS) at every start. Qt's
// PostgreSQL driver has loaded it already whenever there is a server connection.
struct LibPq
{
    decltype(&PQsendQueryParams) sendQueryParams = nullptr;
    decltype(&PQerrorMessage) errorMessage = nullptr;
    decltype(&PQgetResult) getResult = nullptr;
    decltype(&PQclear) clear = nullptr;
    decltype(&PQresultStatus) resultStatus = nullptr;
    decltype(&PQresultErrorMessage) resultErrorMessage = nullptr;
    decltype(&PQntuples) tuples = nullptr;
    decltype(&PQgetisnull) getIsNull = nullptr;
    decltype(&PQgetvalue) getValue = nullptr;
    decltype(&PQgetlength) getLength = nullptr;
    bool ok = false;
};

const LibPq& Pq()
{
    static const LibPq pq = [] {
        LibPq found;
        QLibrary library(QStringLiteral("pq"), 5);
        if (!library.load())
            return found;
        const auto resolve = [&library](auto* function, const char* name) {
            *function = reinterpret_cast<std::remove_pointer_t<decltype(function)>>(library.resolve(name));
            return *function != nullptr;
        };
        found.ok = resolve(&found.sendQueryParams, "PQsendQueryParams") &&
                   resolve(&found.errorMessage, "PQerrorMessage") &&
                   resolve(&found.getResult, "PQgetResult") && resolve(&found.clear, "PQclear") &&
                   resolve(&found.resultStatus, "PQresultStatus") &&
                   resolve(&found.resultErrorMessage, "PQresultErrorMessage") &&
                   resolve(&found.tuples, "PQntuples") && resolve(&found.getIsNull, "PQgetisnull") &&
                   resolve(&found.getValue, "PQgetvalue") && resolve(&found.getLength, "PQgetlength");
        return found;
    }();
    return pq;
}

// The server's own connection behind Qt's, or null on any other database
// (and where libpq cannot be loaded, which the check then reports).
PGconn* PostgreSqlConnection(const QSqlDatabase& db)
{
    if (!Pq().ok)
        return nullptr;
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the type after its declaration or after the struct behind it.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

// PostgreSQL hands each value over as text in the connection's encoding,
// which Qt sets to UTF-8: a number in decimal, a text as its UTF-8, the bytes
// the encoding hashes. The rows come a page at a time, each page a select of
// its own of the next ChainBatch::kRows ChainSeq values: a long trail is
// never held whole, and a page costs one result, where libpq's single-row
// mode costs one for every row (most of the check's time). A page names its
// last ChainSeq, not only its first with a limit: a planner that has no
// statistics yet (a trail just copied to the server) would take the open
// range for a few rows and sort the whole rest of the table for every page.
// The next page is asked for as soon as one arrives, so the server reads it
// while this one is copied and hashed. No cursor, so no transaction is begun
// on a connection that is Qt's.
class PgChainReader : public ChainReader
{
public:
    PgChainReader(PGconn* connection, const QStringList& fields)
        : m_connection(connection), m_names(NameParts(fields))
    {
    }
    ~PgChainReader() override { drain(); }
    Q_DISABLE_COPY_MOVE(PgChainReader)

    // pageSql selects the rows from ChainSeq $1 to $2; nextSql the least
    // ChainSeq from $1 to $2.
    bool open(const QString& pageSql, const QString& nextSql, qint64 first, qint64 last, QString* error)
    {
        m_pageSql = pageSql.toUtf8();
        m_nextSql = nextSql.toUtf8();
        m_last = last;
        return first > last || ask(first, error);
    }

    bool next(ChainBatch* batch, QString* error) override
    {
        batch->clear();
        while (m_asked) {
            const std::unique_ptr<PGresult, decltype(&PQclear)> page(take(), Pq().clear);
            if (!page)
                return Fail(error, m_reason);
            const int rows = Pq().tuples(page.get());
            // Asked for at once, read by the server meanwhile. Past a page with
            // no row at all (rows removed), on from the next row there is.
            // (Counted so that a ChainSeq at the largest number does not overflow.)
            if (m_to < m_last) {
                qint64 from = m_to + 1;
                bool any = true;
                if (rows == 0 && !seek(&from, &any, error))
                    return false;
                if (any && !ask(from, error))
                    return false;
            }
            const int chainColumn = int(m_names.size());
            for (int row = 0; row < rows; ++row) {
                for (int i = 0; i < chainColumn; ++i) {
                    if (!Pq().getIsNull(page.get(), row, i))
                        batch->putField(m_names[i], QByteArrayView(Pq().getValue(page.get(), row, i),
                                                                   Pq().getLength(page.get(), row, i)));
                }
                batch->endRow(std::strtoll(Pq().getValue(page.get(), row, 0), nullptr, 10),
                              QByteArrayView(Pq().getValue(page.get(), row, chainColumn),
                                             Pq().getLength(page.get(), row, chainColumn)));
            }
            if (rows > 0)
                return true;
        }
        return true;
    }

private:
    // Sends the select of the page from ChainSeq `from` on.
    bool ask(qint64 from, QString* error)
    {
        m_to = m_last - from < qint64(ChainBatch::kRows) ? m_last : from + qint64(ChainBatch::kRows) - 1;
        m_asked = send(m_pageSql, from, m_to);
        return m_asked || Fail(error, QString::fromUtf8(Pq().errorMessage(m_connection)).trimmed());
    }

    bool send(const QByteArray& sql, qint64 from, qint64 to)
    {
        const QByteArray first = QByteArray::number(from);
        const QByteArray last = QByteArray::number(to);
        const std::array<const char*, 2> values = {first.constData(), last.constData()};
        return Pq().sendQueryParams(m_connection, sql.constData(), 2, nullptr, values.data(), nullptr,
                                    nullptr, 0) == 1;
    }

    // The result of the statement sent, the connection free again after it;
    // null, with m_reason, when it failed.
    PGresult* take()
    {
        PGresult* result = Pq().getResult(m_connection);
        // What follows a statement's result is no result.
        drain();
        if (result && Pq().resultStatus(result) == PGRES_TUPLES_OK)
            return result;
        m_reason =
            QString::fromUtf8(result ? Pq().resultErrorMessage(result) : Pq().errorMessage(m_connection))
                .trimmed();
        if (m_reason.isEmpty())
            m_reason = Tr("the database is not connected");
        Pq().clear(result);
        return nullptr;
    }

    // *from set to the least ChainSeq from there to the last; *any false when none is left.
    bool seek(qint64* from, bool* any, QString* error)
    {
        if (!send(m_nextSql, *from, m_last))
            return Fail(error, QString::fromUtf8(Pq().errorMessage(m_connection)).trimmed());
        m_asked = true;
        const std::unique_ptr<PGresult, decltype(&PQclear)> found(take(), Pq().clear);
        if (!found)
            return Fail(error, m_reason);
        *any = !Pq().getIsNull(found.get(), 0, 0);
        if (*any)
            *from = std::strtoll(Pq().getValue(found.get(), 0, 0), nullptr, 10);
        return true;
    }

    // Reads what is left of the statement sent, if any: a check that stops
    // early leaves the connection ready for Qt's next statement (a page is
    // short, so it is read rather than cancelled).
    void drain()
    {
        if (!m_asked)
            return;
        while (PGresult* rest = Pq().getResult(m_connection))
            Pq().clear(rest);
        m_asked = false;
    }

    PGconn* m_connection;
    QList<QByteArray> m_names;
    QByteArray m_pageSql;
    QByteArray m_nextSql;
    qint64 m_last = 0;
    qint64 m_to = 0; // the last ChainSeq of the page asked for
    bool m_asked = false;
    QString m_reason;
};

} // namespace

namespace TrailDetail {

std::unique_ptr<ChainReader> OpenChainReader(const QSqlDatabase& db, const QString& table, qint64 first,
                                             qint64 last, QString* error)
{
    const QStringList& fields = TrailFields(table);
    // A range lets the server's planner take the index.
    const QString sql =
        QStringLiteral("select %1, Chain from %2 where ChainSeq between %3 and %4 order by ChainSeq")
            .arg(fields.join(QStringLiteral(", ")), table);
    if (sqlite3* connection = SqliteConnection(db)) {
        auto reader = std::make_unique<SqliteChainReader>(connection, fields);
        if (!reader->open(sql.arg(QStringLiteral("?"), QStringLiteral("?")), first, last, error))
            return nullptr;
        return reader;
    }
    if (PGconn* connection = PostgreSqlConnection(db)) {
        auto reader = std::make_unique<PgChainReader>(connection, fields);
        const QString next =
            QStringLiteral("select min(ChainSeq) from %1 where ChainSeq between $1 and $2").arg(table);
        if (!reader->open(sql.arg(QStringLiteral("$1"), QStringLiteral("$2")), next, first, last, error))
            return nullptr;
        return reader;
    }
    Fail(error, Tr("the trail cannot be read through the database driver %1").arg(db.driverName()));
    return nullptr;
}

} // namespace TrailDetail

bool ReadTrailHead(const QSqlDatabase& db, const QString& table, TrailHead* head, QString* error)
{
    return TrailDetail::ReadHead(db, table, head, error);
}

} // namespace paramconfig
