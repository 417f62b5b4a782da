/*
 * Reads the command line into a CommandLineAnswer and runs the PostgreSQL server commands it can
 * name. ReadCommandLine builds one parser holding the program's options and, hidden from help, the
 * options Qt's GUI takes, then chooses, in order, help, version, refusal or a server command. The
 * caller prints the answer and ends the program when exit is set. RunServerCommand loads
 * Config.ini, takes its server settings, swaps in another role when asked, and dispatches; the
 * pointer overload turns that Result into printed text and an exit code.
 */
#include "CommandLine.h"

#include "store/AppConfig.h"
#include "store/ServerCommands.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace paramconfig {

// ReadCommandLine's version answer and every error line read these back, so this runs before it
// for them to carry the program's name.
void SetApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral(PARAM_PROGRAM));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARAM_VERSION));
}

namespace {

// The options Qt's GUI takes from the command line on this platform (see
// QGuiApplication and QApplication), known to the parser so that they pass
// the first step; not shown by --help.
void AddGuiOptions(QCommandLineParser& parser)
{
    // Each is registered with a value so that "-style Fusion" consumes "Fusion"; without that, the
    // word would be left as a positional argument and refused.
    static const char* const withValue[] = {
        "platform",
        "platformpluginpath",
        "platformtheme",
        "plugin",
        "qwindowgeometry",
        "geometry",
        "qwindowicon",
        "icon",
        "qwindowtitle",
        "title",
        "session",
        "display",
        "name",
        "visual",
        "style",
        "stylesheet",
        "qmljsdebugger",
    };
    // Flags take no value: the next word after them stays a separate argument.
    static const char* const flags[] = {"reverse", "testability", "widgetcount", "nograb",
                                        "dograb",  "qdevel",      "qdebug"};
    for (const char* name : withValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : flags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

} // namespace

// Both steps read alike: before the second, Qt has taken its options away.
CommandLineAnswer ReadCommandLine(const QStringList& arguments, CommandLineStep /*step*/)
{
    // A fresh parser on every call, so the two steps never share state and each parses its whole
    // list anew.
    QCommandLineParser parser;
    // Qt's own options have one dash and whole words (-platform offscreen).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Parameter configuration software: prepares USB temperature and humidity data loggers."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption migrate(
        QStringLiteral("apply-migrations"),
        QCoreApplication::translate("CommandLine",
                                    "Brings the tables of the PostgreSQL server that Config.ini names "
                                    "([Server] PgHost, PgPort, PgDatabase) up to date; run as the "
                                    "schema's owner."));
    const QCommandLineOption copy(
        QStringLiteral("copy-database"),
        QCoreApplication::translate("CommandLine",
                                    "Copies the accounts, the log and the upload history of a "
                                    "ParamConfig.db into that server's empty database, in one transaction."),
        QStringLiteral("file"));
    const QCommandLineOption grantDesk(
        QStringLiteral("grant-desk"),
        QCoreApplication::translate("CommandLine",
                                    "Gives a desk's role on that server exactly what a desk needs and "
                                    "nothing else (again at any time); run as the schema's owner."),
        QStringLiteral("role"));
    const QCommandLineOption serverUser(
        QStringLiteral("server-user"),
        QCoreApplication::translate("CommandLine",
                                    "The role the commands above connect as, instead of Config.ini's "
                                    "PgUser; its password comes from PGPASSWORD or ~/.pgpass."),
        QStringLiteral("name"));
    parser.addOptions({migrate, copy, grantDesk, serverUser});
    AddGuiOptions(parser);

    // Precedence: help before version before refusal before a server command; an answer with none
    // of these keeps exit false and the program goes on.
    CommandLineAnswer answer;
    // parse, unlike process, neither prints nor exits; its failure is kept in errorText for the
    // refusal below.
    const bool parsed = parser.parse(arguments);
    // --help-all (Qt's options too) gets the same answer: they are Qt's to explain.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        answer.exit = true;
        answer.output = parser.helpText();
    } else if (parser.isSet(version)) {
        answer.exit = true;
        answer.output = QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                      QCoreApplication::applicationVersion());
    } else if (!parsed || !parser.positionalArguments().isEmpty()) {
        // Every mistake at once, not one per attempt.
        QStringList reasons;
        if (!parsed)
            reasons << parser.errorText();
        if (!parser.positionalArguments().isEmpty())
            reasons << QStringLiteral("Unexpected argument: %1")
                           .arg(parser.positionalArguments().join(QLatin1Char(' ')));
        // Two reasons give two lines "name: reason", then one "Try 'name --help'." line, all on
        // standard error.
        answer.exit = true;
        answer.exitCode = 1;
        QString error;
        for (const QString& reason : reasons)
            error += QStringLiteral("%1: %2\n").arg(QCoreApplication::applicationName(), reason);
        answer.error = error + QStringLiteral("Try '%1 --help'.\n").arg(QCoreApplication::applicationName());
    } else if (parser.isSet(migrate) || parser.isSet(copy) || parser.isSet(grantDesk)) {
        // --server-user given alone matches no branch, so it changes nothing and the program goes
        // on.
        answer.exit = true;
        // With several commands given, copy wins over grant-desk, which wins over migrations:
        // "--apply-migrations --grant-desk r" runs GrantDesk for r.
        answer.command = parser.isSet(copy)        ? ServerCommand::CopyDatabase
                         : parser.isSet(grantDesk) ? ServerCommand::GrantDesk
                                                   : ServerCommand::ApplyMigrations;
        // For ApplyMigrations neither option is set, so the argument stays empty.
        answer.argument = parser.isSet(copy) ? parser.value(copy) : parser.value(grantDesk);
        answer.serverUser = parser.value(serverUser);
    }
    return answer;
}

Result RunServerCommand(ServerCommand command, const QString& argument, const QString& serverUser)
{
    // A Config.ini that cannot be loaded ends the command with that failure, before any connection
    // is tried.
    if (const Result config = LoadAppConfig(); !config.ok)
        return config;
    ServerSettings server = ServerSettingsOf(AppConfig());
    if (!serverUser.isEmpty()) {
        server.user = serverUser;
        // The password Config.ini gives belongs to its own user, so it is dropped for any other
        // role.
        server.password.clear();
    }
    switch (command) {
    case ServerCommand::CopyDatabase:
        return CopyDatabaseToServer(argument, server);
    case ServerCommand::GrantDesk:
        return GrantDeskRole(server, argument);
    // None falls through as well, so a call without a command applies the migrations.
    case ServerCommand::ApplyMigrations:
    case ServerCommand::None:
        break;
    }
    return ApplyServerMigrations(server);
}

void RunServerCommand(CommandLineAnswer* answer)
{
    const QString program = QCoreApplication::applicationName();
    const Result result = RunServerCommand(answer->command, answer->argument, answer->serverUser);
    answer->exit = true;
    // Exit code 0 on success and 1 on failure, as for the refusals in ReadCommandLine.
    answer->exitCode = result.ok ? 0 : 1;
    if (result.ok) {
        answer->output += result.message + QLatin1Char('\n');
        return;
    }
    // The failure's message and, when present, its reason each get their own prefixed line on
    // standard error.
    answer->error += QStringLiteral("%1: %2\n").arg(program, result.message);
    if (!result.reason.isEmpty())
        answer->error += QStringLiteral("%1: %2\n").arg(program, result.reason);
}

} // namespace paramconfig
