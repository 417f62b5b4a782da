/*
 * Tests how paramconfig reads its command line: ReadCommandLine takes the full argument list and a
 * step (before or after the GUI starts) and returns a CommandLineAnswer saying whether to exit,
 * with which code, what to print to standard output and error, and which server command was asked
 * for. Server commands read there are then carried out by RunServerCommand, checked here against a
 * live PostgreSQL cluster described by a Config.ini in a test application directory. The last test
 * starts the built program with no display, to prove a wrong option ends it before any GUI is
 * needed. The data-driven slots feed their rows through QFETCH, so each row runs as its own case.
 */
#include "FixtureDatabase.h"
#include "PgCluster.h"
#include "TestAppDir.h"
#include "shell/CommandLine.h"
#include "store/AppConfig.h"

#include <QProcess>
#include <QtTest>

using namespace paramconfig;

// Registering both enums as metatypes lets them serve as QTest data columns and be read back with
// QFETCH.
Q_DECLARE_METATYPE(CommandLineStep)
Q_DECLARE_METATYPE(ServerCommand)

// paramconfig --help and --version answer before the GUI starts; options the
// GUI takes (-platform ...) pass the first step, and whatever nobody takes is
// refused already there, where no display may be.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every other slot, so every case reads the command line with the application
    // identity already set.
    void initTestCase() { SetApplicationIdentity(); }

    void answers_data()
    {
        // Each row gives the arguments without the program name, which answers prepends, and the
        // answer expected for them.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLineStep>("step");
        QTest::addColumn<bool>("exits");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output"); // a regular expression; empty: nothing printed
        QTest::addColumn<QString>("error");
        const auto before = CommandLineStep::BeforeGui;
        const auto after = CommandLineStep::AfterGui;
        // Accepts a single line such as "paramconfig 1.4\n" or "paramconfig 1.4.2\n" and nothing
        // after it.
        const QString version = QStringLiteral("^paramconfig \\d+\\.\\d+(\\.\\d+)?\\n$");
        // Anchored only at the start; with dot-matches-everything the text may span lines but must
        // mention --help before --version.
        const QString help = QStringLiteral("^Usage: .*--help.*--version");

        // Without arguments neither step exits and nothing is printed, so the program goes on to
        // the GUI.
        QTest::newRow("nothing") << QStringList() << before << false << 0 << QString() << QString();
        QTest::newRow("nothing, after the GUI")
            << QStringList() << after << false << 0 << QString() << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << before << true << 0
                                   << version << QString();
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << before << true << 0 << version
                            << QString();
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << before << true << 0 << help
                                << QString();
        // Help still wins when GUI options stand before it.
        QTest::newRow("-h beside a GUI option")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-h")}
            << before << true << 0 << help << QString();
        QTest::newRow("--help-all") << QStringList{QStringLiteral("--help-all")} << before << true << 0
                                    << help << QString();
        // A GUI option does not exit the first step and is not reported; it is left for the GUI to
        // take.
        QTest::newRow("GUI option before the GUI")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} << before << false << 0
            << QString() << QString();
        // The double-dash spelling and the joined "=value" spelling of GUI options pass too.
        QTest::newRow("GUI options in their other spellings")
            << QStringList{QStringLiteral("--platform"), QStringLiteral("xcb"),
                           QStringLiteral("-style=Fusion"), QStringLiteral("-reverse")}
            << before << false << 0 << QString() << QString();
        // A refused option gives status 1, prints nothing on standard output, and names the option
        // without its dashes, followed by a hint line.
        QTest::newRow("unknown option before the GUI")
            << QStringList{QStringLiteral("--bogus")} << before << true << 1 << QString()
            << QStringLiteral("^paramconfig: Unknown option 'bogus'.\\nTry 'paramconfig --help'.\\n$");
        // A single-dash unknown option beside a GUI option is still refused; only the start of the
        // message is checked.
        QTest::newRow("unknown option beside a GUI option")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-bogus")}
            << before << true << 1 << QString() << QStringLiteral("^paramconfig: Unknown option 'bogus'");
        // All mistakes are reported in one answer: the unknown options together in the order
        // given, separated by commas, then the stray argument on its own line.
        QTest::newRow("every mistake at once")
            << QStringList{QStringLiteral("--bogus"), QStringLiteral("-x"), QStringLiteral("profile.txt")}
            << before << true << 1 << QString()
            << QStringLiteral("^paramconfig: Unknown options: bogus, x.\\n"
                              "paramconfig: Unexpected argument: profile.txt\\n");
        // The step after the GUI refuses unknown options in the same way.
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--frobnicate")} << after << true << 1 << QString()
            << QStringLiteral("^paramconfig: Unknown option 'frobnicate'");
        // A plain argument such as a profile file name is refused: the program accepts none.
        QTest::newRow("argument") << QStringList{QStringLiteral("profile.txt")} << after << true << 1
                                  << QString()
                                  << QStringLiteral("^paramconfig: Unexpected argument: profile.txt\\n");
    }
    void answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLineStep, step);
        QFETCH(bool, exits);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QString, error);
        // ReadCommandLine expects the program name first, as QCoreApplication::arguments() would
        // give it.
        arguments.prepend(QStringLiteral("paramconfig"));

        const CommandLineAnswer answer = ReadCommandLine(arguments, step);

        QCOMPARE(answer.exit, exits);
        QCOMPARE(answer.exitCode, exitCode);
        // Lets ".*" in the expected patterns match across the newlines of multi-line help text.
        const QRegularExpression::PatternOptions dotAll = QRegularExpression::DotMatchesEverythingOption;
        // On a mismatch the message shows the text actually printed.
        QVERIFY2(output.isEmpty() ? answer.output.isEmpty()
                                  : QRegularExpression(output, dotAll).match(answer.output).hasMatch(),
                 qPrintable(answer.output));
        QVERIFY2(error.isEmpty() ? answer.error.isEmpty()
                                 : QRegularExpression(error, dotAll).match(answer.error).hasMatch(),
                 qPrintable(answer.error));
    }

    void serverCommands_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<ServerCommand>("command");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("serverUser");
        // Each row gives the arguments and the command, its value and the server role expected
        // from them.
        QTest::newRow("none") << QStringList() << ServerCommand::None << QString() << QString();
        QTest::newRow("apply the migrations") << QStringList{QStringLiteral("--apply-migrations")}
                                              << ServerCommand::ApplyMigrations << QString() << QString();
        // The copy command takes the database file as its value and the role to connect as from
        // --server-user.
        QTest::newRow("copy a database as the owner")
            << QStringList{QStringLiteral("--copy-database"), QStringLiteral("/srv/ParamConfig.db"),
                           QStringLiteral("--server-user"), QStringLiteral("paramowner")}
            << ServerCommand::CopyDatabase << QStringLiteral("/srv/ParamConfig.db")
            << QStringLiteral("paramowner");
        QTest::newRow("grant a desk its rights")
            << QStringList{QStringLiteral("--grant-desk"), QStringLiteral("desk07"),
                           QStringLiteral("--server-user"), QStringLiteral("paramowner")}
            << ServerCommand::GrantDesk << QStringLiteral("desk07") << QStringLiteral("paramowner");
        // The joined "=value" spelling is read too, but a role without a command asks for nothing
        // and does not exit.
        QTest::newRow("a server user alone runs nothing")
            << QStringList{QStringLiteral("--server-user=paramowner")} << ServerCommand::None << QString()
            << QString();
    }
    void serverCommands()
    {
        QFETCH(QStringList, arguments);
        QFETCH(ServerCommand, command);
        QFETCH(QString, argument);
        QFETCH(QString, serverUser);
        arguments.prepend(QStringLiteral("paramconfig"));
        const CommandLineAnswer answer = ReadCommandLine(arguments, CommandLineStep::BeforeGui);
        QCOMPARE(answer.command, command);
        // Asking for a server command always ends the GUI path; running the command is left to
        // RunServerCommand.
        QCOMPARE(answer.exit, command != ServerCommand::None);
        QCOMPARE(answer.argument, argument);
        // The role is compared only when a command was chosen, so the row with a role alone checks
        // nothing here.
        if (command != ServerCommand::None)
            QCOMPARE(answer.serverUser, serverUser);
        // A copy without its file is refused as every option without its value is.
        const CommandLineAnswer bare = ReadCommandLine(
            {QStringLiteral("paramconfig"), QStringLiteral("--copy-database")}, CommandLineStep::BeforeGui);
        // Refused with status 1 and no command recorded, so nothing would be run.
        QCOMPARE(bare.exitCode, 1);
        QCOMPARE(bare.command, ServerCommand::None);
    }

    // The commands run on the server Config.ini names, as the role given,
    // and print what they did or why not.
    void serverCommandsRunOnTheConfiguredServer()
    {
        // The cluster is a throwaway PostgreSQL server; the test stops here if it cannot be
        // started.
        PgCluster cluster;
        QVERIFY2(cluster.ok(), qPrintable(cluster.error()));
        // A fresh "site" database has no migrations applied yet, which the "version 0" check below
        // relies on.
        QVERIFY2(cluster.freshDatabase(QStringLiteral("site")), qPrintable(cluster.error()));
        const ServerSettings server = cluster.settings(QStringLiteral("site"));
        TestAppDir dir;
        // Host, port and database name come from the cluster and go through EncodeConfigField;
        // PgUser names a role the cluster does not have, so only a run with an explicit server
        // role can connect.
        QVERIFY(dir.writeFile(
            QStringLiteral("Config.ini"),
            "[Server]\r\nDBMod=2\r\nPgSslMode=disable\r\nPgHost=" +
                EncodeConfigField(server.host).toLatin1() + "\r\nPgPort=" + server.port.toLatin1() +
                "\r\nPgDatabase=" + EncodeConfigField(server.database).toLatin1() +
                "\r\nPgUser=" + EncodeConfigField(QStringLiteral("nobody-here")).toLatin1() + "\r\n"));
        {
            // Built in its own scope so the fixture is closed before the copy command reads the
            // file.
            FixtureDatabase local(dir.filePath(QStringLiteral("ParamConfig.db")));
            QVERIFY2(local.ok(), qPrintable(local.error()));
        }
        // Fills an answer as ReadCommandLine would, without parsing; RunServerCommand writes the
        // exit code, output and error into that same answer.
        const auto run = [](ServerCommand command, const QString& from, const QString& user) {
            CommandLineAnswer answer;
            answer.command = command;
            answer.argument = from;
            answer.serverUser = user;
            RunServerCommand(&answer);
            return answer;
        };
        // Config.ini's desk user does not exist on this server.
        const CommandLineAnswer refused = run(ServerCommand::ApplyMigrations, QString(), QString());
        // With no role given the connection uses Config.ini's user, which fails, so the run
        // reports an unreachable server with status 1.
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(
            refused.error.startsWith(QStringLiteral("paramconfig: The database server cannot be reached.\n")),
            qPrintable(refused.error));
        // Run as the cluster's superuser, the migrations take the fresh database up from version
        // 0.
        const CommandLineAnswer applied =
            run(ServerCommand::ApplyMigrations, QString(), PgCluster::Superuser());
        QCOMPARE(applied.exitCode, 0);
        QVERIFY2(applied.output.startsWith(QStringLiteral("The database was brought from version 0")),
                 qPrintable(applied.output + applied.error));
        // The copy needs the tables the migrations made, so these steps must stay in this order.
        const CommandLineAnswer copied =
            run(ServerCommand::CopyDatabase, dir.filePath(QStringLiteral("ParamConfig.db")),
                PgCluster::Superuser());
        QCOMPARE(copied.exitCode, 0);
        // The delivered database's one operator.
        QVERIFY2(copied.output.startsWith(QStringLiteral("1 row of ")),
                 qPrintable(copied.output + copied.error));
        // A second copy is refused because the server already holds the first copy's operators;
        // copying cannot be repeated over data.
        const CommandLineAnswer twice =
            run(ServerCommand::CopyDatabase, dir.filePath(QStringLiteral("ParamConfig.db")),
                PgCluster::Superuser());
        QCOMPARE(twice.exitCode, 1);
        QVERIFY2(twice.error.contains(QStringLiteral("already holds operators")), qPrintable(twice.error));

        // Granting to a role that does not exist fails; the role is created next and the same
        // grant then succeeds.
        const CommandLineAnswer noRole =
            run(ServerCommand::GrantDesk, QStringLiteral("desk07"), PgCluster::Superuser());
        QCOMPARE(noRole.exitCode, 1);
        QVERIFY2(noRole.error.contains(QStringLiteral("no role of that name")), qPrintable(noRole.error));
        QVERIFY2(cluster.exec(QStringLiteral("site"), {QStringLiteral("create role desk07 login")}),
                 qPrintable(cluster.error()));
        const CommandLineAnswer granted =
            run(ServerCommand::GrantDesk, QStringLiteral("desk07"), PgCluster::Superuser());
        QCOMPARE(granted.exitCode, 0);
        QCOMPARE(granted.output,
                 QStringLiteral("The role desk07 may now do what a desk does, and nothing else.\n"));
    }

    void helpAllIsHelp()
    {
        const auto run = [](const char* option) {
            return ReadCommandLine({QStringLiteral("paramconfig"), QString::fromLatin1(option)},
                                   CommandLineStep::BeforeGui);
        };
        // --help-all prints exactly the text --help prints.
        QCOMPARE(run("--help-all").output, run("--help").output);
    }

    // The program itself, on a terminal without a display: a wrong option is
    // reported and the program ends with status 1, before any GUI starts.
    void unknownOptionWithoutDisplay()
    {
        // Starts the built program itself, so the check covers what happens before any application
        // object exists.
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With the display variables and any forced platform removed, a program that started its
        // GUI before refusing the option could not reach a display.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        program.setProcessEnvironment(env);
        // PARAM_APP_DIR must name the directory holding the built program; otherwise the start
        // fails and the wait below reports why.
        program.start(qEnvironmentVariable("PARAM_APP_DIR") + QStringLiteral("/paramconfig"),
                      {QStringLiteral("--bogus")});
        // Waits at most 30 seconds; on failure the message shows the process error.
        QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
        const QString error = QString::fromLocal8Bit(program.readAllStandardError());
        // A normal exit with status 1 rules out a crash and shows the refusal path ended the
        // program.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(error.startsWith(QLatin1String("paramconfig: Unknown option 'bogus'.")), qPrintable(error));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
