/*
 * Tests the profile reader, which parses a settings text into the TIndicatorSettings record inside
 * a ProfileSettings target. Each test builds bytes, either the worked example, a text from
 * BuildSettingsText, or a hand-edited variant of one. It feeds them to ReadProfile through a
 * QBuffer, a file or a failing device, then checks the record with SettingsDifferences or by
 * writing it back and comparing texts. A fixed clock is set before every test and cleared after
 * it, so every text written with NowUtc() has the same time line. Failure rows check the reported
 * line and reason, and which fields were already changed when the read stopped; ReadProfileWhole
 * must leave its target untouched on any failure.
 */
#include "ProfileTestSupport.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"
#include "WorkedExample.h"

#include "base/Clock.h"
#include "base/Prompt.h"
#include "settings/ProfileReader.h"
#include "settings/SettingsText.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <functional>

using namespace paramconfig;

namespace {

// A window that has been used before the load: every field the example sets
// holds something else, so each one has to come from the file.
TIndicatorSettings UsedWindow()
{
    TIndicatorSettings s;
    s.RecordingDays = QStringLiteral("7");
    s.RecordingInterval = QStringLiteral("3");
    s.DelayEnabled = false;
    s.DelayedStart = QStringLiteral("9");
    s.StopMode = 0;
    s.Language = 0;
    s.TemperatureUnit = 1;
    s.TimesOfUse = 0;
    s.OutputPdf = false;
    s.OutputCsv = false;
    s.PdfShowDevice = true;
    s.PdfShowUrl = true;
    s.PdfShowUsbName = true;
    s.PdfLogo = QStringLiteral("old logo");
    s.PdfTimeFormat = 1;
    s.PdfDeviceId = QStringLiteral("OLD");
    s.TimeZoneIndex = 3;
    s.CollectTemperature = false;
    s.CollectHumidity = false;
    // Temperature rules 1 and 4 and humidity rule 2 start switched on, so the tests can see the
    // load switch rules off while keeping their values.
    s.TemperatureAlarms[0] = Rule(1, QStringLiteral("1"), 1, QStringLiteral("5"));
    s.TemperatureAlarms[3] = Rule(1, QStringLiteral("50.0"), 1, QStringLiteral("7"));
    s.HumidityAlarms[1] = Rule(1, QStringLiteral("40.0"), 0, QStringLiteral("20"));
    return s;
}

// UsedWindow() after loading the worked example.
TIndicatorSettings WorkedExampleLoaded()
{
    // Starting from UsedWindow means a field the example does not touch, such as ProbeType or
    // PdfDevice, keeps the used value rather than a default.
    TIndicatorSettings s = UsedWindow();
    s.RecordingDays = QStringLiteral("90");
    s.RecordingInterval = QStringLiteral("10");
    s.DelayEnabled = true;
    s.DelayedStart = QStringLiteral("30");
    s.StopMode = 1;
    s.Language = 1;
    s.TemperatureUnit = 0;
    s.TimesOfUse = 1;
    s.OutputPdf = true;
    s.OutputCsv = true;
    s.PdfShowLogo = true;
    s.PdfLogo = QStringLiteral("Please write your Logo");
    s.PdfShowDevice = false;
    s.PdfShowTimeFormat = true;
    s.PdfTimeFormat = 0;
    s.PdfShowUrl = false;
    s.PdfShowUsbName = false;
    s.PdfShowDeviceId = true;
    s.PdfDeviceId = QStringLiteral("180500004A");
    s.PdfShowTripDescription = true;
    s.PdfTripDescription = QStringLiteral("New York to Canada");
    s.TimeZoneIndex = 40;
    s.CollectTemperature = true;
    s.CollectHumidity = true;
    s.TemperatureAlarms[0] = Rule(0, QStringLiteral("8.0"), 0, QStringLiteral("30"));
    s.TemperatureAlarms[1] = Rule(1, QStringLiteral("2.0"), 0, QStringLiteral("60"));
    // Traced from the example's "Alarm 3:above 25.0(C),Instantly 00001(time)": "above" gives
    // direction 0, "Instantly" gives condition 1, and the time 00001 is read as "1".
    s.TemperatureAlarms[2] = Rule(0, QStringLiteral("25.0"), 1, QStringLiteral("1"));
    s.TemperatureAlarms[3].Enabled = false; // switched off by the reset, values kept
    s.HumidityAlarms[0] = Rule(0, QStringLiteral("80.0"), 0, QStringLiteral("120"));
    s.HumidityAlarms[1].Enabled = false;
    return s;
}

// The QBuffer only exists for this call, so ReadProfile has to finish with the device before
// returning; the device overload is used here so tests need no file on disk.
ProfileReadResult ReadBytes(const QByteArray& bytes, ProfileSettings& target)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadProfile(buffer, target);
}

// Replaces one whole line (without its terminator) of a text.
QByteArray ReplaceLine(QByteArray bytes, const QByteArray& line, const QByteArray& replacement)
{
    // Only the first occurrence is replaced. The searched line must be present, because every data
    // row built with this helper depends on the edit actually happening.
    const qsizetype at = bytes.indexOf(line);
    Q_ASSERT(at >= 0);
    return bytes.replace(at, line.size(), replacement);
}

// A device that hands out `limit` bytes and then reports a read error.
class FailingDevice final : public QIODevice
{
public:
    FailingDevice(QByteArray data, qint64 limit) : m_data(std::move(data)), m_limit(limit) {}

protected:
    // Once the position reaches the limit, every later call fails and sets the error text that
    // readErrorFails expects to find in the reader's reason.
    qint64 readData(char* out, qint64 max) override
    {
        if (m_pos >= m_limit) {
            setErrorString(QStringLiteral("device removed"));
            return -1;
        }
        // n is the smallest of the caller's room, the bytes left before the limit and the bytes
        // left in the data. If the limit lies past the data, the device returns 0 at the end of
        // the data instead of failing.
        const qint64 n = std::min({max, m_limit - m_pos, qint64(m_data.size()) - m_pos});
        std::memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    // The device is opened read-only, so writes are refused.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_limit;
    qint64 m_pos = 0;
};

// A fixed instant with a one-hour offset, so the time line BuildSettingsText writes from NowUtc()
// is the same in every run and texts can be compared byte for byte.
const QDateTime kClock(QDate(2025, 12, 9), QTime(10, 30), QTimeZone(3600));

} // namespace

class TestProfileReader : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and cleanup after it.
    void init() { SetFixedClock(kClock); }
    // An empty QDateTime removes the fixed clock again, so it cannot carry over into other tests.
    void cleanup() { SetFixedClock({}); }

    void workedExampleGivesBackEveryField();
    void lineEnds_data();
    void lineEnds();
    void roundTrip_data();
    void roundTrip();
    void fahrenheitIsAppliedBeforeTheAlarms();
    void emptyFileResetsTheAlarmPart();
    void csvOnlyKeepsShowFlags();
    void eightTemperatureRulesThenHumidity();
    void humidityWithoutTemperature();
    void lineOutOfPlaceIsSkipped();
    void failures_data();
    void failures();
    void pdfTextContainingAnotherKey();
    void windows1252Texts();
    void megabyteLine();
    void noSettingsLineIsNoProfile_data();
    void noSettingsLineIsNoProfile();
    void overlongLineFails();
    void readErrorFails();
    void aWholeRecordKeepsItsAlarmChainOnly();
    void failedLoadChangesNothingAndSaysWhy();
    void successSaysSo();
};

void TestProfileReader::workedExampleGivesBackEveryField()
{
    const QByteArray bytes = WorkedExampleBytes();
    // Pinning the size and the count of LF bytes makes any change to the worked example fail here
    // first, before the field checks below.
    QCOMPARE(bytes.size(), 635);
    QCOMPARE(bytes.count('\n'), 21);

    // The example is written to a real file so that the path overload of ReadProfile, and not only
    // the device overload, is exercised.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("setting09122025.txt"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    ProfileSettings target{UsedWindow()};
    const ProfileReadResult result = ReadProfile(path, target);
    QVERIFY2(result.ok, qPrintable(result.reason));
    // SettingsDifferences yields one line per field that differs, and the lines are joined into
    // the failure message.
    const QStringList diff = SettingsDifferences(target.settings, WorkedExampleLoaded());
    QVERIFY2(diff.isEmpty(), qPrintable(diff.join(QLatin1Char('\n'))));

    // Rule 3 on shows row 4; rule 4 itself is never switched on.
    QVERIFY(target.settings.TemperatureAlarms[2].Enabled);
    // The temperature alarms were listed in the file even though rule 4 ends up off.
    QVERIFY(!target.settings.TemperatureAlarms[3].Enabled);
    QVERIFY(target.temperatureAlarmsListed);
    // The writer gives the same file back for what was loaded.
    QCOMPARE(BuildSettingsText(target.settings, NowUtc()), bytes);
}

void TestProfileReader::lineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray written = WorkedExampleBytes();
    // Removing every CR leaves LF-only line ends.
    QByteArray lf = written;
    lf.replace("\r", "");
    // After the LF-only copy, each LF gets exactly one CR before it, giving pure CR LF.
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    QTest::newRow("CR CR LF and CR LF, as written") << written;
    QTest::newRow("LF only") << lf;
    QTest::newRow("CR LF only") << crlf;
    // chopped(2) drops the last two bytes of the written text, so the final line loses its LF and
    // one CR.
    QTest::newRow("no terminator after the last line") << written.chopped(2);
    QTest::newRow("blank lines after the end") << written + "\r\n\r\n\r\n";
    // A lone CR is dropped wherever it stands.
    QTest::newRow("lone CR inside lines")
        << ReplaceLine(ReplaceLine(written, "Stop mode:automatic", "Stop\r mode:auto\rmatic"),
                       "Recording days:090days", "Recording\r days:0\r90days");
}

void TestProfileReader::lineEnds()
{
    // Every variant of the line ends must load to exactly the same record as the bytes that were
    // written.
    QFETCH(QByteArray, bytes);
    ProfileSettings target{UsedWindow()};
    const ProfileReadResult result = ReadBytes(bytes, target);
    QVERIFY2(result.ok, qPrintable(result.reason));
    const QStringList diff = SettingsDifferences(target.settings, WorkedExampleLoaded());
    QVERIFY2(diff.isEmpty(), qPrintable(diff.join(QLatin1Char('\n'))));
}

void TestProfileReader::roundTrip_data()
{
    QTest::addColumn<TIndicatorSettings>("written");
    // The record whose text the load must reproduce: `written` less the
    // documented losses (probe "out", thresholds in the window's form).
    QTest::addColumn<TIndicatorSettings>("expected");

    // Each row is a record edited from defaults by `make`, plus an expected copy with `losses`
    // applied. A row without losses expects the record back unchanged.
    const auto row = [](const char* name, const std::function<void(TIndicatorSettings&)>& make,
                        const std::function<void(TIndicatorSettings&)>& losses = {}) {
        TIndicatorSettings s;
        make(s);
        // The copy is taken before the losses are applied, so `written` still carries values that
        // do not survive the load.
        TIndicatorSettings e = s;
        if (losses)
            losses(e);
        QTest::newRow(name) << s << e;
    };

    row("defaults", [](TIndicatorSettings&) {});
    row("all PDF items", [](TIndicatorSettings& s) {
        s.OutputCsv = true;
        s.PdfShowLogo = s.PdfShowDevice = s.PdfShowTimeFormat = s.PdfShowUrl = true;
        s.PdfShowUsbName = s.PdfShowDeviceId = s.PdfShowTripDescription = true;
        s.PdfLogo = QStringLiteral("ACME Cold Chain");
        s.PdfDevice = QStringLiteral("Reefer 12");
        s.PdfTimeFormat = 1;
        s.PdfUrl = QStringLiteral("https://acme.example/track?id=7");
        s.PdfUsbName = QStringLiteral("USB.");
        s.PdfDeviceId = QStringLiteral("A1");
        s.PdfTripDescription = QStringLiteral("Rotterdam > Lyon, 2 stops.");
    });
    row("PDF with no customisation", [](TIndicatorSettings& s) { s.OutputCsv = false; });
    row("CSV only", [](TIndicatorSettings& s) {
        s.OutputPdf = false;
        s.OutputCsv = true;
        s.PdfShowLogo = true;
    });
    row("neither temperature nor humidity", [](TIndicatorSettings& s) {
        s.CollectTemperature = false;
        s.TemperatureAlarms[0] = Rule(0, QStringLiteral("5"), 0, QStringLiteral("10"));
    });
    row("humidity only", [](TIndicatorSettings& s) {
        s.CollectTemperature = false;
        s.CollectHumidity = true;
        s.HumidityAlarms[0] = Rule(0, QStringLiteral("80"), 0, QStringLiteral("120"));
        s.HumidityAlarms[1] = Rule(1, QStringLiteral("15.5"), 1, QStringLiteral("3"));
    });
    row("eight rules in both sets", [](TIndicatorSettings& s) {
        s.CollectHumidity = true;
        // Thresholds run from -100 to 100 and include one and two fractional digits; index i goes
        // to rule i + 1.
        const char* thresholds[] = {"-100", "-20.5", "0", "8", "9.7", "12.34", "99.96", "100"};
        // Direction alternates 0, 1 with i, and condition follows (i / 2) % 2, giving 0, 0, 1, 1,
        // 0, 0, 1, 1.
        const char* times[] = {"0", "1", "10", "90", "120", "1,000", "9999", "10000"};
        for (int i = 0; i < 8; ++i) {
            s.TemperatureAlarms[i] =
                Rule(i % 2, QLatin1StringView(thresholds[i]), (i / 2) % 2, QLatin1StringView(times[i]));
            // Humidity thresholds are i * 12.5, from 0 to 87.5, and use the times in reverse
            // order, so both sets are seen to be read independently.
            s.HumidityAlarms[i] =
                Rule((i + 1) % 2, QString::number(i * 12.5), i % 2, QLatin1StringView(times[7 - i]));
        }
    });
    // Rule 2 is on while rule 1 is off. The round trip only compares texts, so whatever alarm the
    // writer leaves out, the load has to leave out too.
    row("broken chain writes no alarm", [](TIndicatorSettings& s) {
        s.TemperatureAlarms[1] = Rule(0, QStringLiteral("5"), 0, QStringLiteral("10"));
    });
    row("unit F", [](TIndicatorSettings& s) {
        s.TemperatureUnit = 1;
        s.TemperatureAlarms[0] = Rule(0, QStringLiteral("212"), 0, QStringLiteral("30"));
        s.TemperatureAlarms[1] = Rule(1, QStringLiteral("-148"), 1, QStringLiteral("2"));
        s.TemperatureAlarms[2] = Rule(0, QStringLiteral("98.6"), 0, QStringLiteral("60"));
    });
    row("Russian, manual stop, single use, delay off", [](TIndicatorSettings& s) {
        s.StopMode = 0;
        s.Language = 0;
        s.TimesOfUse = 0;
        s.DelayEnabled = false;
        s.RecordingDays = QStringLiteral("400");
        s.RecordingInterval = QStringLiteral("99");
    });
    row("delay on with 0", [](TIndicatorSettings& s) { s.DelayedStart = QStringLiteral("0"); });
    // ProbeType 1 is not given back by the load; the loaded record has 0 and so writes the text of
    // a record with ProbeType 0.
    row(
        "probe out comes back as in", [](TIndicatorSettings& s) { s.ProbeType = 1; },
        [](TIndicatorSettings& e) { e.ProbeType = 0; });
    // Written as "-00.0", read as -0.0 and written again as "-00.0": the
    // profile's own bytes, so its SHA-256 matches the device's.
    row(
        "negative zero threshold keeps its sign",
        [](TIndicatorSettings& s) {
            s.TemperatureAlarms[0] = Rule(0, QStringLiteral("-0.04"), 0, QStringLiteral("5"));
        },
        [](TIndicatorSettings& e) { e.TemperatureAlarms[0].Threshold = QStringLiteral("-0.0"); });
    // Each index is written and read back, and the row name uses the zone's own text from
    // TimeZoneText.
    for (const int zone : {0, 14, 23, 24, 25, 40, 48}) {
        const QByteArray name = "time zone " + TimeZoneText(zone).toLatin1();
        row(name.constData(), [zone](TIndicatorSettings& s) { s.TimeZoneIndex = zone; });
    }
}

void TestProfileReader::roundTrip()
{
    QFETCH(TIndicatorSettings, written);
    QFETCH(TIndicatorSettings, expected);
    // The text is written from `written` and loaded into a fresh target.
    const QByteArray bytes = BuildSettingsText(written, NowUtc());

    ProfileSettings target; // a freshly opened window
    const ProfileReadResult result = ReadBytes(bytes, target);
    QVERIFY2(result.ok, qPrintable(result.reason));
    // Texts are compared, not records, so values the load normalises, such as "212" coming back as
    // "212.0", still count as equal when they write the same bytes.
    QCOMPARE(BuildSettingsText(target.settings, NowUtc()), BuildSettingsText(expected, NowUtc()));
}

void TestProfileReader::fahrenheitIsAppliedBeforeTheAlarms()
{
    TIndicatorSettings s;
    s.TemperatureUnit = 1;
    s.TemperatureAlarms[0] = Rule(0, QStringLiteral("212"), 0, QStringLiteral("30"));
    s.TemperatureAlarms[1] = Rule(1, QStringLiteral("-4"), 0, QStringLiteral("60"));

    ProfileSettings target; // starts in C
    // The target starts in C, so reading the unit line first is what lets the Fahrenheit
    // thresholds below stay as written.
    QVERIFY(ReadBytes(BuildSettingsText(s, NowUtc()), target).ok);
    QCOMPARE(target.settings.TemperatureUnit, 1);
    // Shown as written, not converted: the editor switches the unit before
    // it puts any alarm (test_uploadtodevicefrm, a Fahrenheit profile).
    QCOMPARE(target.settings.TemperatureAlarms[0].Threshold, QStringLiteral("212.0"));
    QCOMPARE(target.settings.TemperatureAlarms[1].Threshold, QStringLiteral("-4.0"));
}

void TestProfileReader::emptyFileResetsTheAlarmPart()
{
    // Both collect flags start on, so the test can see the empty file switch them off.
    TIndicatorSettings start = UsedWindow();
    start.CollectTemperature = true;
    start.CollectHumidity = true;
    ProfileSettings target{start};
    // Empty input is a successful load, not a failure.
    const ProfileReadResult result = ReadBytes({}, target);
    QVERIFY2(result.ok, qPrintable(result.reason));

    // Expected: only the collect flags and every rule's Enabled switch change; thresholds, times
    // and all non-alarm fields keep their values.
    TIndicatorSettings expected = start;
    expected.CollectTemperature = false;
    expected.CollectHumidity = false;
    for (TAlarmRule& r : expected.TemperatureAlarms)
        r.Enabled = false;
    for (TAlarmRule& r : expected.HumidityAlarms)
        r.Enabled = false;
    const QStringList diff = SettingsDifferences(target.settings, expected);
    QVERIFY2(diff.isEmpty(), qPrintable(diff.join(QLatin1Char('\n'))));
    // No alarm list was read, so the flag stays false.
    QVERIFY(!target.temperatureAlarmsListed);
}

void TestProfileReader::csvOnlyKeepsShowFlags()
{
    TIndicatorSettings s;
    s.OutputPdf = false;
    s.OutputCsv = true;

    // The start record has show flags and a time format that the CSV-only text does not mention.
    TIndicatorSettings start;
    start.PdfShowLogo = start.PdfShowUrl = start.PdfShowTimeFormat = true;
    start.PdfTimeFormat = 1;
    ProfileSettings target{start};
    QVERIFY(ReadBytes(BuildSettingsText(s, NowUtc()), target).ok);
    // With PDF output off, the PDF show flags and time format are not read from the text, so the
    // start values must survive.
    QCOMPARE(target.settings.OutputPdf, false);
    QCOMPARE(target.settings.OutputCsv, true);
    QCOMPARE(target.settings.PdfShowLogo, true);
    QCOMPARE(target.settings.PdfShowUrl, true);
    QCOMPARE(target.settings.PdfShowTimeFormat, true);
    QCOMPARE(target.settings.PdfTimeFormat, 1);
}

void TestProfileReader::eightTemperatureRulesThenHumidity()
{
    TIndicatorSettings s;
    s.CollectHumidity = true;
    // Rule i gets threshold i * 5 and time 10 * (i + 1); for example i = 3 writes "15" and 40,
    // read back as "15.0" and "40".
    for (int i = 0; i < 8; ++i)
        s.TemperatureAlarms[i] = Rule(i % 2, QString::number(i * 5), 0, QString::number(10 * (i + 1)));
    s.HumidityAlarms[0] = Rule(0, QStringLiteral("70"), 1, QStringLiteral("2"));
    s.HumidityAlarms[1] = Rule(1, QStringLiteral("30"), 0, QStringLiteral("40"));

    ProfileSettings target;
    QVERIFY(ReadBytes(BuildSettingsText(s, NowUtc()), target).ok);
    for (int i = 0; i < 8; ++i) {
        const TAlarmRule& r = target.settings.TemperatureAlarms[i];
        QVERIFY2(r.Enabled, qPrintable(QStringLiteral("temperature rule %1").arg(i + 1)));
        // Thresholds come back with one decimal appended, as QStringLiteral("%1.0") expects.
        QCOMPARE(r.Threshold, QStringLiteral("%1.0").arg(i * 5));
        QCOMPARE(r.AlarmTime, QString::number(10 * (i + 1)));
    }
    QVERIFY(target.settings.CollectHumidity);
    // Humidity rules after the full eight temperature rules are still found, with their thresholds
    // likewise given one decimal.
    QCOMPARE(target.settings.HumidityAlarms[0], Rule(0, QStringLiteral("70.0"), 1, QStringLiteral("2")));
    QCOMPARE(target.settings.HumidityAlarms[1], Rule(1, QStringLiteral("30.0"), 0, QStringLiteral("40")));
    QVERIFY(!target.settings.HumidityAlarms[2].Enabled);
}

void TestProfileReader::humidityWithoutTemperature()
{
    TIndicatorSettings s;
    s.CollectTemperature = false;
    s.CollectHumidity = true;
    s.HumidityAlarms[0] = Rule(0, QStringLiteral("80"), 0, QStringLiteral("120"));

    // Start in F, so the test can tell that a text with temperature off does not reset the unit.
    TIndicatorSettings start;
    start.TemperatureUnit = 1;
    ProfileSettings target{start};
    QVERIFY(ReadBytes(BuildSettingsText(s, NowUtc()), target).ok);
    QVERIFY(!target.settings.CollectTemperature);
    QVERIFY(target.settings.CollectHumidity);
    QCOMPARE(target.settings.TemperatureUnit, 1); // no unit line, the unit stays
    QCOMPARE(target.settings.HumidityAlarms[0], Rule(0, QStringLiteral("80.0"), 0, QStringLiteral("120")));
    QVERIFY(!target.temperatureAlarmsListed);
}

void TestProfileReader::lineOutOfPlaceIsSkipped()
{
    // Without the "Times of use" line every later step looks at a line too far
    // on and finds no key of its own: those fields keep their values, and it
    // is not a failure.
    QByteArray bytes = WorkedExampleBytes();
    // The whole line and its CR CR LF terminator are removed, so every later line moves up by one.
    bytes.remove(bytes.indexOf("Times of use:many"), int(qstrlen("Times of use:many\r\r\n")));
    ProfileSettings target{UsedWindow()};
    const ProfileReadResult result = ReadBytes(bytes, target);
    QVERIFY2(result.ok, qPrintable(result.reason));

    // The unit line switches temperature on, but its alarms are never listed.
    QVERIFY(!target.temperatureAlarmsListed);
    // Only the lines read before the gap count here: stop mode, language, and the unit line's C
    // with temperature collection on. The alarm reset also applies, and all other fields stay as
    // UsedWindow set them.
    TIndicatorSettings expected = UsedWindow();
    expected.StopMode = 1;
    expected.Language = 1;
    expected.CollectTemperature = true;
    expected.TemperatureUnit = 0;
    for (TAlarmRule& r : expected.TemperatureAlarms)
        r.Enabled = false;
    for (TAlarmRule& r : expected.HumidityAlarms)
        r.Enabled = false;
    const QStringList diff = SettingsDifferences(target.settings, expected);
    QVERIFY2(diff.isEmpty(), qPrintable(diff.join(QLatin1Char('\n'))));
}

void TestProfileReader::failures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A non-zero value is the one-based line the reader must report as failed.
    QTest::addColumn<int>("failedLine"); // 0: the load succeeds
    QTest::addColumn<TIndicatorSettings>("expected");

    const QByteArray example = WorkedExampleBytes();
    const TIndicatorSettings before = UsedWindow();
    const TIndicatorSettings loaded = WorkedExampleLoaded();

    // What the example sets up to and including the time zone line.
    TIndicatorSettings upToZone = loaded;
    upToZone.RecordingDays = before.RecordingDays;
    upToZone.RecordingInterval = before.RecordingInterval;
    upToZone.DelayEnabled = before.DelayEnabled;
    upToZone.DelayedStart = before.DelayedStart;
    upToZone.CollectHumidity = false;
    // Rules 1 to 3 are never reached, so they keep UsedWindow's values, with the reset switching
    // rule 1 off; rule 4 is already off in `loaded`.
    for (int i = 0; i < 3; ++i)
        upToZone.TemperatureAlarms[i] = before.TemperatureAlarms[i];
    upToZone.TemperatureAlarms[0].Enabled = false;
    upToZone.HumidityAlarms[0] = before.HumidityAlarms[0];

    // upToDays is one step further: the days line was read and the failure is on the interval
    // line.
    TIndicatorSettings upToDays = upToZone;
    upToDays.RecordingDays = loaded.RecordingDays;

    {
        const TIndicatorSettings& e = upToZone;
        QTest::newRow("days line cut short")
            << ReplaceLine(example, "Recording days:090days", "Recording days:") << 13 << e;
        QTest::newRow("days not digits")
            << ReplaceLine(example, "Recording days:090days", "Recording days:0x0days") << 13 << e;
        QTest::newRow("days with a sign")
            << ReplaceLine(example, "Recording days:090days", "Recording days:-90days") << 13 << e;
    }
    {
        // This record `e` is not used by any row below.
        TIndicatorSettings e = upToZone;
        e.RecordingDays = QStringLiteral("9");
        e.RecordingInterval = loaded.RecordingInterval;
        e.DelayEnabled = loaded.DelayEnabled;
        e.DelayedStart = loaded.DelayedStart;
        // A short number is read as far as the line goes; the rest follows.
        TIndicatorSettings ok = loaded;
        ok.RecordingDays = QStringLiteral("9");
        // "9" at the very end of the line is accepted as the day count, and the rest of the file
        // loads as usual.
        QTest::newRow("days of one digit at the end of the line")
            << ReplaceLine(example, "Recording days:090days", "Recording days:9") << 0 << ok;
    }
    QTest::newRow("interval not a number")
        << ReplaceLine(example, "Recording interval:10min", "Recording interval:1min") << 14 << upToDays;
    {
        // A delay of 000 is read as zero and also turns DelayEnabled off, with DelayedStart "0".
        TIndicatorSettings e = loaded;
        e.DelayEnabled = false;
        e.DelayedStart = QStringLiteral("0");
        QTest::newRow("delay 000 switches the delay off")
            << ReplaceLine(example, "Delayed start:030min", "Delayed start:000min") << 0 << e;
    }

    // The alarm lines: what was set before the fault stays.
    TIndicatorSettings upToRule2 = loaded;
    upToRule2.TemperatureAlarms[2] = before.TemperatureAlarms[2];
    upToRule2.CollectHumidity = false;
    upToRule2.HumidityAlarms[0] = before.HumidityAlarms[0];
    upToRule2.HumidityAlarms[0].Enabled = false;
    const QByteArray rule3 = "Alarm 3:above 25.0(C),Instantly 00001(time)";
    {
        TIndicatorSettings e = upToRule2;
        // At each of these faults rule 3 has already been switched on and its direction "above"
        // read, but its threshold has not been stored.
        e.TemperatureAlarms[2].Enabled = true;
        e.TemperatureAlarms[2].Direction = 0;
        QTest::newRow("unit mark missing")
            << ReplaceLine(example, rule3, "Alarm 3:above 25.0,Instantly 00001(time)") << 19 << e;
        QTest::newRow("other unit's mark")
            << ReplaceLine(example, rule3, "Alarm 3:above 25.0(F),Instantly 00001(time)") << 19 << e;
        QTest::newRow("line cut inside the threshold")
            << ReplaceLine(example, rule3, "Alarm 3:above 2") << 19 << e;
        QTest::newRow("threshold with a comma")
            << ReplaceLine(example, rule3, "Alarm 3:above 25,0(C),Instantly 00001(time)") << 19 << e;
        QTest::newRow("threshold too large")
            << ReplaceLine(example, rule3, "Alarm 3:above 1e999(C),Instantly 00001(time)") << 19 << e;
        QTest::newRow("empty threshold")
            << ReplaceLine(example, rule3, "Alarm 3:above (C),Instantly 00001(time)") << 19 << e;
    }
    {
        // At these faults the threshold "25.0" and condition 1 (Instantly) have been stored before
        // the time part fails.
        TIndicatorSettings e = upToRule2;
        e.TemperatureAlarms[2].Enabled = true;
        e.TemperatureAlarms[2].Direction = 0;
        e.TemperatureAlarms[2].Threshold = QStringLiteral("25.0");
        e.TemperatureAlarms[2].Condition = 1;
        QTest::newRow("time without digits")
            << ReplaceLine(example, rule3, "Alarm 3:above 25.0(C),Instantly abcde(time)") << 19 << e;
        QTest::newRow("time with a fraction")
            << ReplaceLine(example, rule3, "Alarm 3:above 25.0(C),Instantly 001.5(time)") << 19 << e;
        QTest::newRow("line ends before the time")
            << ReplaceLine(example, rule3, "Alarm 3:above 25.0(C),Instantly") << 19 << e;
        QTest::newRow("no time part at all")
            << ReplaceLine(example, rule3, "Alarm 3:above 25.0(C),") << 19 << e;
    }
    {
        // The digit filter drops everything else before the number is read.
        TIndicatorSettings e = loaded;
        // Traced: "  1 2 " keeps only the digits "12", and "0x1y2" keeps "012", which is read as
        // the number 12.
        e.TemperatureAlarms[2].AlarmTime = QStringLiteral("12");
        QTest::newRow("time with blanks")
            << ReplaceLine(example, rule3, "Alarm 3:above 25.0(C),Instantly  1 2 (time)") << 0 << e;
        QTest::newRow("time with letters")
            << ReplaceLine(example, rule3, "Alarm 3:above 25.0(C),Instantly 0x1y2(time)") << 0 << e;
    }
    {
        TIndicatorSettings e = loaded;
        // Three significant digits are kept: "123.4" gives "123.0".
        e.TemperatureAlarms[2].Threshold = QStringLiteral("123.0");
        QTest::newRow("three integer digits")
            << ReplaceLine(example, rule3, "Alarm 3:above 123.4(C),Instantly 00001(time)") << 0 << e;
        // Reusing `e` is fine because newRow copies the record when it is streamed; "1234" keeps
        // "123" and is scaled back to "1230.0".
        e.TemperatureAlarms[2].Threshold = QStringLiteral("1230.0");
        QTest::newRow("four integer digits keep three significant")
            << ReplaceLine(example, rule3, "Alarm 3:above 1234(C),Instantly 00001(time)") << 0 << e;
    }
    {
        // No unit line: the alarms' mark is unknown, so their thresholds cannot be found.
        TIndicatorSettings e = loaded;
        e.CollectTemperature = true; // off at the unit step, on again at "collect:temperature"
        e.TemperatureUnit = before.TemperatureUnit;
        e.TemperatureAlarms = before.TemperatureAlarms;
        for (TAlarmRule& r : e.TemperatureAlarms)
            r.Enabled = false;
        e.TemperatureAlarms[0].Enabled = true;
        e.TemperatureAlarms[0].Direction = 0;
        e.CollectHumidity = false;
        e.HumidityAlarms = before.HumidityAlarms;
        for (TAlarmRule& r : e.HumidityAlarms)
            r.Enabled = false;
        QByteArray bytes = example;
        bytes.remove(bytes.indexOf("unit:C"), int(qstrlen("unit:C\r\r\n")));
        QTest::newRow("no unit line before temperature alarms") << bytes << 16 << e;
    }
    {
        // Bytes no settings text holds: the file is not one, wherever they are.
        TIndicatorSettings reset = before;
        for (TAlarmRule& r : reset.TemperatureAlarms)
            r.Enabled = false;
        for (TAlarmRule& r : reset.HumidityAlarms)
            r.Enabled = false;
        // The explicit length 20 keeps the embedded NUL, which a plain C string literal would cut
        // off.
        QTest::newRow("NUL in the first line")
            << ReplaceLine(example, "Stop mode:automatic", QByteArray("Stop mode:auto\0matic", 20)) << 1
            << reset;
        QTest::newRow("escape in the first line")
            << ReplaceLine(example, "Stop mode:automatic", "Stop mode:\x1b[0mautomatic") << 1 << reset;
        QTest::newRow("DEL after the last line") << example + "\x7f\r\n" << 22 << loaded;
        QTest::newRow("end of file mark after the last line") << example + "\x1a" << 22 << loaded;
    }
    {
        TIndicatorSettings e = loaded;
        // An unknown zone text is not a failure: the index simply keeps its previous value.
        e.TimeZoneIndex = before.TimeZoneIndex;
        QTest::newRow("unknown time zone keeps the index")
            << ReplaceLine(example, "time zone:(UTC+08:00)", "time zone:(UTC+08:15)") << 0 << e;
    }
}

void TestProfileReader::failures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, failedLine);
    QFETCH(TIndicatorSettings, expected);

    ProfileSettings target{UsedWindow()};
    const ProfileReadResult result = ReadBytes(bytes, target);
    // Success is expected exactly when the row's failedLine is 0, and every failure must report
    // both its line and a non-empty reason.
    QCOMPARE(result.ok, failedLine == 0);
    if (failedLine != 0) {
        QCOMPARE(result.line, failedLine);
        QVERIFY(!result.reason.isEmpty());
    }
    // The record is checked in both cases, so the partial state left by each failure is covered
    // too.
    const QStringList diff = SettingsDifferences(target.settings, expected);
    QVERIFY2(diff.isEmpty(), qPrintable(diff.join(QLatin1Char('\n'))));
}

void TestProfileReader::pdfTextContainingAnotherKey()
{
    // Each PDF text contains the key of another PDF item, to show that only a line's own key is
    // matched.
    TIndicatorSettings s;
    s.PdfShowDevice = s.PdfShowTripDescription = s.PdfShowUsbName = true;
    s.PdfDevice = QStringLiteral("logo: none");
    s.PdfUsbName = QStringLiteral("Device:");
    s.PdfTripDescription = QStringLiteral("see url: example, Time format:x");

    ProfileSettings target;
    QVERIFY(ReadBytes(BuildSettingsText(s, NowUtc()), target).ok);
    // The logo, url and time format flags stay off even though their keys appear inside other
    // texts.
    QVERIFY(!target.settings.PdfShowLogo);
    QVERIFY(!target.settings.PdfShowUrl);
    QVERIFY(!target.settings.PdfShowTimeFormat);
    QVERIFY(target.settings.PdfShowDevice);
    QCOMPARE(target.settings.PdfDevice, s.PdfDevice);
    QCOMPARE(target.settings.PdfUsbName, s.PdfUsbName);
    QCOMPARE(target.settings.PdfTripDescription, s.PdfTripDescription);

    // A line indented otherwise is still recognised by the first key it holds.
    QByteArray bytes = WorkedExampleBytes();
    // The logo line is replaced by a url line with other indentation and a tab after the key; it
    // must be read as url, not logo.
    bytes = ReplaceLine(bytes, "\t\t>>logo:Please write your Logo.", " >>url:\tx.y.");
    ProfileSettings moved;
    QVERIFY(ReadBytes(bytes, moved).ok);
    QVERIFY(!moved.settings.PdfShowLogo);
    QVERIFY(moved.settings.PdfShowUrl);
}

void TestProfileReader::windows1252Texts()
{
    QByteArray bytes = WorkedExampleBytes();
    // The high bytes are decoded as Windows-1252, as the expected string shows.
    bytes = ReplaceLine(bytes, "\t\t>>logo:Please write your Logo.", "\t\t>>logo:\x80 \x9f\xe9\x81\xff\x8a.");
    ProfileSettings target;
    QVERIFY(ReadBytes(bytes, target).ok);
    // 0x81 comes back as U+0081, next to the mapped characters from the same text.
    QCOMPARE(target.settings.PdfLogo, QString::fromUtf16(u"\u20AC \u0178\u00E9\u0081\u00FF\u0160"));

    // A hand-edited text with no-break spaces (0xA0) at its edges reads as the
    // writer would write it, so loading and saving again changes nothing.
    bytes = ReplaceLine(WorkedExampleBytes(), "\t\t>>logo:Please write your Logo.",
                        "\t\t>>logo:\xa0"
                        "ACME\xa0 .");
    // No-break spaces at the edges of the text are trimmed, so a save after the load writes the
    // text exactly as the writer would.
    ProfileSettings edited;
    QVERIFY(ReadBytes(bytes, edited).ok);
    QCOMPARE(edited.settings.PdfLogo, QStringLiteral("ACME"));
    QVERIFY(BuildSettingsText(edited.settings, NowUtc()).contains("\t\t>>logo:ACME.\r\r\n"));
}

void TestProfileReader::megabyteLine()
{
    QByteArray bytes = WorkedExampleBytes();
    // A 1 MiB text is accepted, while overlongLineFails shows that a 17 MiB line is not.
    const QByteArray text(1024 * 1024, 'x');
    bytes = ReplaceLine(bytes, "\t\t>>Trip description:New York to Canada.",
                        "\t\t>>Trip description:" + text + '.');
    ProfileSettings target;
    QVERIFY(ReadBytes(bytes, target).ok);
    QCOMPARE(target.settings.PdfTripDescription, QString::fromLatin1(text));
}

void TestProfileReader::noSettingsLineIsNoProfile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    // Only the empty file succeeds here; every other row has no line of a settings text and must
    // fail.
    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("one megabyte line, no key") << QByteArray(1024 * 1024, 'A') << false;
    QTest::newRow("a letter") << QByteArray("Dear customer,\r\nthe settings follow.\r\n") << false;
    QTest::newRow("blank lines") << QByteArray("\r\n \r\n\t\r\n") << false;
    // A time line alone is not enough to count as a profile.
    QTest::newRow("an upload with the time line only") << QByteArray("time:25/12/09 17:30:00\r\r\n") << false;
    // One line of a settings text is enough: the rest keeps its values.
    // Without unit and output format lines the days line is the seventh.
    QTest::newRow("the days line alone")
        << QByteArray("\r\n\r\n\r\n\r\n\r\n\r\nRecording days:030days\r\r\n") << true;
}

void TestProfileReader::noSettingsLineIsNoProfile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    ProfileSettings target{UsedWindow()};
    const ProfileReadResult result = ReadBytes(bytes, target);
    QCOMPARE(result.ok, ok);
    if (!ok) {
        QCOMPARE(result.line, 0);
        QCOMPARE(DescribeProfileFailure(result),
                 QStringLiteral("Not one line of the file is a line of a settings text."));
    }
}

void TestProfileReader::overlongLineFails()
{
    // The second line of 17 MiB is too long, so the read fails there, after the stop mode line has
    // been read.
    const QByteArray bytes = "Stop mode:manual\r\r\n" + QByteArray(17 * 1024 * 1024, '>') + "\r\r\n";
    ProfileSettings target{UsedWindow()};
    const ProfileReadResult result = ReadBytes(bytes, target);
    QVERIFY(!result.ok);
    // The failure is put on the overlong line itself.
    QCOMPARE(result.line, 2);
    QCOMPARE(target.settings.StopMode, 0);
}

void TestProfileReader::readErrorFails()
{
    // The device goes away in the middle of the days line.
    const QByteArray bytes = WorkedExampleBytes();
    FailingDevice device(bytes, bytes.indexOf("days:") + 2);
    QVERIFY(device.open(QIODevice::ReadOnly));
    ProfileSettings target{UsedWindow()};
    const ProfileReadResult result = ReadProfile(device, target);
    QVERIFY(!result.ok);
    // The time zone keeps its loaded 40 while the days keep UsedWindow's value, so work done
    // before the error is not rolled back by ReadProfile.
    QCOMPARE(result.line, 13);
    QVERIFY2(result.reason.contains(QStringLiteral("device removed")), qPrintable(result.reason));
    QCOMPARE(target.settings.TimeZoneIndex, 40);
    QCOMPARE(target.settings.RecordingDays, UsedWindow().RecordingDays);
}

void TestProfileReader::aWholeRecordKeepsItsAlarmChainOnly()
{
    // Every field away from its default, texts that are not shown, and
    // rules after a gap in the chain.
    TIndicatorSettings s;
    // Nearly every field is moved away from its default so the comparison shows that
    // WithAlarmChainOnly changes only alarm rules.
    s.RecordingDays = QStringLiteral("90");
    s.RecordingInterval = QStringLiteral("15");
    s.DelayEnabled = false;
    s.DelayedStart = QStringLiteral("30");
    s.StopMode = 0;
    s.Language = 0;
    s.TemperatureUnit = 1;
    s.TimesOfUse = 0;
    s.OutputCsv = true;
    s.PdfLogo = QStringLiteral("not shown");
    s.PdfShowDevice = true;
    s.PdfDevice = QStringLiteral("Reefer 12");
    s.PdfTimeFormat = 1;
    s.PdfShowTripDescription = true;
    s.PdfTripDescription = QStringLiteral("Lyon");
    s.TimeZoneIndex = 3;
    s.CollectTemperature = false;
    s.CollectHumidity = true;
    s.TemperatureAlarms[0] = Rule(1, QStringLiteral("-4.5"), 1, QStringLiteral("3"));
    s.TemperatureAlarms[2] = Rule(0, QStringLiteral("40"), 0, QStringLiteral("60")); // after a gap
    s.HumidityAlarms[0] = Rule(0, QStringLiteral("80"), 0, QStringLiteral("120"));

    // Expected: slot 2 becomes a default rule, and rule 3, which lies past the gap, is kept but
    // switched off; the humidity chain stays as it was.
    TIndicatorSettings expected = s;
    expected.TemperatureAlarms[1] = TAlarmRule();  // values put, switch off
    expected.TemperatureAlarms[2].Enabled = false; // outside the chain
    // TIndicatorSettings is compared with operator==, so every field counts.
    QCOMPARE(WithAlarmChainOnly(s), expected);
}

void TestProfileReader::failedLoadChangesNothingAndSaysWhy()
{
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    const QString broken = dir.filePath(QStringLiteral("broken.txt"));
    QVERIFY(WriteBytes(
        broken, ReplaceLine(WorkedExampleBytes(), "Recording days:090days", "Recording days:9x9days")));
    const QString binary = dir.filePath(QStringLiteral("binary.txt"));
    // The explicit length keeps the two trailing NUL bytes in the file.
    QVERIFY(WriteBytes(binary, QByteArray("PK\x03\x04\0\0", 6)));
    const QList<QPair<QString, QString>> cases = {
        {missing, QStringLiteral("The file \"%1\" does not exist.").arg(missing)},
        {dir.path(), QStringLiteral("\"%1\" is a folder, not a profile.").arg(dir.path())},
        {broken, QStringLiteral("Line 13 of the profile cannot be read: the number of recording days is not "
                                "a whole number.")},
        {binary, QStringLiteral("Line 1 of the profile cannot be read: it holds the control character 0x03, "
                                "which no settings text holds.")},
    };
    for (const auto& [path, why] : cases) {
        // Holds something no read gives, to show that it is never written.
        const ProfileSettings untouched{UsedWindow(), true};
        // The target starts equal to `untouched`, so any write by ReadProfileWhole would make them
        // differ.
        ProfileSettings target = untouched;
        // UsedWindow() is the base record ReadProfileWhole is given, while the target is passed by
        // pointer.
        const Result result = ReadProfileWhole(path, UsedWindow(), &target);
        QVERIFY(!result.ok);
        QCOMPARE(result.message, QStringLiteral("Profile load failed!"));
        QCOMPARE(result.reason, why);
        QVERIFY(prompts.messages().isEmpty());
        // Whole or nothing: the target is never touched, not even reset.
        QVERIFY(target == untouched);
    }
    // Neither messages nor problems are put to the user on these failures; the Result alone
    // carries the outcome.
    QVERIFY(prompts.problems().isEmpty());
}

void TestProfileReader::successSaysSo()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.txt"));
    // A plain QFile write of the example, closed before the read so all bytes are on disk.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(WorkedExampleBytes());
    file.close();

    ScriptedPrompts prompts;
    ProfileSettings target;
    // A default record is the base here, and the worked example must load without error.
    const Result result = ReadProfileWhole(path, TIndicatorSettings(), &target);
    QVERIFY(result.ok);
    // The success text is compared exactly as the code returns it, and the reason stays empty.
    QCOMPARE(result.message, QStringLiteral("Profile load successed!"));
    QVERIFY(result.reason.isEmpty());
    QVERIFY(prompts.messages().isEmpty());
}

// QTEST_GUILESS_MAIN runs the tests with a QCoreApplication. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestProfileReader)
#include "test_profilereader.moc"
