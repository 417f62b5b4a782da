#pragma once

#include <QSqlDatabase>
#include <QString>

// Fills an empty operation log with `rows` sign-in rows chained as the
// program chains them (ChainSeq 1 to rows, anchored on no earlier rows), in
// one transaction: a long trail in a moment, for the chain's checks and
// benchmarks. False, with the reason, when a statement fails.
bool FillChainedLog(const QSqlDatabase& db, qint64 rows, QString* error);

// The same for the upload history: `rows` uploads chained as the program
// chains them, one a second from 2026-01-01 08:00, by operator 002, to
// loggers LOGGER0 to LOGGER99, from a profile whose path holds a comma; one
// in every hundred failed, its reason starting with '-' (a cell a spreadsheet
// would take for a formula). Each with a row key, none with an approval.
bool FillChainedUploads(const QSqlDatabase& db, qint64 rows, QString* error);

// Computes every Chain of a trail table again from its anchor, over the rows
// as they are now, as someone who may write the table could after changing
// rows: a rewrite that the chain alone no longer shows. False, with the
// reason, when a statement fails.
bool RechainTable(const QSqlDatabase& db, const QString& table, QString* error);
