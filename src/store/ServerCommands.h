#pragma once

// The commands that set up a site's PostgreSQL server (database mode
// "3"), run by its administrator from the command line: applying the
// migrations as the schema's owner, and moving an existing ParamConfig.db onto
// the server.

#include "base/Result.h"
#include "store/DataModule.h"

#include <QString>

namespace paramconfig {

// Brings the server database's tables up to date with the program's
// migrations (store/Schema.h), in one transaction under the schema's advisory
// lock. Run as the role that owns the schema; desks' roles need not be able
// to change tables.
Result ApplyServerMigrations(const ServerSettings& server);

// Copies the accounts (operators, the sign-in guard's rows and limits, the
// counters), the operation log and the upload history of a ParamConfig.db
// into the server database, after applying the migrations, in one
// transaction: all of it or nothing. A database that already holds
// operators is refused, so that nothing is copied twice or mixed. The
// SQLite file is only read. The upload history keeps its order; its row
// numbers are the server's.
Result CopyDatabaseToServer(const QString& sqliteFile, const ServerSettings& server);

// Gives a desk's role exactly what a desk needs, after applying the
// migrations, in one transaction, and may be run again at any time (each
// new version of the program: again): every right it or PUBLIC held on the
// tables and sequences is taken away, then it may read and change the
// accounts, the sign-in guard, the counters and the site settings, read and
// add approvals, read the trail tables and call the server's functions
// (schema paramconfig_api), which alone append to the trail. Run as the
// schema's owner. Refused for the owner itself and for a superuser, whose
// rights this would cut or could not limit.
Result GrantDeskRole(const ServerSettings& server, const QString& role);

} // namespace paramconfig
