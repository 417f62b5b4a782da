#pragma once

// What differs between the two engines the store runs on, SQLite (the file
// beside the program) and PostgreSQL (a site's server, mode "3"): the few
// expressions and look-ups that cannot be written once for both, and how a
// statement that failed because the server went away is told apart.

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

class QSqlError;

namespace paramconfig {

bool IsPostgreSql(const QSqlDatabase& db);

// Which of the named tables the database holds, named as asked (the server
// keeps unquoted names in lower case).
bool ExistingTables(const QSqlDatabase& db, const QStringList& names, QStringList* present, QString* error);

// The columns of a table, named as the statements name it (the server's
// driver finds an unquoted name only in the lower case the server keeps).
QSqlRecord TableColumns(const QSqlDatabase& db, const QString& table);

// An expression for the number a text column holds, for max(): SQLite's cast
// (leading digits, 0 for none); on PostgreSQL, where a cast of another text
// fails the statement, the digits-only values and NULL for the rest.
QString NumberOfTextColumn(const QSqlDatabase& db, const QString& column);

// Whether a statement failed because the connection to the server is lost
// (the server stopped, the network went away): no answer came, or one of the
// connection or shutdown errors.
bool IsConnectionLoss(const QSqlDatabase& db, const QSqlError& error);

// Whether a statement failed because another row holds the same key.
bool IsUniqueViolation(const QSqlDatabase& db, const QSqlError& error);

// Whether a statement gave up waiting for another desk or program: on the
// server a lock not had within lock_timeout, or a statement stopped by
// statement_timeout; on SQLite a database still locked after the busy timeout.
bool IsBusy(const QSqlDatabase& db, const QSqlError& error);

// Takes the transaction-long advisory lock of a key on PostgreSQL (released at
// commit or rollback), so that what the lock guards runs for one desk at a
// time; on SQLite the transaction's own write lock does that, and nothing is
// run. key names what is guarded; item, when not empty, one row of it. When
// the lock is not had within the connection's timeout, *busy (if given) is
// set and the reason says the server is busy.
bool LockForTransaction(const QSqlDatabase& db, int key, const QString& item, QString* error,
                        bool* busy = nullptr);

// What a statement that waited its whole time for another desk's lock says.
QString ServerBusyText(const QSqlError& error);

// The keys of the program's advisory locks.
namespace AdvisoryLock {
inline constexpr int Schema = 0x50430001;
inline constexpr int Guard = 0x50430002;
inline constexpr int OperatorIds = 0x50430003;
// Appending to a trail table's chain (item: the table).
inline constexpr int Trail = 0x50430004;
} // namespace AdvisoryLock

} // namespace paramconfig
