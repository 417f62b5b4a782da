#pragma once

// The trail tables (LogOper, the operation log, and UploadHistory) are
// append-only and tamper-evident: every row written since the chain began
// carries ChainSeq, its place in the table's chain (1, 2, 3, ... with no
// gap), and Chain, the lower-case hex SHA-256 of the previous row's Chain
// followed by this row's fields in the encoding below. Anyone who edits,
// inserts or deletes a row outside the program breaks the chain from that
// row on; deleting the last rows is found by comparing with a head value
// (the last ChainSeq and Chain) printed earlier.
//
// Encoding of a row (the bytes hashed after the previous value's 64 ASCII
// hex digits): for every column of the table's field list, in that order,
// whose value is not NULL:
//   4-byte big-endian length, the column name in UTF-8,
//   4-byte big-endian length, the value in UTF-8.
// A NULL value is left out entirely, an empty text is written with length 0,
// so the two are told apart. Numbers are written in decimal ("1", "-3"),
// texts as stored. Because a column is named and a NULL one is left out, a
// column added to a table later is one more line in its field list: rows
// written before it hold NULL there and hash as they did.
//
// Anchor: the rows written before the chain began (before the database had
// these columns) have ChainSeq and Chain NULL. The first chained row's
// previous value is the SHA-256 (hex) of the UTF-8 text
//   "ParamConfig trail anchor\n" + table name + "\n" + number of such rows
// so removing or adding an unchained row is found at chained row 1. The
// number is recorded when the chain begins (table TrailStart), so rows
// without a chain value put in later, also while the chain is still empty,
// are found too.
//
// A row is appended and the last chain value read in one transaction that
// holds the write lock (SQLite: BEGIN IMMEDIATE; PostgreSQL: the trail's
// advisory lock), so two desks on one server never fork the chain; a unique
// index on ChainSeq refuses a fork should anything else try. On the server
// the server itself appends (store/sql/trail_append.sql, the same encoding):
// a desk's role may not write the trail tables, only call that function.

#include "base/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace paramconfig {

namespace TrailTables {
inline const QString Operations = QStringLiteral("LogOper");
inline const QString Uploads = QStringLiteral("UploadHistory");
} // namespace TrailTables

// The columns a row's chain value covers, in encoding order (ChainSeq first;
// Chain itself is not covered). Adding a column: one line here.
const QStringList& TrailFields(const QString& table);

// One column's value of a row to append, by column name.
using TrailValues = QList<QPair<QString, QVariant>>;

// The bytes of a row's fields as described above; values are looked up by
// the field list's names (a missing one counts as NULL).
QByteArray EncodeTrailRow(const QString& table, const TrailValues& values);
// The previous value of the first chained row of a table.
QString TrailAnchor(const QString& table, qint64 unchainedRows);
// The chain value of a row following `previous`.
QString NextTrailChain(const QString& previous, const QByteArray& encodedRow);

// The UTC time and zone offset columns every new trail row carries beside the
// table's local time text: UtcTime "yyyy-MM-ddTHH:mm:ssZ", ZoneOffset
// "+HH:MM" (the local time's offset from UTC).
TrailValues TrailTimeValues(const QDateTime& when);

// Appends one row, chained, inside the transaction the caller has begun with
// the write lock (BeginTrailWrite); on the server through its own function,
// which takes the trail's advisory lock. Every column given must be one of the table's trail fields, so
// that nothing is written the chain does not cover.
bool AppendTrailRow(const QSqlDatabase& db, const QString& table, const TrailValues& values, QString* error);
// The same in a transaction of its own (begun, appended, committed).
bool AppendTrailRowAlone(const QSqlDatabase& db, const QString& table, const TrailValues& values,
                         QString* error);
// Begins a transaction holding the write lock (SQLite: BEGIN IMMEDIATE).
bool BeginTrailWrite(const QSqlDatabase& db, QString* error);

// The last row of a chain: its ChainSeq and Chain (0 and empty: no row yet).
struct TrailHead
{
    qint64 seq = 0;
    QString chain;
};
// The head of a table's chain now, as the check reads it.
bool ReadTrailHead(const QSqlDatabase& db, const QString& table, TrailHead* head, QString* error);

// What checking one table's chain found.
struct ChainCheck
{
    enum class Finding {
        None,
        Altered,  // a row's chain value does not follow: the row was changed,
                  // or put in (row is where it starts)
        Inserted, // rows without a chain value were added or removed before
                  // the chain, or a ChainSeq is given twice
        Removed   // a gap in ChainSeq: the rows from `row` on are missing
    };
    QString table;
    Finding finding = Finding::None;
    qint64 row = 0; // the ChainSeq where the finding starts
    QString detail; // in words
    TrailHead head; // the last row found
    qint64 checked = 0;
};

// Both chains checked; ok when both follow and every head given is found.
struct TrailVerification : Result
{
    QList<ChainCheck> chains;
    // Heads given that no row holds: the rows up to them were removed from
    // the end (or altered).
    QStringList missingHeads;
};

// Checks both chains from their anchors, or with lastRows > 0 only the last
// lastRows rows of each (the start-up check). knownHeads are heads printed
// earlier (an export, a previous check), each its chain value alone, or
// "SEQ CHAIN", or "TABLE SEQ CHAIN" (blanks or colons between): each must
// still be held by the row at its place (with no place, by a row of the
// chain up to the head read). A row without a place, or outside the chain,
// that holds the value does not count: a trail rewritten from some row on,
// however well, loses the heads printed after that row.
TrailVerification VerifyTrail(const QSqlDatabase& db, const QStringList& knownHeads = {},
                              qint64 lastRows = 0);

// Findings met outside the chains (an altered witness journal line or signed
// head) counted as the check's own: the trail then does not verify, and they
// come first in its reason. A check that could not read the trail is left as
// it is.
void AddTrailFindings(TrailVerification* verified, const QStringList& findings);

} // namespace paramconfig
