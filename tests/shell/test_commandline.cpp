#include "shell/CommandLine.h"

#include <QProcess>
#include <QtTest>

Q_DECLARE_METATYPE(CommandLineStep)

// paramconfig --help and --version answer before the GUI starts; options the
// GUI takes (-platform ...) pass the first step, and whatever nobody takes is
// refused already there, where no display may be.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SetApplicationIdentity(); }

    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLineStep>("step");
        QTest::addColumn<bool>("exits");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output"); // a regular expression; empty: nothing printed
        QTest::addColumn<QString>("error");
        const auto before = CommandLineStep::BeforeGui;
        const auto after = CommandLineStep::AfterGui;
        const QString version = QStringLiteral("^paramconfig \\d+\\.\\d+(\\.\\d+)?\\n$");
        const QString help = QStringLiteral("^Usage: .*--help.*--version");

        QTest::newRow("nothing") << QStringList() << before << false << 0 << QString() << QString();
        QTest::newRow("nothing, after the GUI")
            << QStringList() << after << false << 0 << QString() << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << before << true << 0
                                   << version << QString();
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << before << true << 0 << version
                            << QString();
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << before << true << 0 << help
                                << QString();
        QTest::newRow("-h beside a GUI option")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-h")}
            << before << true << 0 << help << QString();
        QTest::newRow("--help-all") << QStringList{QStringLiteral("--help-all")} << before << true << 0
                                    << help << QString();
        QTest::newRow("GUI option before the GUI")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} << before << false << 0
            << QString() << QString();
        QTest::newRow("GUI options in their other spellings")
            << QStringList{QStringLiteral("--platform"), QStringLiteral("xcb"),
                           QStringLiteral("-style=Fusion"), QStringLiteral("-reverse")}
            << before << false << 0 << QString() << QString();
        QTest::newRow("unknown option before the GUI")
            << QStringList{QStringLiteral("--bogus")} << before << true << 1 << QString()
            << QStringLiteral("^paramconfig: Unknown option 'bogus'.\\nTry 'paramconfig --help'.\\n$");
        QTest::newRow("unknown option beside a GUI option")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-bogus")}
            << before << true << 1 << QString() << QStringLiteral("^paramconfig: Unknown option 'bogus'");
        QTest::newRow("every mistake at once")
            << QStringList{QStringLiteral("--bogus"), QStringLiteral("-x"), QStringLiteral("profile.txt")}
            << before << true << 1 << QString()
            << QStringLiteral("^paramconfig: Unknown options: bogus, x.\\n"
                              "paramconfig: Unexpected argument: profile.txt\\n");
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--frobnicate")} << after << true << 1 << QString()
            << QStringLiteral("^paramconfig: Unknown option 'frobnicate'");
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
        arguments.prepend(QStringLiteral("paramconfig"));

        const CommandLineAnswer answer = ReadCommandLine(arguments, step);

        QCOMPARE(answer.exit, exits);
        QCOMPARE(answer.exitCode, exitCode);
        const QRegularExpression::PatternOptions dotAll = QRegularExpression::DotMatchesEverythingOption;
        QVERIFY2(output.isEmpty() ? answer.output.isEmpty()
                                  : QRegularExpression(output, dotAll).match(answer.output).hasMatch(),
                 qPrintable(answer.output));
        QVERIFY2(error.isEmpty() ? answer.error.isEmpty()
                                 : QRegularExpression(error, dotAll).match(answer.error).hasMatch(),
                 qPrintable(answer.error));
    }

    void helpAllIsHelp()
    {
        const auto run = [](const char* option) {
            return ReadCommandLine({QStringLiteral("paramconfig"), QString::fromLatin1(option)},
                                   CommandLineStep::BeforeGui);
        };
        QCOMPARE(run("--help-all").output, run("--help").output);
    }

    // The program itself, on a terminal without a display: a wrong option is
    // reported and the program ends with status 1, before any GUI starts.
    void unknownOptionWithoutDisplay()
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        program.setProcessEnvironment(env);
        program.start(qEnvironmentVariable("PARAM_APP_DIR") + QStringLiteral("/paramconfig"),
                      {QStringLiteral("--bogus")});
        QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
        const QString error = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(error.startsWith(QLatin1String("paramconfig: Unknown option 'bogus'.")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
