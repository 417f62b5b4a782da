#pragma once

// What the trail's writer and its check share inside the store: the rows of a
// chain read a batch at a time, straight from each engine's client library
// (the bytes the encoding hashes, without a QVariant made for each value),
// and the few look-ups both make. Not for use outside store/.

#include "store/SqliteRows.h"
#include "store/TrailChain.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QtEndian>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace paramconfig {

namespace TrailDetail {

QString Tr(const char* text);
// Sets *error (when given) and returns false.
bool Fail(QString* error, const QString& text);

// A value as it is stored: NULL for a null variant and for a null text (which
// the drivers bind as NULL).
bool IsStoredNull(const QVariant& value);
// A value's bytes as the encoding writes them.
QByteArray ValueBytes(const QVariant& value);
// 4-byte big-endian length.
void AppendLength(QByteArray& out, qsizetype length);

bool IsTrailTable(const QString& table);

// The rows a table held before its chain began, as recorded then (TrailStart);
// -1 where nothing was recorded (a database not brought up to date).
bool RowsBeforeChain(const QSqlDatabase& db, const QString& table, qint64* rows, QString* error);
// The rows without a chain value.
bool CountUnchained(const QSqlDatabase& db, const QString& table, qint64* count, QString* error);
// The row a select of (ChainSeq, Chain) names; no row leaves the head empty.
bool HeadOf(const QSqlDatabase& db, const QString& sql, TrailHead* head, QString* error);
// The chain's last row, as the check reads it.
bool ReadHead(const QSqlDatabase& db, const QString& table, TrailHead* head, QString* error);

// A run of chained rows as read, in ChainSeq order: each one's ChainSeq, the
// encoding of its fields and its stored chain value, the bytes one after
// another in two buffers that keep their memory from run to run (plain
// vectors: appending to them is a copy and nothing else).
struct ChainBatch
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

// Reads a chain's rows from a ChainSeq on, a batch at a time.
class ChainReader
{
public:
    virtual ~ChainReader() = default;
    // Fills the batch with the next rows; an empty one at the end. False
    // when the rows could not be read.
    virtual bool next(ChainBatch* batch, QString* error) = 0;
};

// A reader of the table's chained rows from ChainSeq first to last, in
// order, on either engine; null, with the reason, when they cannot be read
// (only the two engines the store runs on have their client library at hand).
std::unique_ptr<ChainReader> OpenChainReader(const QSqlDatabase& db, const QString& table, qint64 first,
                                             qint64 last, QString* error);

} // namespace TrailDetail

} // namespace paramconfig
