/*
 * Drives ParseCliArguments with argument lists and checks the CliRequest it returns, without
 * opening any file or process. Each list gets the program name prepended, as in argv, before it is
 * parsed. The answers rows cover calls the parser settles itself, such as help, version and usage
 * mistakes: answered is set, and exitCode, output and error are matched against regular
 * expressions. The requests rows cover lists that name work to do: answered stays false, and the
 * command, the positional arguments and the option fields are compared, the fields flattened into
 * one space-separated string.
 */
#include "cli/CliArguments.h"

#include <QtTest>

using namespace paramconfig;

// CliCommand must be registered as a metatype so that addColumn<CliCommand> in requests_data and
// QFETCH in requests can carry it.
Q_DECLARE_METATYPE(CliCommand)

// What the command line asks for, read without touching any file: each
// subcommand's arguments and options, and the status of every mistake (2),
// all of them reported at once.
class TestCliArguments : public QObject
{
    Q_OBJECT

private slots:
    // The --version row expects exactly 1.0, and that comes from this application version, so it
    // must be set before any row runs.
    void initTestCase() { QCoreApplication::setApplicationVersion(QStringLiteral("1.0")); }

    // Rows for argument lists the parser answers itself. An empty output or error pattern means
    // that text must be empty. A non-empty one need only match somewhere unless it is anchored
    // with ^ and $, and its dot also matches newlines.
    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output"); // regular expressions; empty: nothing printed
        QTest::addColumn<QString>("error");
        // Anchored only at the start, so any help text passes if it opens with the usage line.
        const QString help = QStringLiteral("^Usage: paramconfig-cli COMMAND");

        // With no command the status is kCliUsage and the whole error is exactly two lines, the
        // second pointing at the general help.
        QTest::newRow("nothing")
            << QStringList() << kCliUsage << QString()
            << QStringLiteral("^paramconfig-cli: No command given.\\nTry 'paramconfig-cli --help'.\\n$");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << kCliOk << help << QString();
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << kCliOk << help << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << kCliOk
                                   << QStringLiteral("^paramconfig-cli 1.0\\n$") << QString();
        QTest::newRow("unknown command")
            << QStringList{QStringLiteral("frobnicate")} << kCliUsage << QString()
            << QStringLiteral("^paramconfig-cli: Unknown command 'frobnicate'.\\n");
        // An option before the command is quoted with its dashes, unlike unknown options after a
        // command (see the every-mistake row).
        QTest::newRow("unknown option before the command")
            << QStringList{QStringLiteral("--json")} << kCliUsage << QString()
            << QStringLiteral("^paramconfig-cli: Unknown option '--json'.\\n");
        QTest::newRow("a command's help")
            << QStringList{QStringLiteral("check"), QStringLiteral("--help")} << kCliOk
            << QStringLiteral("^Usage: paramconfig-cli check \\[options\\] PROFILE\\.\\.\\.\\n") << QString();
        // Help wins over a mistake on the same line: --bogus is ignored, the status is kCliOk and
        // the command's usage is printed, its --operator option included.
        QTest::newRow("a command's help among mistakes")
            << QStringList{QStringLiteral("upload"), QStringLiteral("--bogus"), QStringLiteral("-h")}
            << kCliOk
            << QStringLiteral(
                   "^Usage: paramconfig-cli upload \\[options\\] PROFILE DEVICE\\n.*--operator <ID>")
            << QString();
        // The four escaped dots are the three of the PROFILE... placeholder and the sentence's
        // full stop. The hint names the command's own help.
        QTest::newRow("check without a profile")
            << QStringList{QStringLiteral("check")} << kCliUsage << QString()
            << QStringLiteral("^paramconfig-cli: check needs PROFILE\\.\\.\\.\\.\\n"
                              "Try 'paramconfig-cli check --help'.\\n$");
        // show takes exactly one positional argument, and the first surplus one is named.
        QTest::newRow("show with two")
            << QStringList{QStringLiteral("show"), QStringLiteral("a.txt"), QStringLiteral("b.txt")}
            << kCliUsage << QString() << QStringLiteral("^paramconfig-cli: Unexpected argument: b.txt\\n");
        QTest::newRow("workbook without its file")
            << QStringList{QStringLiteral("workbook"), QStringLiteral("a.txt")} << kCliUsage << QString()
            << QStringLiteral("workbook needs -o FILE.xlsx.");
        // -o is the last word, so its value is missing rather than empty.
        QTest::newRow("an option without its value")
            << QStringList{QStringLiteral("text"), QStringLiteral("a.txt"), QStringLiteral("-o")} << kCliUsage
            << QString() << QStringLiteral("^paramconfig-cli: Missing value after '-o'.");
        // --at and --since are checked as a time and a date during parsing; month 13 fails the
        // date check.
        QTest::newRow("a time that is none")
            << QStringList{QStringLiteral("text"), QStringLiteral("a.txt"), QStringLiteral("--at"),
                           QStringLiteral("yesterday")}
            << kCliUsage << QString() << QStringLiteral("--at: 'yesterday' is not a time");
        QTest::newRow("a date that is none")
            << QStringList{QStringLiteral("history"), QStringLiteral("--operator=002"),
                           QStringLiteral("--since"), QStringLiteral("2026-13-01")}
            << kCliUsage << QString() << QStringLiteral("--since: '2026-13-01' is not a date");
        // Mistakes are collected rather than stopping the parse: the unknown option, quoted
        // without dashes after a command, and the missing PROFILE DEVICE both appear, then a
        // single hint line. The pattern is anchored at both ends, so nothing else may be printed.
        QTest::newRow("every mistake at once")
            << QStringList{QStringLiteral("upload"), QStringLiteral("--bogus"), QStringLiteral("a.txt")}
            << kCliUsage << QString()
            << QStringLiteral("^paramconfig-cli: Unknown option 'bogus'.\\n"
                              "paramconfig-cli: upload needs PROFILE DEVICE.\\n"
                              "Try 'paramconfig-cli upload --help'.\\n$");
        // history needs --operator even when nothing else is wrong.
        QTest::newRow("an operator's command without the operator")
            << QStringList{QStringLiteral("history")} << kCliUsage << QString()
            << QStringLiteral("history acts for an operator: --operator ID is required.");
        QTest::newRow("trail knows its four actions")
            << QStringList{QStringLiteral("trail"), QStringLiteral("repair")} << kCliUsage << QString()
            << QStringLiteral("trail knows four actions: verify, witness, desks and register.");
        // Only --password-stdin exists, so a password can never arrive as an option value;
        // --password is unknown.
        QTest::newRow("a password is never an option")
            << QStringList{QStringLiteral("history"), QStringLiteral("--operator"), QStringLiteral("002"),
                           QStringLiteral("--password"), QStringLiteral("secret")}
            << kCliUsage << QString() << QStringLiteral("Unknown option 'password'");
        QTest::newRow("server's help")
            << QStringList{QStringLiteral("server"), QStringLiteral("--help")} << kCliOk
            << QStringLiteral("^Usage: paramconfig-cli server \\[options\\] migrate\\|copy\\|grant-desk "
                              "\\[FILE\\|ROLE\\]\\n"
                              ".*--server-user <NAME>")
            << QString();
        QTest::newRow("show's help names its argument whole")
            << QStringList{QStringLiteral("show"), QStringLiteral("--help")} << kCliOk
            << QStringLiteral("\\nArguments:\\n  PROFILE\\|DEVICE  A profile, or the folder of a logger's "
                              "drive\\.\\n$")
            << QString();
        // Checks the help's argument table: names are written whole and descriptions start in one
        // column. Both rows reach column 27: two spaces, the 23 characters of
        // migrate|copy|grant-desk and two more spaces make 27, as do two spaces, the 11 characters
        // of [FILE|ROLE] and 14 spaces. The wrapped line is indented 27 spaces and starts with a
        // lowercase letter.
        QTest::newRow("server's help names its arguments whole, the text wrapped")
            << QStringList{QStringLiteral("server"), QStringLiteral("-h")} << kCliOk
            << QStringLiteral("\\nArguments:\\n  migrate\\|copy\\|grant-desk  migrate brings [^\\n]{10,}\\n"
                              " {27}[a-z][^\\n]*\\n.*\\n  \\[FILE\\|ROLE\\] {14}copy: ")
            << QString();
        QTest::newRow("server without what to do")
            << QStringList{QStringLiteral("server")} << kCliUsage << QString()
            << QStringLiteral(
                   "^paramconfig-cli: server needs migrate\\|copy\\|grant-desk \\[FILE\\|ROLE\\]\\.\\n");
        // An action outside the three lists all of them and points at server's own help.
        QTest::newRow("server, none of its actions")
            << QStringList{QStringLiteral("server"), QStringLiteral("drop")} << kCliUsage << QString()
            << QStringLiteral("^paramconfig-cli: server: 'drop' is none of migrate, copy and grant-desk.\\n"
                              "Try 'paramconfig-cli server --help'.\\n$");
        QTest::newRow("server grant-desk without its role")
            << QStringList{QStringLiteral("server"), QStringLiteral("grant-desk")} << kCliUsage << QString()
            << QStringLiteral("^paramconfig-cli: server grant-desk needs ROLE.\\n");
        QTest::newRow("server copy without its database")
            << QStringList{QStringLiteral("server"), QStringLiteral("copy")} << kCliUsage << QString()
            << QStringLiteral("^paramconfig-cli: server copy needs FILE.\\n");
        // migrate takes no FILE, so a file given after it counts as a surplus argument.
        QTest::newRow("server migrate takes no file")
            << QStringList{QStringLiteral("server"), QStringLiteral("migrate"), QStringLiteral("a.db")}
            << kCliUsage << QString() << QStringLiteral("^paramconfig-cli: Unexpected argument: a.db\\n");
        QTest::newRow("server user without its name")
            << QStringList{QStringLiteral("server"), QStringLiteral("migrate"),
                           QStringLiteral("--server-user")}
            << kCliUsage << QString() << QStringLiteral("Missing value after '--server-user'");
    }
    // Parses one row's list and checks the answer.
    void answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QString, error);
        // The parser reads the list the way argv reads, program name first, and the rows leave
        // that name out.
        arguments.prepend(QStringLiteral("paramconfig-cli"));

        const CliRequest request = ParseCliArguments(arguments);
        // answered means the parser settled the call itself and nothing is left to run.
        QVERIFY(request.answered);
        QCOMPARE(request.exitCode, exitCode);
        // An empty pattern demands empty text; otherwise a partial match is enough.
        const auto matches = [](const QString& text, const QString& pattern) {
            if (pattern.isEmpty())
                return text.isEmpty();
            return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption)
                .match(text)
                .hasMatch();
        };
        // On failure the actual text is printed, to show what the parser said.
        QVERIFY2(matches(request.output, output), qPrintable(request.output));
        QVERIFY2(matches(request.error, error), qPrintable(request.error));
    }

    // Rows for lists that name work to do. fields lists the option fields set beside the
    // positional arguments, in the fixed order that requests builds them. An empty fields value
    // means every field keeps its default.
    void requests_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CliCommand>("command");
        QTest::addColumn<QStringList>("positional");
        QTest::addColumn<QString>("fields"); // what the request holds beside them

        QTest::newRow("check, several")
            << QStringList{QStringLiteral("check"), QStringLiteral("a.txt"), QStringLiteral("b.txt")}
            << CliCommand::Check << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}
            << QString();
        // Options may follow the positional arguments.
        QTest::newRow("show --json after the profile")
            << QStringList{QStringLiteral("show"), QStringLiteral("a.txt"), QStringLiteral("--json")}
            << CliCommand::Show << QStringList{QStringLiteral("a.txt")} << QStringLiteral("json");
        // The time is passed through as written, and -o takes its value from the next word.
        QTest::newRow("text with time and file") << QStringList{QStringLiteral("text"),
                                                                QStringLiteral("--at"),
                                                                QStringLiteral("2025-12-09T09:30:00Z"),
                                                                QStringLiteral("a.txt"),
                                                                QStringLiteral("-o"),
                                                                QStringLiteral("out.txt")}
                                                 << CliCommand::Text << QStringList{QStringLiteral("a.txt")}
                                                 << QStringLiteral("at=2025-12-09T09:30:00Z o=out.txt");
        // The --name=value form works like a value in the next word.
        QTest::newRow("workbook, older")
            << QStringList{QStringLiteral("workbook"), QStringLiteral("a.txt"),
                           QStringLiteral("--output=w.xlsx"), QStringLiteral("--older")}
            << CliCommand::Workbook << QStringList{QStringLiteral("a.txt")}
            << QStringLiteral("o=w.xlsx older");
        // The operator ID arrives padded with spaces and is held trimmed, as 002.
        QTest::newRow("upload to any folder")
            << QStringList{QStringLiteral("upload"),          QStringLiteral("a.txt"),
                           QStringLiteral("/media/l"),        QStringLiteral("--any-folder"),
                           QStringLiteral("--operator"),      QStringLiteral(" 002 "),
                           QStringLiteral("--password-stdin")}
            << CliCommand::Upload << QStringList{QStringLiteral("a.txt"), QStringLiteral("/media/l")}
            << QStringLiteral("any operator=002 stdin");
        // After -- every word is positional, even one that looks like an option.
        QTest::newRow("a profile named like an option, after --")
            << QStringList{QStringLiteral("check"), QStringLiteral("--"), QStringLiteral("--json")}
            << CliCommand::Check << QStringList{QStringLiteral("--json")} << QString();
        // history takes no positional arguments; its date and CSV file come from options.
        QTest::newRow("history since, to CSV")
            << QStringList{QStringLiteral("history"), QStringLiteral("--operator"), QStringLiteral("002"),
                           QStringLiteral("--since"), QStringLiteral("2026-12-01"), QStringLiteral("--csv"),
                           QStringLiteral("h.csv")}
            << CliCommand::History << QStringList()
            << QStringLiteral("operator=002 since=2026-12-01 csv=h.csv");
        // The server action is both the first positional argument and the server field.
        QTest::newRow("server migrate")
            << QStringList{QStringLiteral("server"), QStringLiteral("migrate")} << CliCommand::Server
            << QStringList{QStringLiteral("migrate")} << QStringLiteral("migrate");
        // --server-user may come before the action, and copy's FILE follows the action as a second
        // positional argument.
        QTest::newRow("server copy as the owner")
            << QStringList{QStringLiteral("server"), QStringLiteral("--server-user=paramowner"),
                           QStringLiteral("copy"), QStringLiteral("/srv/ParamConfig.db")}
            << CliCommand::Server
            << QStringList{QStringLiteral("copy"), QStringLiteral("/srv/ParamConfig.db")}
            << QStringLiteral("copy user=paramowner");
    }
    void requests()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CliCommand, command);
        QFETCH(QStringList, positional);
        QFETCH(QString, fields);
        arguments.prepend(QStringLiteral("paramconfig-cli"));

        // A request must not be answered; if it is, the parser's error is shown.
        const CliRequest r = ParseCliArguments(arguments);
        QVERIFY2(!r.answered, qPrintable(r.error));
        QCOMPARE(r.command, command);
        QCOMPARE(r.arguments, positional);
        // Each field that differs from its default adds one token, in a fixed order that the
        // fields column must follow.
        QStringList held;
        if (r.json)
            held << QStringLiteral("json");
        if (!r.at.isEmpty())
            held << QStringLiteral("at=") + r.at;
        if (!r.outputFile.isEmpty())
            held << QStringLiteral("o=") + r.outputFile;
        if (r.older)
            held << QStringLiteral("older");
        if (r.anyFolder)
            held << QStringLiteral("any");
        if (!r.operatorId.isEmpty())
            held << QStringLiteral("operator=") + r.operatorId;
        if (r.passwordStdin)
            held << QStringLiteral("stdin");
        if (!r.since.isEmpty())
            held << QStringLiteral("since=") + r.since;
        if (!r.csv.isEmpty())
            held << QStringLiteral("csv=") + r.csv;
        // Only the two server commands these rows reach are told apart: CopyDatabase prints copy,
        // and any other value but None prints migrate.
        if (r.server != ServerCommand::None)
            held << (r.server == ServerCommand::CopyDatabase ? QStringLiteral("copy")
                                                             : QStringLiteral("migrate"));
        if (!r.serverUser.isEmpty())
            held << QStringLiteral("user=") + r.serverUser;
        QCOMPARE(held.join(QLatin1Char(' ')), fields);
    }
};

// Parsing arguments needs no widgets, so a GUI-less application suffices.
QTEST_GUILESS_MAIN(TestCliArguments)
#include "test_cliarguments.moc"
