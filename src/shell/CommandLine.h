#pragma once

#include "base/Result.h"

#include <QString>
#include <QStringList>

namespace paramconfig {

// The program's name and version on the application object. The name,
// "paramconfig", also names the per-user folders QStandardPaths gives; the
// title "Parameter configuration software" is the GUI's display name.
void SetApplicationIdentity();

// --help and --version; and the commands that set up a site's PostgreSQL
// server (--apply-migrations; --copy-database FILE; --grant-desk ROLE), each
// with --server-user NAME for the role they connect as. No other option changes
// what the program does.
// The answer comes in two steps, because the GUI must not be started to
// answer on a terminal without a display:
// - BeforeGui: answers --help and --version and refuses every option or
//   argument that neither the program nor Qt's GUI (-platform, -style ...)
//   takes, so that a mistyped option is reported where no display is;
// - AfterGui: refuses whatever the GUI did not take after all.
enum class CommandLineStep { BeforeGui, AfterGui };

// A command on the server of Config.ini, run by RunServerCommand.
enum class ServerCommand { None, ApplyMigrations, CopyDatabase, GrantDesk };

struct CommandLineAnswer
{
    bool exit = false; // the program ends with exitCode after printing
    int exitCode = 0;
    QString output; // for standard output
    QString error;  // for standard error
    ServerCommand command = ServerCommand::None;
    QString argument;   // CopyDatabase: the ParamConfig.db copied; GrantDesk: the desk's role
    QString serverUser; // the role connecting instead of Config.ini's PgUser
};

CommandLineAnswer ReadCommandLine(const QStringList& arguments, CommandLineStep step);

// Runs a server command on the PostgreSQL server Config.ini's [Server] keys
// name (in the application directory, which the caller has set up), as
// serverUser when one is given, whose password is then libpq's own
// (PGPASSWORD or ~/.pgpass), not the desks' one. paramconfig and
// paramconfig-cli both run their server commands through it.
Result RunServerCommand(ServerCommand command, const QString& argument, const QString& serverUser);

// Runs the answer's server command on the PostgreSQL server Config.ini's
// [Server] keys name (in the application directory, which the caller has set
// up), and fills in what it printed and the exit code. With a server user the
// password is libpq's own (PGPASSWORD or ~/.pgpass), not the desks' one.
void RunServerCommand(CommandLineAnswer* answer);

} // namespace paramconfig
