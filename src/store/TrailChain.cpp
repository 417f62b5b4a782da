#include "TrailChain.h"

#include "store/DataModule.h"
#include "store/SqlDialect.h"
#include "store/Statement.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QtEndian>

#include <libpq-fe.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <array>
#include <cstdlib>
#include <future>
#include <memory>
#include <system_error>
#include <type_traits>
#include <vector>

namespace {

const QString kAnchorText = QStringLiteral("ParamConfig trail anchor\n%1\n%2");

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

// A value as it is stored: NULL for a null variant and for a null text (which
// the drivers bind as NULL).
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

void AppendField(QByteArray& out, const QByteArray& name, QByteArrayView value)
{
    AppendLength(out, name.size());
    out.append(name);
    AppendLength(out, value.size());
    out.append(value);
}

void AppendField(QByteArray& out, const QByteArray& name, const QVariant& value)
{
    AppendField(out, name, QByteArrayView(ValueBytes(value)));
}

// SHA-256 of the previous chain value and a row's encoding, as 64 lower-case
// hex digits. OpenSSL's digest uses the processor's SHA instructions where
// there are some, several times faster than a portable one: the whole trail
// is checked in one go.
class TChainHasher
{
public:
    // The digest is looked up once: OpenSSL takes locks for each lookup.
    TChainHasher()
        : m_digest(EVP_MD_fetch(nullptr, "SHA256", nullptr), EVP_MD_free),
          m_context(EVP_MD_CTX_new(), EVP_MD_CTX_free)
    {
    }

    // False only when the library fails (out of memory).
    bool next(QByteArrayView previous, QByteArrayView encoded, std::array<char, 64>* hex)
    {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (!m_digest || !m_context || EVP_DigestInit_ex(m_context.get(), m_digest.get(), nullptr) != 1 ||
            EVP_DigestUpdate(m_context.get(), previous.data(), size_t(previous.size())) != 1 ||
            EVP_DigestUpdate(m_context.get(), encoded.data(), size_t(encoded.size())) != 1 ||
            EVP_DigestFinal_ex(m_context.get(), digest.data(), &length) != 1 || length != 32)
            return false;
        static constexpr char kDigits[] = "0123456789abcdef";
        for (unsigned int i = 0; i < length; ++i) {
            (*hex)[2 * i] = kDigits[digest[i] >> 4];
            (*hex)[2 * i + 1] = kDigits[digest[i] & 0xf];
        }
        return true;
    }

private:
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> m_digest;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_context;
};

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
bool HeadOf(const QSqlDatabase& db, const QString& sql, TTrailHead* head, QString* error)
{
    *head = TTrailHead();
    QSqlQuery query(db);
    if (!RunStatement(db, query, sql, {}, error))
        return false;
    if (query.next())
        *head = {query.value(0).toLongLong(), query.value(1).toString()};
    return true;
}

// The chain's last row, as the check reads it.
bool ReadHead(const QSqlDatabase& db, const QString& table, TTrailHead* head, QString* error)
{
    return HeadOf(db,
                  QStringLiteral("select ChainSeq, Chain from %1 where ChainSeq is not null "
                                 "order by ChainSeq desc limit 1")
                      .arg(table),
                  head, error);
}

// The row a new one follows: the highest row in line (row 1, or one whose
// predecessor is there) whose next place is free. A row put in from outside
// far ahead (up to the largest number a ChainSeq holds) is not in line, so it
// neither takes the chain with it nor leaves it without a next place, which
// would make every later append of every desk fail: the chain goes on from
// the last row written in line, and the check reports the stray row. The
// unique index on ChainSeq finds each row's neighbours.
bool ReadAppendHead(const QSqlDatabase& db, const QString& table, TTrailHead* head, QString* error)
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
bool AppendOnServer(const QSqlDatabase& db, const QString& table, const TTrailValues& values, QString* error)
{
    QJsonObject row;
    for (const auto& [name, value] : values)
        row.insert(name, IsStoredNull(value) ? QJsonValue(QJsonValue::Null)
                                             : QJsonValue(QString::fromUtf8(ValueBytes(value))));
    QSqlQuery query(db);
    return RunStatement(db, query, QStringLiteral("select paramconfig_api.append_trail(?, cast(? as jsonb))"),
                        {table, QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact))}, error);
}

bool IsTrailTable(const QString& table)
{
    return table == TrailTables::Operations || table == TrailTables::Uploads;
}

// A run of chained rows as read, in ChainSeq order: each one's ChainSeq, the
// encoding of its fields and its stored chain value, the bytes one after
// another in two buffers that keep their memory from run to run (plain
// vectors: appending to them is a copy and nothing else).
struct TChainBatch
{
    static constexpr std::size_t kRows = 4096;

    std::vector<qint64> seqs;
    std::vector<char> encodings;
    std::vector<std::size_t> encodingEnds;
    std::vector<char> chains;
    std::vector<std::size_t> chainEnds;

    std::size_t size() const { return seqs.size(); }
    void clear()
    {
        seqs.clear();
        encodings.clear();
        encodingEnds.clear();
        chains.clear();
        chainEnds.clear();
    }
    void put(QByteArrayView bytes) { encodings.insert(encodings.end(), bytes.begin(), bytes.end()); }
    // One field of the encoding: its name's part (4-byte length and name,
    // NamePart) and the value with its length.
    void putField(QByteArrayView namePart, QByteArrayView value)
    {
        put(namePart);
        std::array<char, 4> length{};
        qToBigEndian(static_cast<quint32>(value.size()), length.data());
        put(QByteArrayView(length.data(), qsizetype(length.size())));
        put(value);
    }
    void endRow(qint64 seq, QByteArrayView chain)
    {
        seqs.push_back(seq);
        encodingEnds.push_back(encodings.size());
        chains.insert(chains.end(), chain.begin(), chain.end());
        chainEnds.push_back(chains.size());
    }
    QByteArrayView encoding(std::size_t i) const { return slice(encodings, encodingEnds, i); }
    QByteArrayView chain(std::size_t i) const { return slice(chains, chainEnds, i); }

private:
    static QByteArrayView slice(const std::vector<char>& bytes, const std::vector<std::size_t>& ends,
                                std::size_t i)
    {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return QByteArrayView(bytes.data() + begin, qsizetype(ends[i] - begin));
    }
};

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

// Reads a chain's rows from a ChainSeq on, a batch at a time.
class TChainReader
{
public:
    virtual ~TChainReader() = default;
    // Fills the batch with the next rows; an empty one at the end. False
    // when the rows could not be read.
    virtual bool next(TChainBatch* batch, QString* error) = 0;
};

// The embedded database's own connection behind Qt's, or null on a server.
sqlite3* SqliteConnection(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// SQLite hands each value over as the bytes the encoding hashes (a text as
// its UTF-8, a whole number in decimal), so a million rows are read without
// a QVariant or a QString made for each value.
class TSqliteChainReader : public TChainReader
{
public:
    TSqliteChainReader(sqlite3* connection, const QStringList& fields)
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

    bool next(TChainBatch* batch, QString* error) override
    {
        batch->clear();
        sqlite3_stmt* statement = m_statement.get();
        const int chainColumn = int(m_names.size());
        while (batch->size() < TChainBatch::kRows && !m_done) {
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
struct TPq
{
    decltype(&PQsendQueryParams) sendQueryParams = nullptr;
    decltype(&PQerrorMessage) errorMessage = nullptr;
    decltype(&PQsetSingleRowMode) setSingleRowMode = nullptr;
    decltype(&PQgetResult) getResult = nullptr;
    decltype(&PQclear) clear = nullptr;
    decltype(&PQresultStatus) resultStatus = nullptr;
    decltype(&PQresultErrorMessage) resultErrorMessage = nullptr;
    decltype(&PQgetisnull) getIsNull = nullptr;
    decltype(&PQgetvalue) getValue = nullptr;
    decltype(&PQgetlength) getLength = nullptr;
    decltype(&PQgetCancel) getCancel = nullptr;
    decltype(&PQcancel) cancel = nullptr;
    decltype(&PQfreeCancel) freeCancel = nullptr;
    bool ok = false;
};

const TPq& Pq()
{
    static const TPq pq = [] {
        TPq found;
        QLibrary library(QStringLiteral("pq"), 5);
        if (!library.load())
            return found;
        const auto resolve = [&library](auto* function, const char* name) {
            *function = reinterpret_cast<std::remove_pointer_t<decltype(function)>>(library.resolve(name));
            return *function != nullptr;
        };
        found.ok = resolve(&found.sendQueryParams, "PQsendQueryParams") &&
                   resolve(&found.errorMessage, "PQerrorMessage") &&
                   resolve(&found.setSingleRowMode, "PQsetSingleRowMode") &&
                   resolve(&found.getResult, "PQgetResult") && resolve(&found.clear, "PQclear") &&
                   resolve(&found.resultStatus, "PQresultStatus") &&
                   resolve(&found.resultErrorMessage, "PQresultErrorMessage") &&
                   resolve(&found.getIsNull, "PQgetisnull") && resolve(&found.getValue, "PQgetvalue") &&
                   resolve(&found.getLength, "PQgetlength") && resolve(&found.getCancel, "PQgetCancel") &&
                   resolve(&found.cancel, "PQcancel") && resolve(&found.freeCancel, "PQfreeCancel");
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
// the encoding hashes. Rows come one at a time (libpq's single-row mode), so
// a long trail is never held whole. A check that stops early cancels the rest.
class TPgChainReader : public TChainReader
{
public:
    TPgChainReader(PGconn* connection, const QStringList& fields)
        : m_connection(connection), m_names(NameParts(fields))
    {
    }
    ~TPgChainReader() override { finish(); }
    Q_DISABLE_COPY_MOVE(TPgChainReader)

    // sql takes the first and last ChainSeq as $1 and $2.
    bool open(const QString& sql, qint64 first, qint64 last, QString* error)
    {
        const QByteArray text = sql.toUtf8();
        const QByteArray from = QByteArray::number(first);
        const QByteArray to = QByteArray::number(last);
        const std::array<const char*, 2> values = {from.constData(), to.constData()};
        if (Pq().sendQueryParams(m_connection, text.constData(), 2, nullptr, values.data(), nullptr, nullptr,
                                 0) != 1)
            return Fail(error, QString::fromUtf8(Pq().errorMessage(m_connection)));
        m_busy = true;
        return Pq().setSingleRowMode(m_connection) == 1 ||
               Fail(error, Tr("the rows could not be read one by one"));
    }

    bool next(TChainBatch* batch, QString* error) override
    {
        batch->clear();
        const int chainColumn = int(m_names.size());
        while (batch->size() < TChainBatch::kRows && m_busy) {
            const std::unique_ptr<PGresult, decltype(&PQclear)> row(Pq().getResult(m_connection), Pq().clear);
            if (!row) {
                m_busy = false;
                break;
            }
            const ExecStatusType status = Pq().resultStatus(row.get());
            if (status == PGRES_TUPLES_OK) // the end; the next result is none
                continue;
            if (status != PGRES_SINGLE_TUPLE) {
                const QString reason = QString::fromUtf8(Pq().resultErrorMessage(row.get())).trimmed();
                finish();
                return Fail(error, reason.isEmpty() ? Tr("the database is not connected") : reason);
            }
            for (int i = 0; i < chainColumn; ++i) {
                if (!Pq().getIsNull(row.get(), 0, i))
                    batch->putField(m_names[i], QByteArrayView(Pq().getValue(row.get(), 0, i),
                                                               Pq().getLength(row.get(), 0, i)));
            }
            batch->endRow(std::strtoll(Pq().getValue(row.get(), 0, 0), nullptr, 10),
                          QByteArrayView(Pq().getValue(row.get(), 0, chainColumn),
                                         Pq().getLength(row.get(), 0, chainColumn)));
        }
        return true;
    }

private:
    // Leaves the connection ready for Qt's next statement.
    void finish()
    {
        if (!m_busy)
            return;
        if (PGcancel* cancel = Pq().getCancel(m_connection)) {
            std::array<char, 256> ignored{};
            Pq().cancel(cancel, ignored.data(), int(ignored.size()));
            Pq().freeCancel(cancel);
        }
        while (PGresult* rest = Pq().getResult(m_connection))
            Pq().clear(rest);
        m_busy = false;
    }

    PGconn* m_connection;
    QList<QByteArray> m_names;
    bool m_busy = false;
};

// A head printed earlier and given to the check: its chain value and, where
// given, its table and place.
struct TKnownHead
{
    QString text; // as given
    QString table;
    qint64 seq = 0;
    QByteArray chain;
};

// "CHAIN", "SEQ CHAIN" or "TABLE SEQ CHAIN", the parts separated by blanks or
// colons (as the command line and the report print heads).
TKnownHead ParseKnownHead(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s:]+"));
    const QStringList parts = text.trimmed().split(separators, Qt::SkipEmptyParts);
    TKnownHead head;
    head.text = text.trimmed();
    head.chain = parts.value(parts.size() - 1).toLower().toLatin1();
    if (parts.size() >= 2)
        head.seq = parts.value(parts.size() - 2).toLongLong();
    if (parts.size() >= 3)
        head.table = parts.value(parts.size() - 3);
    return head;
}

// Follows a chain batch by batch from the value before its first row and
// notes the first finding.
class TChainFollower
{
public:
    TChainFollower(TChainCheck* check, qint64 start, const QString& previous)
        : m_check(check), m_expected(start), m_previous(previous.toLatin1())
    {
    }

    // False when the chain stops following (the finding is noted) or the
    // hash could not be computed (failed() says so).
    bool take(const TChainBatch& batch)
    {
        using Finding = TChainCheck::Finding;
        std::array<char, 64> hex{};
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const qint64 seq = batch.seqs[i];
            if (seq < m_expected) {
                m_check->finding = Finding::Inserted;
                m_check->row = seq;
                m_check->detail = Tr("Row %1 is there twice: a row was put in.").arg(seq);
                return false;
            }
            if (seq > m_expected) {
                m_check->finding = Finding::Removed;
                m_check->row = m_expected;
                m_check->detail = seq - 1 == m_expected
                                      ? Tr("Row %1 is missing.").arg(m_expected)
                                      : Tr("Rows %1 to %2 are missing.").arg(m_expected).arg(seq - 1);
                return false;
            }
            m_failed = !m_hasher.next(m_previous, batch.encoding(i), &hex);
            if (m_failed)
                return false;
            if (QByteArrayView(hex.data(), qsizetype(hex.size())) != batch.chain(i)) {
                noteNotFollowing(seq);
                return false;
            }
            m_previous.resize(qsizetype(hex.size()));
            std::copy(hex.begin(), hex.end(), m_previous.begin());
            ++m_check->checked;
            ++m_expected;
        }
        return true;
    }

    bool failed() const { return m_failed; }

private:
    void noteNotFollowing(qint64 seq)
    {
        m_check->row = seq;
        if (seq == 1) {
            m_check->finding = TChainCheck::Finding::Inserted;
            m_check->detail = Tr("Row 1 does not follow from the rows before the chain: rows without a chain "
                                 "value were added or removed, or row 1 was altered.");
        } else {
            m_check->finding = TChainCheck::Finding::Altered;
            m_check->detail =
                Tr("Row %1 was altered or put in: its chain value does not follow from the row before it.")
                    .arg(seq);
        }
    }

    TChainCheck* m_check;
    qint64 m_expected;
    QByteArray m_previous;
    TChainHasher m_hasher;
    bool m_failed = false;
};

// Reads the next batch while the one before is hashed on a second thread:
// reading and hashing take about as long as each other, so the whole trail
// is checked in about the time of one of them.
bool FollowChain(TChainReader& reader, TChainFollower& follower, QString* error)
{
    std::array<TChainBatch, 2> batches;
    if (!reader.next(&batches[0], error))
        return false;
    for (std::size_t current = 0; batches[current].size() > 0; current = 1 - current) {
        const auto take = [&follower, &batch = batches[current]] { return follower.take(batch); };
        std::future<bool> hashing;
        try {
            hashing = std::async(std::launch::async, take);
        } catch (const std::system_error&) {
            // No thread to be had: hashed after the read, on this one.
            hashing = std::async(std::launch::deferred, take);
        }
        QString readError;
        const bool read = reader.next(&batches[1 - current], &readError);
        if (!hashing.get())
            return !follower.failed() || Fail(error, Tr("the chain values could not be computed"));
        if (!read)
            return Fail(error, readError);
    }
    return true;
}

// Checks one chain; false only when it could not be read.
bool CheckChain(const QSqlDatabase& db, const QString& table, qint64 lastRows, TChainCheck* check,
                QString* error)
{
    using Finding = TChainCheck::Finding;
    check->table = table;
    if (!ReadHead(db, table, &check->head, error))
        return false;
    // The chain starts at row 1: a row placed before it would be passed over.
    {
        QSqlQuery before(db);
        if (!RunStatement(db, before,
                          QStringLiteral("select min(ChainSeq) from %1 where ChainSeq < 1").arg(table), {},
                          error))
            return false;
        if (before.next() && !before.value(0).isNull()) {
            check->finding = Finding::Inserted;
            check->row = before.value(0).toLongLong();
            check->detail = Tr("Row %1 lies before the chain's start: a row was put in.").arg(check->row);
            return true;
        }
    }
    // The rows before the chain are as many as when it began.
    qint64 recorded = -1;
    qint64 unchained = 0;
    if (!RowsBeforeChain(db, table, &recorded, error) || !CountUnchained(db, table, &unchained, error))
        return false;
    if (recorded >= 0 && unchained != recorded) {
        check->finding = Finding::Inserted;
        check->row = 1;
        check->detail = Tr("Rows without a chain value: %1 now, %2 when the chain began: rows were put in or "
                           "removed before the chain.")
                            .arg(unchained)
                            .arg(recorded);
        return true;
    }
    const qint64 start = lastRows > 0 && check->head.seq > lastRows ? check->head.seq - lastRows + 1 : 1;
    QString previous;
    if (start == 1) {
        previous = TrailAnchor(table, unchained);
    } else {
        // The row before the ones checked is taken as it is.
        QSqlQuery query(db);
        if (!RunStatement(db, query, QStringLiteral("select Chain from %1 where ChainSeq = ?").arg(table),
                          {start - 1}, error))
            return false;
        if (!query.next()) {
            check->finding = Finding::Removed;
            check->row = start - 1;
            check->detail = Tr("Row %1 is missing.").arg(start - 1);
            return true;
        }
        previous = query.value(0).toString();
    }

    const QStringList& fields = TrailFields(table);
    // Up to the head read above: rows appended meanwhile wait for the next
    // check. A range also lets the server's planner take the index.
    const QString sql =
        QStringLiteral("select %1, Chain from %2 where ChainSeq between %3 and %4 order by ChainSeq")
            .arg(fields.join(QStringLiteral(", ")), table);
    TChainFollower follower(check, start, previous);
    if (sqlite3* connection = SqliteConnection(db)) {
        TSqliteChainReader reader(connection, fields);
        return reader.open(sql.arg(QStringLiteral("?"), QStringLiteral("?")), start, check->head.seq,
                           error) &&
               FollowChain(reader, follower, error);
    }
    if (PGconn* connection = PostgreSqlConnection(db)) {
        TPgChainReader reader(connection, fields);
        return reader.open(sql.arg(QStringLiteral("$1"), QStringLiteral("$2")), start, check->head.seq,
                           error) &&
               FollowChain(reader, follower, error);
    }
    // Only the two engines the store runs on have their client library at hand.
    return Fail(error, Tr("the trail cannot be read through the database driver %1").arg(db.driverName()));
}

// Whether a head given is still where it was: the row at its place holds
// its value (with no place, a row in the chain, between row 1 and the head
// the check read, holds it). A row without a place, or one outside the
// chain, that holds an old head value does not count. *finding says what
// the place holds instead; empty when the head holds.
bool CheckKnownHead(const QSqlDatabase& db, const QList<TChainCheck>& chains, const TKnownHead& head,
                    QString* finding, QString* error)
{
    finding->clear();
    bool held = false;
    bool other = false;
    for (const TChainCheck& chain : chains) {
        if (!head.table.isEmpty() && head.table.compare(chain.table, Qt::CaseInsensitive) != 0)
            continue;
        QSqlQuery query(db);
        const bool read =
            head.seq > 0
                ? RunStatement(db, query,
                               QStringLiteral("select Chain from %1 where ChainSeq = ?").arg(chain.table),
                               {head.seq}, error)
                : RunStatement(
                      db, query,
                      QStringLiteral("select Chain from %1 where Chain = ? and ChainSeq between 1 and ?")
                          .arg(chain.table),
                      {QString::fromLatin1(head.chain), chain.head.seq}, error);
        if (!read)
            return false;
        while (query.next()) {
            if (query.value(0).toString().toLower().toLatin1() == head.chain)
                held = true;
            else
                other = true;
        }
    }
    if (held)
        return true;
    if (head.seq <= 0)
        *finding =
            Tr("No row of the chain holds the head value %1: rows at the end of the trail were removed, "
               "or the trail was rewritten.")
                .arg(head.text);
    else if (other)
        *finding =
            Tr("Row %1 holds another chain value than the head %2: the trail was rewritten from that row "
               "or before it.")
                .arg(head.seq)
                .arg(head.text);
    else
        *finding = Tr("No row %1 is left where the head %2 was: rows at the end of the trail were removed.")
                       .arg(head.seq)
                       .arg(head.text);
    return true;
}

} // namespace

const QStringList& TrailFields(const QString& table)
{
    static const QStringList operations = {
        QStringLiteral("ChainSeq"),  QStringLiteral("UserId"),   QStringLiteral("UserName"),
        QStringLiteral("OperTitle"), QStringLiteral("OperType"), QStringLiteral("OperMem"),
        QStringLiteral("OperTime"),  QStringLiteral("UtcTime"),  QStringLiteral("ZoneOffset"),
        QStringLiteral("SubjectId"),
    };
    static const QStringList uploads = {
        QStringLiteral("ChainSeq"),    QStringLiteral("UploadTime"), QStringLiteral("UtcTime"),
        QStringLiteral("ZoneOffset"),  QStringLiteral("UserId"),     QStringLiteral("UserName"),
        QStringLiteral("TargetPath"),  QStringLiteral("DriveLabel"), QStringLiteral("FsId"),
        QStringLiteral("ProfilePath"), QStringLiteral("Ok"),         QStringLiteral("Outcome"),
        QStringLiteral("Sha256"),      QStringLiteral("RowKey"),     QStringLiteral("ApprovalId"),
    };
    static const QStringList none;
    if (table == TrailTables::Operations)
        return operations;
    if (table == TrailTables::Uploads)
        return uploads;
    return none;
}

QByteArray EncodeTrailRow(const QString& table, const TTrailValues& values)
{
    QByteArray out;
    for (const QString& field : TrailFields(table)) {
        for (const auto& [name, value] : values) {
            if (name == field && !IsStoredNull(value)) {
                AppendField(out, field.toUtf8(), value);
                break;
            }
        }
    }
    return out;
}

QString TrailAnchor(const QString& table, qint64 unchainedRows)
{
    return QString::fromLatin1(QCryptographicHash::hash(kAnchorText.arg(table).arg(unchainedRows).toUtf8(),
                                                        QCryptographicHash::Sha256)
                                   .toHex());
}

QString NextTrailChain(const QString& previous, const QByteArray& encodedRow)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(previous.toLatin1());
    hash.addData(encodedRow);
    return QString::fromLatin1(hash.result().toHex());
}

TTrailValues TrailTimeValues(const QDateTime& when)
{
    const QDateTime at = when.isValid() ? when : QDateTime::currentDateTime();
    const int offset = at.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    const QString zone = QStringLiteral("%1%2:%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return {{QStringLiteral("UtcTime"), at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))},
            {QStringLiteral("ZoneOffset"), zone}};
}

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

bool AppendTrailRow(const QSqlDatabase& db, const QString& table, const TTrailValues& values, QString* error)
{
    if (!IsTrailTable(table))
        return Fail(error, Tr("%1 is not a trail table.").arg(table));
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
    TTrailHead head;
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
    if (sqlite3* connection = SqliteConnection(db)) {
        TSqliteChainReader reader(connection, TrailFields(table));
        TChainBatch batch;
        if (!reader.open(QStringLiteral("select %1, Chain from %2 where ChainSeq between ? and ?")
                             .arg(TrailFields(table).join(QStringLiteral(", ")), table),
                         seq, seq, error) ||
            !reader.next(&batch, error))
            return false;
        if (batch.size() != 1)
            return Fail(error, Tr("The row just added to %1 cannot be read back.").arg(table));
        encoded = batch.encoding(0).toByteArray();
    } else {
        TTrailValues row = values;
        row.append({QStringLiteral("ChainSeq"), seq});
        encoded = EncodeTrailRow(table, row);
    }
    QSqlQuery update(db);
    return RunStatement(db, update, QStringLiteral("update %1 set Chain = ? where ChainSeq = ?").arg(table),
                        {NextTrailChain(previous, encoded), seq}, error);
}

bool AppendTrailRowAlone(const QSqlDatabase& db, const QString& table, const TTrailValues& values,
                         QString* error)
{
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

TTrailVerification VerifyTrail(const QSqlDatabase& db, const QStringList& knownHeads, qint64 lastRows)
{
    TTrailVerification result;
    if (!ReopenIfLost(db, &result.reason)) {
        result.ok = false;
        result.message = Tr("The trail could not be read.");
        return result;
    }
    for (const QString& table : {TrailTables::Operations, TrailTables::Uploads}) {
        TChainCheck check;
        if (!CheckChain(db, table, lastRows, &check, &result.reason)) {
            result.ok = false;
            result.message = Tr("The trail could not be read.");
            return result;
        }
        if (check.finding != TChainCheck::Finding::None)
            result.ok = false;
        result.chains << check;
    }
    QStringList findings;
    for (const TChainCheck& check : std::as_const(result.chains)) {
        if (check.finding != TChainCheck::Finding::None)
            findings << QStringLiteral("%1: %2").arg(check.table, check.detail);
    }
    for (const QString& text : knownHeads) {
        QString found;
        if (!CheckKnownHead(db, result.chains, ParseKnownHead(text), &found, &result.reason)) {
            result.ok = false;
            result.message = Tr("The trail could not be read.");
            return result;
        }
        if (found.isEmpty())
            continue;
        result.ok = false;
        result.missingHeads << text.trimmed();
        findings << found;
    }
    result.message = result.ok ? Tr("The trail verified.") : Tr("The trail does not verify.");
    result.reason = findings.join(QLatin1Char('\n'));
    return result;
}
