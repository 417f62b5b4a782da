/*
 * Turns the command line into a CliRequest or into a finished answer. ParseCliArguments looks at
 * the first argument, which may be help, version, or the name of an entry in the static command
 * table. For a named entry, ParseCommand builds its own QCommandLineParser: options come from the
 * entry's addOptions callback, plus the shared operator options when the entry needs an operator.
 * ParseCommand gathers every usage mistake into one list and returns an answered request with
 * kCliUsage and all messages in the error text. Help and version come back answered with kCliOk. A
 * request that is not answered carries the command, its positionals and its option values.
 */
#include "CliArguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <functional>

namespace paramconfig {

namespace {

// Translates in the "Cli" context, the same context each QT_TRANSLATE_NOOP in this file marks its
// text with, so the marked source text is found at run time.
QString Tr(const char* text)
{
    return QCoreApplication::translate("Cli", text);
}

// kCliProgram is a Latin-1 C string; usage errors, help and the version line all name the program
// through this.
QString Program()
{
    return QString::fromLatin1(kCliProgram);
}

// What an operator's subcommand takes to sign in.
enum class Needs { Nothing, Operator };

// A positional argument as shown in help and in the synopsis; the name is printed as written, and
// the description is translated through Tr when printed.
struct Positional
{
    const char* name;
    const char* description;
};

// One subcommand: its name, what it does, its arguments (the last one may
// repeat) and its own options.
struct CommandEntry
{
    CliCommand command;
    const char* name;
    const char* summary;
    QList<Positional> positional;
    // When true, extra positionals beyond the listed ones are accepted and the synopsis ends with
    // "..."; in this table only check sets it.
    bool repeatLast;
    // Needs::Operator makes ParseCommand add --operator and --password-stdin and insist on a
    // non-empty --operator.
    Needs needs;
    // May be null, as for check; it registers the command's options before parsing.
    std::function<void(QCommandLineParser&)> addOptions;
    // Called only after a successful parse, to copy option values into the request.
    std::function<void(const QCommandLineParser&, CliRequest&)> readOptions;
};

// The same --json flag for show and watch, each with its own help text.
QCommandLineOption JsonOption(const char* description)
{
    return QCommandLineOption(QStringLiteral("json"), Tr(description));
}

// --operator and --password-stdin, for the commands that act for an operator.
void AddOperatorOptions(QCommandLineParser& parser);

// Built once on first call as a function-local static; its order is the order of ProgramHelp's
// command list and of CliCommandNames.
const QList<CommandEntry>& Commands()
{
    static const QList<CommandEntry> commands = {
        {CliCommand::Check,
         "check",
         QT_TRANSLATE_NOOP("Cli", "Read each profile and run the settings check."),
         {{"PROFILE", QT_TRANSLATE_NOOP("Cli", "A profile (settings text) to check; several may follow.")}},
         true,
         Needs::Nothing,
         nullptr,
         nullptr},
        {CliCommand::Show,
         "show",
         QT_TRANSLATE_NOOP("Cli", "Print a profile's configuration, or the SETTING.txt a logger holds."),
         {{"PROFILE|DEVICE", QT_TRANSLATE_NOOP("Cli", "A profile, or the folder of a logger's drive.")}},
         false,
         Needs::Nothing,
         [](QCommandLineParser& p) {
             p.addOption(JsonOption(QT_TRANSLATE_NOOP("Cli", "Print JSON with stable keys.")));
         },
         [](const QCommandLineParser& p, CliRequest& r) { r.json = p.isSet(QStringLiteral("json")); }},
        {CliCommand::Text,
         "text",
         QT_TRANSLATE_NOOP("Cli", "Print the settings text an upload of the profile would write."),
         {{"PROFILE", QT_TRANSLATE_NOOP("Cli", "The profile.")}},
         false,
         Needs::Nothing,
         [](QCommandLineParser& p) {
             p.addOption(QCommandLineOption(
                 QStringLiteral("at"),
                 Tr(QT_TRANSLATE_NOOP("Cli",
                                      "The moment of the logger's time line (ISO 8601, local time unless "
                                      "it names its zone); default now.")),
                 QStringLiteral("TIME")));
             p.addOption(QCommandLineOption(
                 {QStringLiteral("o"), QStringLiteral("output")},
                 Tr(QT_TRANSLATE_NOOP("Cli",
                                      "Write the text to FILE (atomically) instead of standard output.")),
                 QStringLiteral("FILE")));
         },
         [](const QCommandLineParser& p, CliRequest& r) {
             // Kept as typed; ParseCommand checks that a non-empty --at parses as an ISO
             // date-time.
             r.at = p.value(QStringLiteral("at"));
             // Reading "o" returns the value whichever of -o and --output was given.
             r.outputFile = p.value(QStringLiteral("o"));
         }},
        {CliCommand::Workbook,
         "workbook",
         QT_TRANSLATE_NOOP("Cli", "Write the profile's workbook, filled in from the template."),
         {{"PROFILE", QT_TRANSLATE_NOOP("Cli", "The profile.")}},
         false,
         Needs::Nothing,
         [](QCommandLineParser& p) {
             p.addOption(QCommandLineOption({QStringLiteral("o"), QStringLiteral("output")},
                                            Tr(QT_TRANSLATE_NOOP("Cli", "The workbook to write (required).")),
                                            QStringLiteral("FILE.xlsx")));
             p.addOption(QCommandLineOption(
                 QStringLiteral("older"),
                 Tr(QT_TRANSLATE_NOOP("Cli", "The temperature-only workbook of the older editor."))));
         },
         [](const QCommandLineParser& p, CliRequest& r) {
             r.outputFile = p.value(QStringLiteral("o"));
             r.older = p.isSet(QStringLiteral("older"));
         }},
        {CliCommand::Upload,
         "upload",
         QT_TRANSLATE_NOOP("Cli", "Write the profile onto a logger as SETTING.txt and read it back."),
         {{"PROFILE", QT_TRANSLATE_NOOP("Cli", "The profile.")},
          {"DEVICE", QT_TRANSLATE_NOOP("Cli", "The root folder of the logger's drive.")}},
         false,
         Needs::Operator,
         [](QCommandLineParser& p) {
             p.addOption(QCommandLineOption(
                 QStringLiteral("any-folder"),
                 Tr(QT_TRANSLATE_NOOP("Cli", "Allow a folder that is not a logger's drive."))));
         },
         [](const QCommandLineParser& p, CliRequest& r) {
             r.anyFolder = p.isSet(QStringLiteral("any-folder"));
         }},
        {CliCommand::Watch,
         "watch",
         QT_TRANSLATE_NOOP("Cli", "Upload the profile onto each logger as it is plugged in, until Ctrl+C."),
         {{"PROFILE", QT_TRANSLATE_NOOP("Cli", "The profile.")}},
         false,
         Needs::Operator,
         [](QCommandLineParser& p) {
             p.addOption(JsonOption(QT_TRANSLATE_NOOP("Cli", "Print one JSON object a line.")));
         },
         [](const QCommandLineParser& p, CliRequest& r) { r.json = p.isSet(QStringLiteral("json")); }},
        {CliCommand::History,
         "history",
         QT_TRANSLATE_NOOP("Cli", "Print the latest uploads, or export the whole upload history as CSV."),
         {},
         false,
         Needs::Operator,
         [](QCommandLineParser& p) {
             p.addOption(QCommandLineOption(
                 QStringLiteral("since"),
                 Tr(QT_TRANSLATE_NOOP("Cli", "Only the uploads on or after DATE (yyyy-MM-dd).")),
                 QStringLiteral("DATE")));
             p.addOption(QCommandLineOption(
                 QStringLiteral("csv"),
                 Tr(QT_TRANSLATE_NOOP("Cli", "Export the whole history as CSV to FILE, as the window does.")),
                 QStringLiteral("FILE")));
         },
         [](const QCommandLineParser& p, CliRequest& r) {
             // Both kept as typed; ParseCommand validates --since as an ISO date, and --csv is not
             // checked here.
             r.since = p.value(QStringLiteral("since"));
             r.csv = p.value(QStringLiteral("csv"));
         }},
        {CliCommand::Server,
         "server",
         QT_TRANSLATE_NOOP("Cli", "Migrate the PostgreSQL server's tables, copy a database onto it, or give "
                                  "a desk's role its rights."),
         {{"migrate|copy|grant-desk",
           QT_TRANSLATE_NOOP("Cli", "migrate brings the server's tables up to date (run as the schema's "
                                    "owner); copy moves the accounts, the log and the upload history of FILE "
                                    "into the server's empty database, in one transaction; grant-desk gives "
                                    "ROLE exactly what a desk needs and nothing else (again at any time).")},
          {"[FILE|ROLE]", QT_TRANSLATE_NOOP("Cli", "copy: the ParamConfig.db to copy; grant-desk: the desk's "
                                                   "role.")}},
         false,
         Needs::Nothing,
         [](QCommandLineParser& p) {
             p.addOption(QCommandLineOption(
                 QStringLiteral("server-user"),
                 Tr(QT_TRANSLATE_NOOP("Cli", "The role to connect as instead of Config.ini's PgUser; its "
                                             "password comes from PGPASSWORD or ~/.pgpass.")),
                 QStringLiteral("NAME")));
         },
         [](const QCommandLineParser& p, CliRequest& r) {
             // Whitespace around the role name is dropped, so " admin " becomes "admin".
             r.serverUser = p.value(QStringLiteral("server-user")).trimmed();
         }},
        {CliCommand::Trail,
         "trail",
         QT_TRANSLATE_NOOP("Cli", "Verify the chain of the operation log and the upload history."),
         {{"verify|witness|desks|register",
           QT_TRANSLATE_NOOP("Cli",
                             "verify checks every row of both chains and prints their heads; witness "
                             "signs the heads of both chains with this desk's key and keeps them in its "
                             "witness journal, which every later verify holds the trail to; desks lists "
                             "the desks' registered keys; register registers this desk's key (an "
                             "administrator, with --operator).")}},
         false,
         Needs::Nothing,
         [](QCommandLineParser& p) {
             p.addOption(QCommandLineOption(
                 QStringLiteral("head"),
                 Tr(QT_TRANSLATE_NOOP("Cli", "A head printed before (by this command or an export): its "
                                             "value, or its place and value as SEQ:VALUE or TABLE:SEQ:VALUE. "
                                             "The check must reach it along the chain, or rows at the end "
                                             "were removed or the trail was rewritten. May be given more "
                                             "than once.")),
                 QStringLiteral("VALUE")));
             p.addOption(QCommandLineOption(
                 QStringLiteral("witness"),
                 Tr(QT_TRANSLATE_NOOP("Cli", "Another desk's witness journal: the trail must hold the latest "
                                             "head it signed of each chain. This desk's own is always read. "
                                             "May be given more than once.")),
                 QStringLiteral("FILE")));
             // trail is Needs::Nothing, so it registers the operator options itself and reads them
             // in its readOptions; --operator stays optional except for register.
             AddOperatorOptions(p);
         },
         [](const QCommandLineParser& p, CliRequest& r) {
             r.heads = p.values(QStringLiteral("head"));
             r.witnesses = p.values(QStringLiteral("witness"));
             // Trimmed as on the operator-command path, so an ID of only spaces counts as none.
             r.operatorId = p.value(QStringLiteral("operator")).trimmed();
             r.passwordStdin = p.isSet(QStringLiteral("password-stdin"));
         }},
    };
    return commands;
}

// Marks the request answered and fills in its exit code and texts; every other field keeps
// CliRequest's default.
CliRequest Answer(int exitCode, const QString& output, const QString& error = QString())
{
    CliRequest request;
    request.answered = true;
    request.exitCode = exitCode;
    request.output = output;
    request.error = error;
    return request;
}

// Every mistake at once, then where help is.
CliRequest UsageError(const QStringList& reasons, const QString& helpCommand)
{
    // Each reason becomes its own line led by the program name, as in "<program>: workbook needs
    // -o FILE.xlsx."; the last line points at helpCommand, which is the bare program or the
    // program plus the subcommand.
    QString error;
    for (const QString& reason : reasons)
        error += QStringLiteral("%1: %2\n").arg(Program(), reason);
    error += Tr(QT_TRANSLATE_NOOP("Cli", "Try '%1 --help'.\n")).arg(helpCommand);
    return Answer(kCliUsage, QString(), error);
}

// Each table entry's name is padded to nine characters, so "history" gets two spaces and every
// summary starts at the same column; the longest name, workbook, has eight letters.
QString ProgramHelp()
{
    QString help = Tr(QT_TRANSLATE_NOOP("Cli", "Usage: %1 COMMAND [OPTIONS] [ARGUMENTS]\n"
                                               "Parameter configuration software on the command line: "
                                               "checks profiles and prepares USB data loggers.\n\n"
                                               "Commands:\n"))
                       .arg(Program());
    for (const CommandEntry& entry : Commands())
        help += QStringLiteral("  %1 %2\n")
                    .arg(QString::fromLatin1(entry.name).leftJustified(9), Tr(entry.summary));
    help +=
        Tr(QT_TRANSLATE_NOOP("Cli", "\nOptions:\n"
                                    "  -h, --help     Print this help, or a command's with COMMAND --help.\n"
                                    "  -v, --version  Print the version.\n\n"
                                    "Exit status: 0 done, 1 refused or failed, 2 wrong command line.\n"));
    return help;
}

// A command's arguments, each named whole in a column as wide as the
// longest name, its description broken into lines of at most 79 characters.
// (Qt's help puts them in the options' column and breaks a longer name in
// two.)
QString ArgumentsHelp(const QList<Positional>& positional)
{
    // An empty list adds nothing, so history's help has no Arguments section.
    if (positional.isEmpty())
        return {};
    qsizetype width = 0;
    for (const Positional& p : positional)
        width = std::max(width, qsizetype(qstrlen(p.name)));
    // Names start after two spaces and get two more after the widest one. Example: trail's
    // "verify|witness|desks|register" is 29 characters, giving a column of 33 and room of 46.
    const qsizetype column = 2 + width + 2;
    // At least 20 characters of room are kept even when a very long name would leave less, so such
    // lines run past column 79.
    const qsizetype room = std::max<qsizetype>(20, 79 - column);
    QString text = QLatin1Char('\n') + Tr(QT_TRANSLATE_NOOP("Cli", "Arguments:")) + QLatin1Char('\n');
    for (const Positional& p : positional) {
        QString line = QStringLiteral("  ") + QString::fromLatin1(p.name).leftJustified(width + 2);
        qsizetype used = 0;
        for (const QString& word : Tr(p.description).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Wraps before a word that would overflow, but never before the first word of a line,
            // so a single word longer than room stays on one overlong line.
            if (used > 0 && used + 1 + word.size() > room) {
                text += line + QLatin1Char('\n');
                // Continuation lines are indented to the description column.
                line = QString(column, QLatin1Char(' '));
                used = 0;
            }
            if (used > 0) {
                line += QLatin1Char(' ');
                ++used;
            }
            line += word;
            used += word.size();
        }
        text += line + QLatin1Char('\n');
    }
    return text;
}

// Shared by every Needs::Operator entry through ParseCommand and by trail through its own
// addOptions; it only registers the options, and each caller reads them back.
void AddOperatorOptions(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(
        QStringLiteral("operator"),
        Tr(QT_TRANSLATE_NOOP("Cli", "The operator ID to sign in with (required); the password is read from "
                                    "the terminal without echo.")),
        QStringLiteral("ID")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("password-stdin"),
        Tr(QT_TRANSLATE_NOOP("Cli", "Read the password from the first line of standard input."))));
}

// server's first argument: what to do on the server.
void ReadServerAction(CliRequest& request, QStringList* reasons)
{
    // Called only when arguments is non-empty, so constFirst has an element. On an unknown action,
    // request.server keeps its default and only the reason is added.
    const QString action = request.arguments.constFirst();
    if (action == QLatin1String("migrate"))
        request.server = ServerCommand::ApplyMigrations;
    else if (action == QLatin1String("copy"))
        request.server = ServerCommand::CopyDatabase;
    else if (action == QLatin1String("grant-desk"))
        request.server = ServerCommand::GrantDesk;
    else
        *reasons << Tr(QT_TRANSLATE_NOOP("Cli", "server: '%1' is none of migrate, copy and grant-desk."))
                        .arg(action);
}

// Expects the subcommand's name at index 0, where QCommandLineParser expects a program name;
// positionals start after it.
CliRequest ParseCommand(const CommandEntry& entry, const QStringList& arguments)
{
    const QString name = QString::fromLatin1(entry.name);
    QCommandLineParser parser;
    // ParseAsOptions lets options follow positionals, as in "upload PROFILE DEVICE --operator ID".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.setApplicationDescription(Tr(entry.summary));
    // Not Qt's help option, which offers --help-all for Qt's own options that
    // this program does not take.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  Tr(QT_TRANSLATE_NOOP("Cli", "Print this help.")));
    parser.addOption(help);
    // Only options registered here are known, so an option meant for another command (--json given
    // to upload) makes parse fail with Qt's unknown-option text.
    if (entry.addOptions)
        entry.addOptions(parser);
    if (entry.needs == Needs::Operator)
        AddOperatorOptions(parser);
    // The synopsis, such as " PROFILE DEVICE" for upload or " PROFILE..." for check, serves both
    // the help's usage line and the missing-argument reason.
    QString synopsis;
    for (const Positional& p : entry.positional)
        synopsis += QLatin1Char(' ') + QString::fromLatin1(p.name);
    if (entry.repeatLast)
        synopsis += QStringLiteral("...");

    // The parser's help names the program; a subcommand's names both.
    QStringList withProgram = arguments;
    withProgram[0] = Program() + QLatin1Char(' ') + name;
    // A parse failure is not returned at once: help is checked first, and the error text then
    // joins the other reasons.
    const bool parsed = parser.parse(withProgram);
    // --help answers even alongside a parse error or missing arguments, because it is looked at
    // before any reason is gathered.
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        // Qt's first line names no arguments; ours names them, with "..." for a repeated one.
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
        // Replaces everything before the first newline, giving for example "Usage: <program>
        // upload [options] PROFILE DEVICE".
        text.replace(0, lineEnd,
                     Tr(QT_TRANSLATE_NOOP("Cli", "Usage: %1 %2 [options]%3")).arg(Program(), name, synopsis));
        return Answer(kCliOk, text + ArgumentsHelp(entry.positional));
    }

    QStringList reasons;
    if (!parsed)
        reasons << parser.errorText();
    CliRequest request;
    request.command = entry.command;
    // Positionals exclude the subcommand's name, which the parser took as the program.
    request.arguments = parser.positionalArguments();
    // server's FILE is copy's alone, its ROLE grant-desk's.
    const bool server = entry.command == CliCommand::Server;
    const bool serverCopy = server && request.arguments.value(0) == QLatin1String("copy");
    const bool serverGrant = server && request.arguments.value(0) == QLatin1String("grant-desk");
    // server wants one argument unless its action is copy or grant-desk, which want two. Example:
    // "server migrate" wants 1, while "server copy" wants 2, the size of its positional list.
    const qsizetype wanted = server && !serverCopy && !serverGrant ? 1 : entry.positional.size();
    // With no arguments the action is not read; the count check below then reports "server needs
    // migrate|copy|grant-desk [FILE|ROLE]."
    if (server && !request.arguments.isEmpty())
        ReadServerAction(request, &reasons);
    // Too few and too many are exclusive. Extra arguments are listed from the expected count on,
    // so "show a b" reports "Unexpected argument: b".
    if (request.arguments.size() < wanted)
        reasons << (serverCopy    ? Tr(QT_TRANSLATE_NOOP("Cli", "server copy needs FILE."))
                    : serverGrant ? Tr(QT_TRANSLATE_NOOP("Cli", "server grant-desk needs ROLE."))
                                  : Tr(QT_TRANSLATE_NOOP("Cli", "%1 needs%2.")).arg(name, synopsis));
    else if (request.arguments.size() > wanted && !entry.repeatLast)
        reasons << Tr(QT_TRANSLATE_NOOP("Cli", "Unexpected argument: %1"))
                       .arg(request.arguments.mid(wanted).join(QLatin1Char(' ')));
    // Option values are read only after a successful parse; after a failed parse, Qt's error text
    // is the only reason about options.
    if (parsed && entry.readOptions)
        entry.readOptions(parser, request);
    // An empty or blank --operator is a usage error before any sign-in; --password-stdin only
    // chooses where the password is read from.
    if (parsed && entry.needs == Needs::Operator) {
        request.operatorId = parser.value(QStringLiteral("operator")).trimmed();
        request.passwordStdin = parser.isSet(QStringLiteral("password-stdin"));
        if (request.operatorId.isEmpty())
            reasons << Tr(QT_TRANSLATE_NOOP("Cli", "%1 acts for an operator: --operator ID is required."))
                           .arg(name);
    }
    // Qt's parser has no required options, so workbook's -o is enforced here.
    if (parsed && entry.command == CliCommand::Workbook && request.outputFile.isEmpty())
        reasons << Tr(QT_TRANSLATE_NOOP("Cli", "workbook needs -o FILE.xlsx."));
    // An empty --at is not checked, leaving the time to whatever runs the command; a given value
    // must parse as an ISO date-time.
    if (parsed && entry.command == CliCommand::Text && !request.at.isEmpty() &&
        !QDateTime::fromString(request.at, Qt::ISODate).isValid())
        reasons << Tr(QT_TRANSLATE_NOOP("Cli", "--at: '%1' is not a time such as 2026-12-13T08:30:00."))
                       .arg(request.at);
    // Only a given --since is checked; "2026-13-01", for example, is refused because month 13 does
    // not exist.
    if (parsed && entry.command == CliCommand::History && !request.since.isEmpty() &&
        !QDate::fromString(request.since, Qt::ISODate).isValid())
        reasons << Tr(QT_TRANSLATE_NOOP("Cli", "--since: '%1' is not a date such as 2026-12-13."))
                       .arg(request.since);
    // An unknown trail action is a usage error. No action at all never reaches this check, since
    // trail's one positional is already counted above.
    if (parsed && entry.command == CliCommand::Trail && !request.arguments.isEmpty() &&
        !QStringList{QStringLiteral("verify"), QStringLiteral("witness"), QStringLiteral("desks"),
                     QStringLiteral("register")}
             .contains(request.arguments.constFirst()))
        reasons << Tr(
            QT_TRANSLATE_NOOP("Cli", "trail knows four actions: verify, witness, desks and register."));
    // register is the only trail action that demands --operator.
    if (parsed && entry.command == CliCommand::Trail &&
        request.arguments.value(0) == QLatin1String("register") && request.operatorId.isEmpty())
        reasons << Tr(QT_TRANSLATE_NOOP("Cli", "trail register acts for an administrator: --operator ID is "
                                               "required."));
    // All gathered reasons, such as a missing argument together with a bad --since, come back in
    // one answer.
    if (!reasons.isEmpty())
        return UsageError(reasons, QStringLiteral("%1 %2").arg(Program(), name));
    return request;
}

} // namespace

// In the order of the command table.
QStringList CliCommandNames()
{
    QStringList names;
    for (const CommandEntry& entry : Commands())
        names << QString::fromLatin1(entry.name);
    return names;
}

CliRequest ParseCliArguments(const QStringList& arguments)
{
    // value(1) yields an empty string rather than failing when arguments has fewer than two
    // entries.
    const QString first = arguments.value(1);
    if (arguments.size() < 2)
        return UsageError({Tr(QT_TRANSLATE_NOOP("Cli", "No command given."))}, Program());
    // Help and version are taken only in first place; after a command name, -h goes to that
    // command's parser.
    if (first == QLatin1String("-h") || first == QLatin1String("--help") || first == QLatin1String("help"))
        return Answer(kCliOk, ProgramHelp());
    if (first == QLatin1String("-v") || first == QLatin1String("--version"))
        return Answer(kCliOk,
                      QStringLiteral("%1 %2\n").arg(Program(), QCoreApplication::applicationVersion()));
    for (const CommandEntry& entry : Commands()) {
        if (first == QLatin1String(entry.name)) {
            // Dropping argument 0, the executable, leaves the command name where ParseCommand's
            // parser expects a program name.
            QStringList rest = arguments.mid(1);
            return ParseCommand(entry, rest);
        }
    }
    // A leading dash that is neither help nor version is reported as an unknown option, anything
    // else as an unknown command.
    if (first.startsWith(QLatin1Char('-')))
        return UsageError({Tr(QT_TRANSLATE_NOOP("Cli", "Unknown option '%1'.")).arg(first)}, Program());
    return UsageError({Tr(QT_TRANSLATE_NOOP("Cli", "Unknown command '%1'.")).arg(first)}, Program());
}

} // namespace paramconfig
