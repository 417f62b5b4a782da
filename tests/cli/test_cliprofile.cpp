/*
 * Feeds settings records to SettingsProblem and checks the exact text it returns: empty for the
 * worked example, and otherwise the field's caption, a colon and the validation message. Each
 * faulty row starts again from WorkedExampleSettings, so only one thing is wrong at a time.
 */
#include "cli/CliProfile.h"

#include "WorkedExample.h"

#include <QtTest>

using namespace paramconfig;

// The settings check in the command line's words: each fault names the
// field by the caption the editor window shows beside it.
class TestCliProfile : public QObject
{
    Q_OBJECT

private slots:
    void namesTheField_data()
    {
        QTest::addColumn<TIndicatorSettings>("settings");
        QTest::addColumn<QString>("problem");

        QTest::newRow("passes") << WorkedExampleSettings() << QString();
        TIndicatorSettings s = WorkedExampleSettings();
        // A value of only spaces counts as missing.
        s.RecordingDays = QStringLiteral(" ");
        QTest::newRow("a missing value")
            << s << QStringLiteral("Monitor a maximum of: The value is missing.");
        s = WorkedExampleSettings();
        // Three digits, one more than the interval's limit of two.
        s.RecordingInterval = QStringLiteral("123");
        QTest::newRow("too wide") << s
                                  << QStringLiteral(
                                         "Take a reading every: The recording interval (minutes) has "
                                         "more than 2 digits. Please correct it.");
        s = WorkedExampleSettings();
        // Index 1 is reported as alarm 2, since caption and message count from one; a threshold is
        // named by its tab, its alarm and its field.
        s.TemperatureAlarms[1].Threshold = QStringLiteral("warm");
        QTest::newRow("an alarm's threshold")
            << s
            << QStringLiteral(
                   "Alarms for temperature, alarm 2: threshold: The threshold of temperature alarm 2 is "
                   "not a valid number. Please correct it.");
        s = WorkedExampleSettings();
        // With both outputs off, the problem is named by the group caption, not by a field.
        s.OutputPdf = s.OutputCsv = false;
        QTest::newRow("no output format")
            << s << QStringLiteral("Output format: Please choose at least one output format!");
        s = WorkedExampleSettings();
        s.CollectTemperature = s.CollectHumidity = false;
        QTest::newRow("records nothing")
            << s
            << QStringLiteral(
                   "Record Type: Please choose at least one record type: Temperature or Humidity!");
    }
    void namesTheField()
    {
        QFETCH(TIndicatorSettings, settings);
        QFETCH(QString, problem);
        QCOMPARE(SettingsProblem(settings), problem);
    }
};

QTEST_GUILESS_MAIN(TestCliProfile)
#include "test_cliprofile.moc"
