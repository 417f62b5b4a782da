#pragma once

// What paramconfig-cli was asked to do: the subcommand and its options, or the answer to --help,
// --version or a mistake, read from the command line without touching any file.

#include "shell/CommandLine.h"

#include <QString>
#include <QStringList>

namespace paramconfig {

// The exit statuses: the work was done; it was refused or failed (the
// message on standard error); the command line itself was wrong.
inline constexpr int kCliOk = 0;
inline constexpr int kCliFailed = 1;
inline constexpr int kCliUsage = 2;

enum class CliCommand { None, Check, Show, Text, Workbook, Upload, Watch, History, Trail, Server };

struct CliRequest
{
    CliCommand command = CliCommand::None;
    // When set, the program prints output and error and ends with exitCode
    // (help, version, a usage error); nothing else is done.
    bool answered = false;
    int exitCode = kCliOk;
    QString output;
    QString error;

    QStringList arguments;  // the subcommand's positional arguments
    bool json = false;      // show, watch
    QString at;             // text: the logger time's moment, as given
    QString outputFile;     // text, workbook: -o
    bool older = false;     // workbook: the temperature-only workbook
    bool anyFolder = false; // upload, watch: a folder that is not a logger
    QString operatorId;     // upload, watch, history
    bool passwordStdin = false;
    QString since; // history: yyyy-MM-dd
    QString csv;   // history: the export's file
    // server: migrate or copy (its ParamConfig.db the second argument), and
    // the role it connects as instead of Config.ini's PgUser.
    ServerCommand server = ServerCommand::None;
    QString serverUser;
    QStringList heads;     // trail verify: chain values printed before
    QStringList witnesses; // trail verify: witness journals of other desks
};

// The program's name on the command line, in its messages and its --help.
inline constexpr const char* kCliProgram = "paramconfig-cli";

// The subcommands' names, in the order --help lists them.
QStringList CliCommandNames();

// Reads the arguments (the program's name first). A subcommand comes first,
// then its options and arguments in any order; each subcommand answers
// --help. A mistake answers with every fault at once and status kCliUsage.
CliRequest ParseCliArguments(const QStringList& arguments);

} // namespace paramconfig
