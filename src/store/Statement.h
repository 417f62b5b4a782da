#pragma once

// One way to run a statement of the store and to say why one failed, for
// every part of the core that talks to the database (accounts, approvals,
// the trail).

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

class QSqlError;
class QSqlQuery;

namespace paramconfig {

// Why a statement failed, in words a user can act on: a lost server
// connection is closed here (so that the next statement opens it again) and
// said as such; a table the database lacks is named; a closed connection,
// which fails without a message of its own, is said to be not connected;
// otherwise the driver's text.
QString DescribeStatementFailure(const QSqlDatabase& db, const QSqlError& error);

// Runs one statement with its values bound, on a server connection lost
// before opened again (DataModule.h, ReopenIfLost); false, with the reason,
// when it fails. A statement without values is run as it is, since the
// server prepares no SAVEPOINT or BEGIN.
bool RunStatement(const QSqlDatabase& db, QSqlQuery& query, const QString& sql, const QVariantList& values,
                  QString* error);

} // namespace paramconfig
