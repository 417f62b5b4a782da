/*
 * Tests the temperature-only settings format from end to end. It covers the text built from a
 * record, byte for byte and line by line, and the padding of whole-number fields. It covers the
 * check that refuses numbers the format cannot hold, and the write that replaces a file whole. It
 * covers the reader both as a stream over a record and as a whole load that sets all or nothing.
 * Each read starts from Unread(), whose values no file sets. Changes() then lists every field that
 * moved, in the reader's order, so a row states its expected effect as a short list.
 */
#include "TestFiles.h"
#include "WorkedExample.h"
#include "settings/SettingsText.h"
#include "temperatureonly/TemperatureOnlyProfileReader.h"
#include "temperatureonly/TemperatureOnlyText.h"

#include <QBuffer>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace paramconfig;

using Edit = std::function<void(TIndicatorSettings&)>;
// Lets a data row carry a function that edits the example record, so each row states only how it
// differs from Example().
Q_DECLARE_METATYPE(Edit)

namespace {

// Sets every field of the rule, so a rule made here does not depend on TAlarmRule's defaults.
TAlarmRule Rule(int direction, const char* threshold, int condition, const char* time)
{
    TAlarmRule rule;
    rule.Enabled = true;
    rule.Direction = direction;
    rule.Threshold = QLatin1String(threshold);
    rule.Condition = condition;
    rule.AlarmTime = QLatin1String(time);
    return rule;
}

// Days 1, interval 10, delay 0, rule 1 above 8 accumulative 30, rule 2 below
// -5.5 instantly 1.
TIndicatorSettings Example()
{
    TIndicatorSettings s;
    s.RecordingDays = QStringLiteral("1");
    s.RecordingInterval = QStringLiteral("10");
    s.DelayedStart = QStringLiteral("0");
    s.TemperatureAlarms[0] = Rule(TAlarmRule::Above, "8", TAlarmRule::Accumulative, "30");
    s.TemperatureAlarms[1] = Rule(TAlarmRule::Below, "-5.5", TAlarmRule::Instantly, "1");
    return s;
}

// The example as written. Recording lines end in CR CR LF and alarm lines in CR LF. Days, delay
// and alarm time take three digits and the interval two. Thresholds take two integer digits and
// one decimal, with the sign before the zeros (-05.5).
const QByteArray kExampleBytes = "Recording days:001days\r\r\n"
                                 "Recording interval:10min\r\r\n"
                                 "Delayed start:000min\r\r\n"
                                 "Alarm 1:above 08.0(C),Accumulative alarm 030(min)\r\n"
                                 "Alarm 2:below -05.5(C),Instantly 001(time)\r\n";

// Values no file sets, so that every value a read sets is a change.
TIndicatorSettings Unread()
{
    TIndicatorSettings s;
    s.RecordingDays = QStringLiteral("555");
    s.RecordingInterval = QStringLiteral("55");
    s.DelayedStart = QStringLiteral("555");
    for (TAlarmRule& rule : s.TemperatureAlarms)
        rule = TAlarmRule{false, 7, QStringLiteral("unread"), 7, QStringLiteral("unread")};
    return s;
}

// What a read set over Unread(), in the reader's order, as "days 1",
// "enable 2", "threshold 2 -5.5".
QStringList Changes(const TIndicatorSettings& read)
{
    const TIndicatorSettings unread = Unread();
    QStringList calls;
    if (read.RecordingDays != unread.RecordingDays)
        calls << QStringLiteral("days ") + read.RecordingDays;
    if (read.RecordingInterval != unread.RecordingInterval)
        calls << QStringLiteral("interval ") + read.RecordingInterval;
    if (read.DelayedStart != unread.DelayedStart)
        calls << QStringLiteral("delay ") + read.DelayedStart;
    // Within a rule the order is enable, direction, threshold, condition, time, and rules run from
    // 1 to 8. The expected lists are written in this order.
    for (int n = 1; n <= 8; ++n) {
        const TAlarmRule& r = read.TemperatureAlarms[size_t(n - 1)];
        const TAlarmRule& was = unread.TemperatureAlarms[size_t(n - 1)];
        if (r.Enabled != was.Enabled)
            calls << QStringLiteral("enable %1").arg(n);
        if (r.Direction != was.Direction)
            calls << QStringLiteral("direction %1 %2").arg(n).arg(r.Direction);
        if (r.Threshold != was.Threshold)
            calls << QStringLiteral("threshold %1 %2").arg(n).arg(r.Threshold);
        if (r.Condition != was.Condition)
            calls << QStringLiteral("condition %1 %2").arg(n).arg(r.Condition);
        if (r.AlarmTime != was.AlarmTime)
            calls << QStringLiteral("time %1 %2").arg(n).arg(r.AlarmTime);
    }
    return calls;
}

// The example read over Unread(). Above reads as direction 0 and below as 1; Accumulative reads as
// condition 0 and Instantly as 1. Thresholds come back with one decimal (08.0 gives 8.0), and
// times lose their leading zeros (030 gives 30).
QStringList ExampleCalls()
{
    return {QStringLiteral("days 1"),           QStringLiteral("interval 10"),
            QStringLiteral("delay 0"),          QStringLiteral("enable 1"),
            QStringLiteral("direction 1 0"),    QStringLiteral("threshold 1 8.0"),
            QStringLiteral("condition 1 0"),    QStringLiteral("time 1 30"),
            QStringLiteral("enable 2"),         QStringLiteral("direction 2 1"),
            QStringLiteral("threshold 2 -5.5"), QStringLiteral("condition 2 1"),
            QStringLiteral("time 2 1")};
}

} // namespace

class TestTemperatureOnlySettings : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so a German default set by one row does not reach the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void writesTheExampleByteForByte()
    {
        // The same record must both build the example bytes and pass the check.
        QCOMPARE(BuildTemperatureOnlySettingsText(Example()), kExampleBytes);
        QVERIFY(CheckTemperatureOnlySettings(Example()).ok);
    }

    // The number fields read the text as it is entered: nothing is dropped
    // before reading, so a grouped or lettered text gives an empty field.
    void wholeFieldsAsEntered_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("field");
        QTest::newRow("days 1") << "1" << 3 << "001";
        QTest::newRow("interval 10") << "10" << 2 << "10";
        QTest::newRow("delay 0") << "0" << 3 << "000";
        QTest::newRow("time 30") << "30" << 3 << "030";
        // The text is rounded before padding: 1.5 gives 2, written as 002.
        QTest::newRow("a half rounds up") << "1.5" << 3 << "002";
        QTest::newRow("blanks around") << " 7 " << 3 << "007";
        // Empty, lettered and grouped texts are not read as numbers, and all give an empty field.
        QTest::newRow("empty") << "" << 3 << "";
        QTest::newRow("letters") << "12a" << 3 << "";
        QTest::newRow("grouped") << "1,000" << 3 << "";
        // The sign goes before the zeros and the width counts digits only, so -5 at width 3 gives
        // -005.
        QTest::newRow("negative keeps its sign") << "-5" << 3 << "-005";
        // A number wider than the field is written whole, not cut: 1000 at width 3 stays 1000.
        QTest::newRow("wider than the field") << "1000" << 3 << "1000";
    }
    void wholeFieldsAsEntered()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, field);
        QCOMPARE(FormatWholeField(text, width, NumberForm::AsEntered), field);
    }

    void lines_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QStringList>("lines");
        // When true, the row is built under a German default locale, where the decimal mark is a
        // comma.
        QTest::addColumn<bool>("german");
        const QString days = QStringLiteral("Recording days:001days");
        const QString interval = QStringLiteral("Recording interval:10min");
        const QString delay = QStringLiteral("Delayed start:000min");
        // An unreadable interval such as "x" is written empty, just like an empty one, and the
        // unit words stay in place.
        QTest::newRow("empty recording fields")
            << Edit([](TIndicatorSettings& s) {
                   s.RecordingDays.clear();
                   s.RecordingInterval = QStringLiteral("x");
                   s.DelayedStart.clear();
               })
            << QStringList{QStringLiteral("Recording days:days"), QStringLiteral("Recording interval:min"),
                           QStringLiteral("Delayed start:min"),
                           QStringLiteral("Alarm 1:above 08.0(C),Accumulative alarm 030(min)"),
                           QStringLiteral("Alarm 2:below -05.5(C),Instantly 001(time)")}
            << false;
        // With rule 1 off, no alarm line is written at all, although rule 2 is still enabled. The
        // rule lines stop at the first disabled rule.
        QTest::newRow("rule 1 off: no alarm line")
            << Edit([](TIndicatorSettings& s) { s.TemperatureAlarms[0].Enabled = false; })
            << QStringList{days, interval, delay} << false;
        // Empty threshold and time leave their places empty between the words and the units.
        QTest::newRow("empty threshold and time") << Edit([](TIndicatorSettings& s) {
            s.TemperatureAlarms[0].Threshold.clear();
            s.TemperatureAlarms[0].AlarmTime.clear();
            s.TemperatureAlarms[1].Enabled = false;
        }) << QStringList{days, interval, delay, QStringLiteral("Alarm 1:above (C),Accumulative alarm (min)")}
                                                  << false;
        // Only the recording fields and the temperature rules are written. The unit mark stays C
        // with TemperatureUnit 1, and CollectTemperature false changes nothing.
        QTest::newRow("humidity and the other fields are not written")
            << Edit([](TIndicatorSettings& s) {
                   s.CollectTemperature = false;
                   s.TemperatureUnit = 1;
                   s.DelayEnabled = false;
                   s.CollectHumidity = true;
                   s.HumidityAlarms[0] = Rule(TAlarmRule::Above, "80", TAlarmRule::Accumulative, "120");
                   s.TemperatureAlarms[1].Enabled = false;
               })
            << QStringList{days, interval, delay,
                           QStringLiteral("Alarm 1:above 08.0(C),Accumulative alarm 030(min)")}
            << false;
        TIndicatorSettings all;
        QStringList eight{days, interval, delay};
        // Thresholds 10 to 80 fill both integer digits. The pattern 00%1 gives times 001 to 008,
        // since n has one digit.
        for (int n = 1; n <= 8; ++n)
            eight << QStringLiteral("Alarm %1:above %2.0(C),Instantly 00%1(time)")
                         .arg(n)
                         .arg(QString::number(n * 10));
        QTest::newRow("all eight rules") << Edit([](TIndicatorSettings& s) {
            for (int n = 1; n <= 8; ++n)
                s.TemperatureAlarms[size_t(n - 1)] =
                    Rule(TAlarmRule::Above, qPrintable(QString::number(n * 10)), TAlarmRule::Instantly,
                         qPrintable(QString::number(n)));
        }) << eight << false;
        // Files must not depend on the computer's language.
        QTest::newRow("full stop under a comma locale")
            << Edit([](TIndicatorSettings& s) {
                   // Under the comma locale, "2.5" still reads as 2.5 and "1.5" days rounds to
                   // 002. "2,5" is unreadable and leaves the threshold empty.
                   s.TemperatureAlarms[0].Threshold = QStringLiteral("2.5");
                   s.TemperatureAlarms[1].Threshold = QStringLiteral("2,5");
                   s.RecordingDays = QStringLiteral("1.5");
               })
            << QStringList{QStringLiteral("Recording days:002days"), interval, delay,
                           QStringLiteral("Alarm 1:above 02.5(C),Accumulative alarm 030(min)"),
                           QStringLiteral("Alarm 2:below (C),Instantly 001(time)")}
            << true;
    }
    void lines()
    {
        QFETCH(Edit, edit);
        QFETCH(QStringList, lines);
        QFETCH(bool, german);
        // Set before building; cleanup() restores the C locale.
        if (german)
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TIndicatorSettings s = Example();
        edit(s);
        QCOMPARE(BuildTemperatureOnlySettingsLines(s), lines);
        // Recording lines end in CR CR LF, alarm lines in CR LF.
        QByteArray bytes;
        // The first three lines are the recording lines. The expected bytes are rebuilt from the
        // expected lines, so the line form and the text form must agree.
        for (qsizetype i = 0; i < lines.size(); ++i)
            bytes += lines[i].toLatin1() + (i < 3 ? "\r\r\n" : "\r\n");
        QCOMPARE(BuildTemperatureOnlySettingsText(s), bytes);
    }

    // Numbers the format cannot hold are refused before anything is written,
    // with a message that names the field; what it can hold passes, empty and
    // unreadable texts included (they are written as empty fields).
    void checkRefusesWhatTheFormatCannotHold_data()
    {
        QTest::addColumn<Edit>("edit");
        // The kind of the field the check refuses, with None when the check passes.
        QTest::addColumn<int>("kind"); // SettingsField::Kind, None when it passes
        // The refused rule, counted from 1, and 0 for a recording field or a pass.
        QTest::addColumn<int>("rule");
        const auto none = int(SettingsField::None);
        const auto days = int(SettingsField::RecordingDays);
        const auto interval = int(SettingsField::RecordingInterval);
        const auto delay = int(SettingsField::DelayedStart);
        const auto time = int(SettingsField::AlarmTime);
        // Taking a pointer to a member lets one helper make an edit for any of the three recording
        // texts.
        const auto set = [](QString TIndicatorSettings::*field, const char* text) {
            return Edit([field, text](TIndicatorSettings& s) { s.*field = QLatin1String(text); });
        };
        const auto setTime = [](int n, const char* text) {
            return Edit([n, text](TIndicatorSettings& s) {
                s.TemperatureAlarms[size_t(n - 1)].AlarmTime = QLatin1String(text);
            });
        };
        QTest::newRow("days 999") << set(&TIndicatorSettings::RecordingDays, "999") << none << 0;
        // 999 is the largest three-digit value, so 1000 is refused.
        QTest::newRow("days 1000") << set(&TIndicatorSettings::RecordingDays, "1000") << days << 0;
        // Rounding comes before the range check, so 999.5 becomes 1000 and is refused.
        QTest::newRow("days 999.5 rounds to 1000")
            << set(&TIndicatorSettings::RecordingDays, "999.5") << days << 0;
        QTest::newRow("days negative") << set(&TIndicatorSettings::RecordingDays, "-1") << days << 0;
        // Empty and lettered texts pass the check; they are written as empty fields.
        QTest::newRow("days empty") << set(&TIndicatorSettings::RecordingDays, "") << none << 0;
        QTest::newRow("days letters") << set(&TIndicatorSettings::RecordingDays, "abc") << none << 0;
        QTest::newRow("interval 99") << set(&TIndicatorSettings::RecordingInterval, "99") << none << 0;
        // The interval has two digits, so 99 passes and 100 is refused.
        QTest::newRow("interval 100") << set(&TIndicatorSettings::RecordingInterval, "100") << interval << 0;
        QTest::newRow("delay 1000") << set(&TIndicatorSettings::DelayedStart, "1000") << delay << 0;
        QTest::newRow("time 999") << setTime(2, "999") << none << 0;
        QTest::newRow("time 1000") << setTime(2, "1000") << time << 2;
        // A grouped time is refused rather than passed as unreadable, and the refusal names rule
        // 1.
        QTest::newRow("time grouped by the spinner") << setTime(1, "1,000") << time << 1;
        // Rule 3 follows disabled rule 2, so it is not written and its 10000 is not checked.
        QTest::newRow("time 10000 after the chain") << Edit([](TIndicatorSettings& s) {
            s.TemperatureAlarms[1].Enabled = false;
            s.TemperatureAlarms[2] = Rule(TAlarmRule::Above, "1", TAlarmRule::Instantly, "10000");
        }) << none << 0;
    }
    void checkRefusesWhatTheFormatCannotHold()
    {
        QFETCH(Edit, edit);
        QFETCH(int, kind);
        QFETCH(int, rule);
        TIndicatorSettings s = Example();
        edit(s);
        const ValidationResult check = CheckTemperatureOnlySettings(s);
        // A pass has kind None, rule 0 and no message. A refusal has all three set.
        QCOMPARE(check.ok, kind == SettingsField::None);
        QCOMPARE(int(check.field.kind), kind);
        QCOMPARE(check.field.rule, rule);
        QCOMPARE(check.message.isEmpty(), check.ok);
    }

    void refusalNamesTheFieldAndItsLimit()
    {
        TIndicatorSettings s = Example();
        s.TemperatureAlarms[1].AlarmTime = QStringLiteral("1,000");
        // The message quotes the text as entered, numbers the rule from 1 and gives the range 0 to
        // 999.
        QCOMPARE(CheckTemperatureOnlySettings(s).message,
                 QStringLiteral("The alarm time of alarm 2 \"1,000\" cannot be written: the settings file "
                                "holds whole numbers from 0 to 999 there. Please correct it."));
    }

    void writeReplacesWholeOrNotAtAll()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("SETTING.txt"));
        // An older file at the path shows that the write replaces it.
        QVERIFY(WriteBytes(path, "an older file"));
        const Result written = WriteTemperatureOnlySettingsText(Example(), path);
        QVERIFY2(written.ok, qPrintable(written.reason));
        QCOMPARE(ReadAll(path), kExampleBytes);
        // Only the target remains in the folder, so the write leaves no temporary file behind.
        QCOMPARE(DirEntries(dir.path()), QStringList{QStringLiteral("SETTING.txt")});

        const QString missing = dir.filePath(QStringLiteral("missing/SETTING.txt"));
        const Result refused = WriteTemperatureOnlySettingsText(Example(), missing);
        QVERIFY(!refused.ok);
        // message is the short text the user sees; reason carries the cause from the file system.
        QCOMPARE(refused.message, QStringLiteral("Save failed!"));
        QVERIFY2(refused.reason.contains(QLatin1String("does not exist")), qPrintable(refused.reason));
        // A failed write creates nothing at the path.
        QVERIFY(!QFile::exists(missing));
    }

    void reader_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("calls");
        // A positive value is the 1-based line at which the read failed.
        QTest::addColumn<int>("failedLine"); // 0: loads; -1: refused as a whole
        const QByteArray recording = "Recording days:090days\r\r\nRecording interval:05min\r\r\n"
                                     "Delayed start:030min\r\r\n";
        const QStringList recorded{QStringLiteral("days 90"), QStringLiteral("interval 5"),
                                   QStringLiteral("delay 30")};
        QTest::newRow("the example") << kExampleBytes << ExampleCalls() << 0;
        // The newer format has none of the labels where this reader looks.
        QTest::newRow("a profile of the newer format") << WorkedExampleBytes() << QStringList() << 0;
        // The newer format's own defaults load too, and set nothing this reader looks at.
        QTest::newRow("the newer format's defaults")
            << BuildSettingsText(TIndicatorSettings(), kWorkedExampleUtc) << QStringList() << 0;
        // The data is the example's own. reader() and wholeLoad() append a fourth recording line
        // after rule 2, which rule 3 does not take.
        QTest::newRow("rules stop after rule 2") << kExampleBytes << ExampleCalls() << 0;
        QTest::newRow("a line not of rule 1 is not looked at again for rule 2")
            << recording + "Alarm 2:above 10.0(C),Instantly 005(time)\r\n"
                           "Alarm 2:below 12.34(C),Accumulative alarm 120(min)\r\n"
            << recorded + QStringList{QStringLiteral("enable 2"), QStringLiteral("direction 2 1"),
                                      QStringLiteral("threshold 2 12.3"), QStringLiteral("condition 2 0"),
                                      QStringLiteral("time 2 120")}
            << 0;
        QTest::newRow("a recording line without its label is skipped")
            << QByteArray("Recording days:007days\r\r\nsomething else\r\r\nDelayed start:015min\r\r\n")
            << QStringList{QStringLiteral("days 7"), QStringLiteral("delay 15")} << 0;
        // Thresholds keep three significant digits, so 104.5 reads as 105.0.
        QTest::newRow("three significant digits")
            << recording + "Alarm 1:above 104.5(C),Instantly 001(time)\r\n"
            << recorded + QStringList{QStringLiteral("enable 1"), QStringLiteral("direction 1 0"),
                                      QStringLiteral("threshold 1 105.0"), QStringLiteral("condition 1 1"),
                                      QStringLiteral("time 1 1")}
            << 0;
        // Nine rule lines, one more than there are rules. The ninth is not read, and the file
        // still loads.
        QByteArray nine = recording;
        for (int n = 1; n <= 9; ++n)
            nine += QStringLiteral("Alarm %1:below 01.0(C),Instantly 001(time)\r\n").arg(n).toLatin1();
        QStringList eight = recorded;
        for (int n = 1; n <= 8; ++n)
            eight << QStringLiteral("enable %1").arg(n) << QStringLiteral("direction %1 1").arg(n)
                  << QStringLiteral("threshold %1 1.0").arg(n) << QStringLiteral("condition %1 1").arg(n)
                  << QStringLiteral("time %1 1").arg(n);
        QTest::newRow("at most eight rules") << nine << eight << 0;
        // Failures keep what was set before them.
        QTest::newRow("an empty recording field")
            << QByteArray("Recording days:days\r\r\n") + recording << QStringList() << 1;
        QTest::newRow("a threshold that is no number")
            << recording + "Alarm 1:above x(C),Instantly 001(time)\r\n"
            << recorded + QStringList{QStringLiteral("enable 1"), QStringLiteral("direction 1 0")} << 4;
        // Without (C) after it, the threshold is not read either.
        QTest::newRow("a line without the unit mark")
            << recording + "Alarm 1:above 08.0,Instantly 001(time)\r\n"
            << recorded + QStringList{QStringLiteral("enable 1"), QStringLiteral("direction 1 0")} << 4;
        // Threshold and condition are set before the time is read, so a missing time fails after
        // both are set.
        QTest::newRow("a time that is no number")
            << recording + "Alarm 1:above 08.0(C),Instantly (time)\r\n"
            << recorded + QStringList{QStringLiteral("enable 1"), QStringLiteral("direction 1 0"),
                                      QStringLiteral("threshold 1 8.0"), QStringLiteral("condition 1 1")}
            << 4;
        // Without the condition words, the rule stops right after its threshold.
        QTest::newRow("no condition")
            << recording + "Alarm 1:above 08.0(C),030(min)\r\n"
            << recorded + QStringList{QStringLiteral("enable 1"), QStringLiteral("direction 1 0"),
                                      QStringLiteral("threshold 1 8.0")}
            << 4;
        QTest::newRow("ends before its recording lines")
            << QByteArray("Recording days:001days\r\r\n") << QStringList{QStringLiteral("days 1")} << 2;
        QTest::newRow("an empty file") << QByteArray() << QStringList() << 1;
        // No settings text, as the newer reader sees it.
        QTest::newRow("three lines and none of its keys")
            << QByteArray("Dear Ms Quinn,\r\nthe figures for May\r\nare attached.\r\n") << QStringList()
            << -1;
        QByteArray unread = recording;
        for (int n = 1; n <= 8; ++n)
            unread += "(no rule)\r\n";
        QTest::newRow("a control character after the lines looked at") << unread + "\x1b[0m\r\n"
                                                                       << recorded << 12;
    }
    void reader()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, calls);
        QFETCH(int, failedLine);
        // The extra line names a recording field but ends in CR LF like an alarm line, and rule 3
        // does not take it.
        if (QByteArray(QTest::currentDataTag()) == "rules stop after rule 2")
            file += "Recording days:100days\r\n"; // a fourth line for rule 3, not its own
        QBuffer device(&file);
        QVERIFY(device.open(QIODevice::ReadOnly));
        // Starting from Unread() makes every field the reader sets show up in Changes().
        TIndicatorSettings read = Unread();
        const ProfileReadResult result = ReadTemperatureOnlyProfile(device, read);
        QCOMPARE(Changes(read), calls);
        QCOMPARE(result.ok, failedLine == 0);
        // line is 0 both on success and on a refusal of the whole file, since qMax turns -1 into
        // 0.
        QCOMPARE(result.line, qMax(failedLine, 0));
        // reason is empty exactly when the read succeeded.
        QCOMPARE(result.reason.isEmpty(), result.ok);
    }

    // The same files loaded whole or not at all: a profile read to its end
    // gives the same values, a failing one none.
    void wholeLoad_data() { reader_data(); }
    void wholeLoad()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, calls);
        QFETCH(int, failedLine);
        // The same extra line as in reader(), so both readers see the same file for this row.
        if (QByteArray(QTest::currentDataTag()) == "rules stop after rule 2")
            file += "Recording days:100days\r\n";
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("profile.txt"));
        QVERIFY(WriteBytes(path, file));
        // Holds something, to show that a failed load never writes it.
        TIndicatorSettings read = Unread();
        // "untouched" marks the output record. A failed load must leave it just as it is, so
        // Changes() shows only "days untouched".
        read.RecordingDays = QStringLiteral("untouched");
        // On success the whole output becomes the base with the file read over it. Fields the file
        // leaves alone take the base's "555" and do not keep "untouched", which is why the
        // expected calls match reader().
        const Result result = ReadTemperatureOnlyProfileWhole(path, Unread(), &read);
        QCOMPARE(result.ok, failedLine == 0);
        QCOMPARE(Changes(read), result.ok ? calls : QStringList{QStringLiteral("days untouched")});
        QCOMPARE(result.message, result.ok ? QStringLiteral("Profile load successed!")
                                           : QStringLiteral("Profile load failed!"));
        if (failedLine > 0)
            QVERIFY2(result.reason.startsWith(QStringLiteral("Line %1 ").arg(failedLine)),
                     qPrintable(result.reason));
        if (failedLine < 0)
            QCOMPARE(result.reason, QStringLiteral("Not one line of the file is a line of a settings text."));
    }

    void readerReportsAMissingFile()
    {
        QTemporaryDir dir;
        TIndicatorSettings read = Unread();
        // The path overload reads from a file rather than a device.
        const ProfileReadResult result =
            ReadTemperatureOnlyProfile(dir.filePath(QStringLiteral("none.txt")), read);
        QVERIFY(!result.ok);
        // A missing file is no line fault, so line stays 0 while ok is false, and nothing is set.
        QCOMPARE(result.line, 0);
        QVERIFY2(result.reason.contains(QLatin1String("does not exist")), qPrintable(result.reason));
        QVERIFY(Changes(read).isEmpty());
    }
};

// Runs the tests on a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestTemperatureOnlySettings)
#include "test_temperatureonly.moc"
