#include "shell/CommandLine.h"

#include <QtTest>

Q_DECLARE_METATYPE(CommandLineStep)

// paramconfig --help and --version answer before the GUI starts; options the
// GUI takes (-platform ...) pass the first step and only what nobody takes is
// refused after the GUI has started.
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
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
