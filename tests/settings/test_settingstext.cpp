#include "ScriptedPrompts.h"
#include "TestFiles.h"
#include "WorkedExample.h"
#include "base/AtomicFile.h"
#include "base/Clock.h"
#include "settings/SettingsText.h"
#include "temperatureonly/TemperatureOnlyText.h"
#include "upload/RemovableDrives.h"
#include "upload/Upload.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace paramconfig;

using Edit = std::function<void(TIndicatorSettings&)>;
// These declarations let Edit and AtomicWriteStep values stand in QTest data columns.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(AtomicWriteStep)

namespace {

const QDateTime& kExampleNow = kWorkedExampleUtc;

// Lines as they stand in the file: a trailing "\r" is the line's own carriage
// return; every line then gets CR LF.
QByteArray JoinLines(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}

// The lines a default TIndicatorSettings gives at the example time. The rows below replace or
// remove entries by index: 2 for unit, 5 for output format, 6 for time zone, 8 to 10 for the
// numbers, and 11 for collect.
QStringList DefaultLines(const QString& timeLine = QStringLiteral("time:25/12/09 09:30:00"))
{
    return {
        QStringLiteral("Stop mode:automatic\r"),
        QStringLiteral("language:English\r"),
        QStringLiteral("unit:C\r"),
        QStringLiteral("probe type:in\r"),
        QStringLiteral("Times of use:many\r"),
        QStringLiteral("output format:PDF.>>PDF custom:no.\r"),
        QStringLiteral("time zone:(UTC+00:00)\r"),
        timeLine + QLatin1Char('\r'),
        QStringLiteral("Recording days:001days\r"),
        QStringLiteral("Recording interval:01min\r"),
        QStringLiteral("Delayed start:001min\r"),
        QStringLiteral("collect:temperature\r"),
    };
}

// Accepts `limit` bytes, then refuses: a full or removed drive.
class FailingDevice final : public QIODevice
{
public:
    // The device is opened in the constructor, so it can be handed straight to a writer. written
    // holds every byte it accepted.
    explicit FailingDevice(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }
    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Accepts up to the room left. Once m_limit bytes are taken, every later call sets an error
    // string and returns -1.
    qint64 writeData(const char* data, qint64 len) override
    {
        const qint64 room = m_limit - written.size();
        if (room <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        const qint64 n = qMin(room, len);
        written.append(data, n);
        return n;
    }

private:
    qint64 m_limit;
};

} // namespace

class TestSettingsText : public QObject
{
    Q_OBJECT

private slots:
    // A fresh prompt recorder for each test, and a fixed clock so every time line is predictable.
    void init()
    {
        m_prompts = new ScriptedPrompts;
        SetFixedClock(kExampleNow);
    }
    // The default locale is reset because thresholdIgnoresTheLocale changes it. Problems the
    // prompts recorded fail the test that caused them.
    void cleanup()
    {
        SetFixedClock(QDateTime());
        QLocale::setDefault(QLocale::c());
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        delete m_prompts;
    }

    // Only ASCII digits and '.' survive. Minus signs, commas, blanks, letters and non-ASCII digits
    // are all dropped.
    void filterNumberChars_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        QTest::newRow("grouped") << QStringLiteral("1,000") << QStringLiteral("1000");
        QTest::newRow("minus and stop") << QStringLiteral("-20.5") << QStringLiteral("20.5");
        QTest::newRow("blanks and letters") << QStringLiteral(" 1 2a.b3 ") << QStringLiteral("12.3");
        QTest::newRow("non-ASCII digits dropped") << QStringLiteral("\u0661\u0662") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void filterNumberChars()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QCOMPARE(FilterNumberChars(text), kept);
    }

    // Halves round away from zero and the result is zero-padded to the width, never cut: "123456"
    // stays six wide at width 5. Texts with no digits, or with two stops, give an empty field. A
    // minus is filtered first, so "-7" gives "007".
    void formatWholeField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("field");
        QTest::newRow("1") << QStringLiteral("1") << 3 << QStringLiteral("001");
        QTest::newRow("007") << QStringLiteral("007") << 3 << QStringLiteral("007");
        QTest::newRow("1.5 rounds up") << QStringLiteral("1.5") << 3 << QStringLiteral("002");
        QTest::newRow("2.5 away from zero") << QStringLiteral("2.5") << 3 << QStringLiteral("003");
        QTest::newRow("1.49") << QStringLiteral("1.49") << 3 << QStringLiteral("001");
        QTest::newRow("5, width 2") << QStringLiteral("5") << 2 << QStringLiteral("05");
        QTest::newRow("10000, width 5") << QStringLiteral("10000") << 5 << QStringLiteral("10000");
        QTest::newRow("spinner's 1,000") << QStringLiteral("1,000") << 5 << QStringLiteral("01000");
        QTest::newRow("minus filtered") << QStringLiteral("-7") << 3 << QStringLiteral("007");
        QTest::newRow("zero") << QStringLiteral("0") << 3 << QStringLiteral("000");
        QTest::newRow("trailing stop") << QStringLiteral("1.") << 3 << QStringLiteral("001");
        QTest::newRow("leading stop") << QStringLiteral(".5") << 3 << QStringLiteral("001");
        QTest::newRow("wider than width") << QStringLiteral("123456") << 5 << QStringLiteral("123456");
        QTest::newRow("empty") << QString() << 3 << QString();
        QTest::newRow("letters only") << QStringLiteral("abc") << 3 << QString();
        QTest::newRow("stop alone") << QStringLiteral(".") << 3 << QString();
        QTest::newRow("two stops") << QStringLiteral("1.2.3") << 3 << QString();
    }
    void formatWholeField()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, field);
        QCOMPARE(FormatWholeField(text, width), field);
    }

    // Two integer digits at least, one decimal, and three significant digits at most: 12345.6
    // becomes "12300.0", and 99.96 rounds up to "100.0". Text that is not a plain decimal
    // (grouping, comma, exponent, inf, nan, inner blank, two signs) gives an empty field.
    void formatThresholdField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("8") << QStringLiteral("8") << QStringLiteral("08.0");
        QTest::newRow("2.5") << QStringLiteral("2.5") << QStringLiteral("02.5");
        QTest::newRow("-5") << QStringLiteral("-5") << QStringLiteral("-05.0");
        QTest::newRow("-20.5") << QStringLiteral("-20.5") << QStringLiteral("-20.5");
        QTest::newRow("0") << QStringLiteral("0") << QStringLiteral("00.0");
        QTest::newRow("9.7") << QStringLiteral("9.7") << QStringLiteral("09.7");
        QTest::newRow("12.34") << QStringLiteral("12.34") << QStringLiteral("12.3");
        QTest::newRow("99.96") << QStringLiteral("99.96") << QStringLiteral("100.0");
        QTest::newRow("104.5") << QStringLiteral("104.5") << QStringLiteral("105.0");
        QTest::newRow("212") << QStringLiteral("212") << QStringLiteral("212.0");
        QTest::newRow("-148") << QStringLiteral("-148") << QStringLiteral("-148.0");
        QTest::newRow("-0.04") << QStringLiteral("-0.04") << QStringLiteral("-00.0");
        // As "-00.0" reads back from a profile: written again as it was.
        QTest::newRow("-0.0") << QStringLiteral("-0.0") << QStringLiteral("-00.0");
        QTest::newRow("minus alone") << QStringLiteral("-") << QString();
        QTest::newRow("empty") << QString() << QString();
        // 0.15 is stored just below the half; 0.25 and 2.25 are exact halves.
        QTest::newRow("0.15") << QStringLiteral("0.15") << QStringLiteral("00.1");
        QTest::newRow("0.25") << QStringLiteral("0.25") << QStringLiteral("00.3");
        QTest::newRow("-2.25") << QStringLiteral("-2.25") << QStringLiteral("-02.3");
        // A bare "-0" loses its sign, while "-0.0" and "-0.04" keep it as "-00.0"; both forms are
        // pinned.
        QTest::newRow("-0") << QStringLiteral("-0") << QStringLiteral("00.0");
        QTest::newRow("plus sign") << QStringLiteral("+5") << QStringLiteral("05.0");
        QTest::newRow("surrounding blanks") << QStringLiteral(" 8 ") << QStringLiteral("08.0");
        QTest::newRow("leading stop") << QStringLiteral("-.5") << QStringLiteral("-00.5");
        QTest::newRow("999.5") << QStringLiteral("999.5") << QStringLiteral("1000.0");
        QTest::newRow("12345.6, three significant digits")
            << QStringLiteral("12345.6") << QStringLiteral("12300.0");
        QTest::newRow("comma grouped") << QStringLiteral("1,000") << QString();
        QTest::newRow("decimal comma") << QStringLiteral("2,5") << QString();
        QTest::newRow("exponent") << QStringLiteral("1e3") << QString();
        QTest::newRow("inf") << QStringLiteral("inf") << QString();
        QTest::newRow("nan") << QStringLiteral("nan") << QString();
        QTest::newRow("two stops") << QStringLiteral("1.2.3") << QString();
        QTest::newRow("inner blank") << QStringLiteral("1 5") << QString();
        QTest::newRow("two signs") << QStringLiteral("--5") << QString();
    }
    void formatThresholdField()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(FormatThresholdField(text), field);
    }

    // German uses a decimal comma; the result stays the same, so formatting does not follow the
    // default QLocale.
    void thresholdIgnoresTheLocale()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(FormatThresholdField(QStringLiteral("2.5")), QStringLiteral("02.5"));
        QCOMPARE(FormatThresholdField(QStringLiteral("2,5")), QString());
    }

    // Each zone index is an offset applied to the UTC instant. From these rows: 0 is -12 h, 23 is
    // -0:30, 24 is zero, 26 is +1 h, 40 is +8 h and 48 is +12 h. For example, 00:15 on 1 March
    // 2024 at zone 23 gives 23:45 on the leap day before.
    void loggerTime_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("zone");
        QTest::addColumn<QString>("text");
        QTest::newRow("example, UTC+08:00") << kExampleNow << 40 << QStringLiteral("25/12/09 17:30:00");
        QTest::newRow("zone 0 before midnight UTC") << QDateTime(QDate(2025, 12, 9), QTime(0, 10), Qt::UTC)
                                                    << 0 << QStringLiteral("25/12/08 12:10:00");
        QTest::newRow("zone 48 into the new year")
            << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59), Qt::UTC) << 48
            << QStringLiteral("26/01/01 11:59:59");
        QTest::newRow("half-hour zone 23") << QDateTime(QDate(2024, 3, 1), QTime(0, 15), Qt::UTC) << 23
                                           << QStringLiteral("24/02/29 23:45:00");
        // Summer: true UTC, no daylight-saving hour added.
        QTest::newRow("summer, UTC+01:00") << QDateTime(QDate(2025, 7, 1), QTime(12, 0), Qt::UTC) << 26
                                           << QStringLiteral("25/07/01 13:00:00");
        QTest::newRow("instant given with an offset")
            << QDateTime(QDate(2025, 7, 1), QTime(14, 0), Qt::OffsetFromUTC, 2 * 3600) << 24
            << QStringLiteral("25/07/01 12:00:00");
    }
    void loggerTime()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, zone);
        QFETCH(QString, text);
        QCOMPARE(LoggerTimeText(now, zone), text);
    }

    // No index is refused here (the check before a write does that), and none
    // overflows on the way; the sanitizer build reports one that would.
    void loggerTimeOfAnyIndex()
    {
        // "yy/MM/dd HH:mm:ss" is 17 characters, and each extreme index must still give a text of
        // that length.
        for (const int zone : {std::numeric_limits<int>::min(), -1, 49, std::numeric_limits<int>::max()})
            QCOMPARE(LoggerTimeText(kExampleNow, zone).size(), 17);
    }

    void workedExampleByteForByte()
    {
        const QByteArray expected = WorkedExampleBytes();
        // The worked example is 635 bytes; writeAllBytesReportsShortWrites relies on that size.
        QCOMPARE(expected.size(), 635);

        QTemporaryDir dir;
        // An upload to any plain folder must write exactly these bytes as SETTING.txt without
        // prompting.
        const UploadOutcome outcome =
            UploadSettingsText(WorkedExampleSettings(), dir.path(), UploadTarget::AnyFolder, DriveInfo());
        QVERIFY2(outcome.ok, qPrintable(outcome.reason));
        QFile file(dir.filePath(QStringLiteral("SETTING.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
        QVERIFY(m_prompts->messages().isEmpty());
    }

    void linesCarryTheWorkbookParts()
    {
        TIndicatorSettings s = WorkedExampleSettings();
        QList<SettingsLine> lines = BuildSettingsLines(s, kExampleNow);
        // Of the 21 lines, index 5 carries the output format split into formatPart and customMark,
        // index 6 is the first PDF line, and 16 to 20 are alarms. Alarm lines carry no own CR.
        QCOMPARE(lines.size(), 21);
        QCOMPARE(lines[5].kind, SettingsLine::OutputFormat);
        QCOMPARE(lines[5].formatPart, QStringLiteral("output format:PDF and CSV."));
        QCOMPARE(lines[5].customMark, QStringLiteral(">>PDF custom:yes."));
        QCOMPARE(lines[6].kind, SettingsLine::PdfCustom);
        QCOMPARE(lines[6].text, QStringLiteral(">>logo:Please write your Logo."));
        QCOMPARE(lines[16].kind, SettingsLine::TemperatureAlarm);
        QVERIFY(!lines[16].ownCr);
        QCOMPARE(lines[20].kind, SettingsLine::HumidityAlarm);
        // Tabs and carriage returns are added only when the bytes are built, never in the line
        // texts.
        for (const SettingsLine& line : lines) {
            QVERIFY2(!line.text.contains(QLatin1Char('\t')) && !line.text.contains(QLatin1Char('\r')),
                     qPrintable(line.text));
        }

        // Without PDF, the custom mark is empty and the format line is just its format part.
        s.OutputPdf = false;
        lines = BuildSettingsLines(s, kExampleNow);
        QCOMPARE(lines[5].kind, SettingsLine::OutputFormat);
        QCOMPARE(lines[5].text, QStringLiteral("output format:CSV."));
        QCOMPARE(lines[5].formatPart, QStringLiteral("output format:CSV."));
        QCOMPARE(lines[5].customMark, QString());
    }

    void linePresence_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("defaults: twelve lines") << Edit([](TIndicatorSettings&) {}) << DefaultLines();

        QStringList csvOnly = DefaultLines();
        csvOnly[5] = QStringLiteral("output format:CSV.\r");
        // With PDF off, the show flags write no PDF lines.
        QTest::newRow("CSV only, show flags ignored") << Edit([](TIndicatorSettings& s) {
            s.OutputPdf = false;
            s.OutputCsv = true;
            s.PdfShowLogo = s.PdfShowTimeFormat = s.PdfShowTripDescription = true;
        }) << csvOnly;

        QStringList noFormat = DefaultLines();
        // With neither format chosen, the output-format line is left out entirely.
        noFormat.removeAt(5);
        // Unit tests for the settings text: the number-field helpers, the logger time, the
        // byte-exact worked example, which lines the writer emits for which settings, Windows-1252
        // encoding, and how writes and uploads fail without harming what already lies on disk.
        // Each test slot runs between init and cleanup. init gives it a fresh ScriptedPrompts and
        // a fixed clock. cleanup undoes the clock and the default locale, and fails the test if
        // the prompts recorded problems. Data-driven slots take their rows from the matching _data
        // slot through QFETCH. The failure tests inject faults with FailingDevice,
        // FailNextAtomicWrite, FileSizeLimit and OrdinaryUser, then check that the folder holds
        // exactly what it held before.
        QTest::newRow("no output format, no line")
            << Edit([](TIndicatorSettings& s) { s.OutputPdf = false; }) << noFormat;

        QStringList timeFormatOnly = DefaultLines();
        timeFormatOnly[5] = QStringLiteral("output format:PDF.>>PDF custom:yes.\r");
        timeFormatOnly.insert(6, QStringLiteral("\t\t>>Time format:MM/DD/YY.\r"));
        QTest::newRow("only the time format") << Edit([](TIndicatorSettings& s) {
            s.PdfShowTimeFormat = true;
            s.PdfTimeFormat = 1;
        }) << timeFormatOnly;

        QStringList allPdf = DefaultLines();
        allPdf[5] = QStringLiteral("output format:PDF and CSV.>>PDF custom:yes.\r");
        const QStringList pdfLines = {
            QStringLiteral("\t\t>>logo:ACME..\r"),
            QStringLiteral("\t\t>>Device:Please write your Device Name.\r"),
            QStringLiteral("\t\t>>Time format:DD/MM/YY.\r"),
            QStringLiteral("\t\t>>url:www.example.com.\r"),
            QStringLiteral("\t\t>>usb name:Please write your USB Name.\r"),
            QStringLiteral("\t\t>>Device ID:ID 7.\r"),
            QStringLiteral("\t\t>>Trip description:New York to Canada.\r"),
        };
        for (qsizetype i = 0; i < pdfLines.size(); ++i)
            allPdf.insert(6 + i, pdfLines[i]);
        // The writer trims blanks and tabs ("  ID 7\t" becomes "ID 7") and appends a stop even
        // after one: "ACME." becomes "ACME..".
        QTest::newRow("all seven PDF lines in order, texts trimmed") << Edit([](TIndicatorSettings& s) {
            s.OutputCsv = true;
            s.PdfShowLogo = s.PdfShowDevice = s.PdfShowTimeFormat = s.PdfShowUrl = s.PdfShowUsbName =
                s.PdfShowDeviceId = s.PdfShowTripDescription = true;
            s.PdfLogo = QStringLiteral("ACME.");
            s.PdfDeviceId = QStringLiteral("  ID 7\t");
        }) << allPdf;

        QStringList noTemperature = DefaultLines();
        // Index 11 is removed first so that index 2 still points at the unit line. With
        // temperature off, neither the unit line nor the collect line is written, even though a
        // rule is on.
        noTemperature.removeAt(11);
        noTemperature.removeAt(2);
        QTest::newRow("temperature not recorded, alarms on") << Edit([](TIndicatorSettings& s) {
            s.CollectTemperature = false;
            s.TemperatureAlarms[0].Enabled = true;
        }) << noTemperature;

        // Rule 2 alone writes nothing: only a chain starting at Alarm 1 is listed.
        QTest::newRow("rule 1 off, rule 2 on: no alarm line")
            << Edit([](TIndicatorSettings& s) { s.TemperatureAlarms[1].Enabled = true; }) << DefaultLines();

        QStringList eight = DefaultLines();
        eight[2] = QStringLiteral("unit:F\r");
        for (int n = 1; n <= 8; ++n)
            eight << QStringLiteral("Alarm %1:below -%2.0(F),Instantly 00010(time)").arg(n).arg(n * 10);
        QTest::newRow("eight rules in F") << Edit([](TIndicatorSettings& s) {
            s.TemperatureUnit = 1;
            for (int i = 0; i < 8; ++i)
                s.TemperatureAlarms[i] = {true, TAlarmRule::Below, QString::number(-(i + 1) * 10),
                                          TAlarmRule::Instantly, QStringLiteral("10")};
        }) << eight;

        QStringList delayZero = DefaultLines();
        delayZero[10] = QStringLiteral("Delayed start:000min\r");
        QTest::newRow("delay on with 0")
            << Edit([](TIndicatorSettings& s) { s.DelayedStart = QStringLiteral("0"); }) << delayZero;
        // With the delay off, the stored 30 is written as 000, the same line as a delay of 0.
        QTest::newRow("delay off with 30") << Edit([](TIndicatorSettings& s) {
            s.DelayEnabled = false;
            s.DelayedStart = QStringLiteral("30");
        }) << delayZero;

        QStringList humidityEmpty = DefaultLines();
        humidityEmpty << QStringLiteral("collect:humidity\r")
                      << QStringLiteral("Alarm 1:above (H),Accumulative alarm (min)");
        QTest::newRow("humidity rule with empty fields") << Edit([](TIndicatorSettings& s) {
            s.CollectHumidity = true;
            s.HumidityAlarms[0].Enabled = true;
            s.HumidityAlarms[0].Threshold.clear();
            s.HumidityAlarms[0].AlarmTime.clear();
        }) << humidityEmpty;

        // Zone 14 moves 09:30 UTC back to 04:30, and its name keeps the blank in "(UTC -05:00)".
        QStringList zone14 = DefaultLines(QStringLiteral("time:25/12/09 04:30:00"));
        zone14[6] = QStringLiteral("time zone:(UTC -05:00)\r");
        QTest::newRow("zone 14 keeps its blank")
            << Edit([](TIndicatorSettings& s) { s.TimeZoneIndex = 14; }) << zone14;

        QStringList alternatives = DefaultLines();
        alternatives[0] = QStringLiteral("Stop mode:manual\r");
        alternatives[1] = QStringLiteral("language:Russian\r");
        alternatives[3] = QStringLiteral("probe type:out\r");
        alternatives[4] = QStringLiteral("Times of use:single\r");
        alternatives[8] = QStringLiteral("Recording days:400days\r");
        alternatives[9] = QStringLiteral("Recording interval:99min\r");
        QTest::newRow("the other enumeration items") << Edit([](TIndicatorSettings& s) {
            s.StopMode = 0;
            s.Language = 0;
            s.ProbeType = 1;
            s.TimesOfUse = 0;
            s.RecordingDays = QStringLiteral("400");
            s.RecordingInterval = QStringLiteral("99");
        }) << alternatives;
    }
    void linePresence()
    {
        QFETCH(Edit, edit);
        QFETCH(QStringList, lines);
        TIndicatorSettings s;
        edit(s);
        QCOMPARE(QString::fromLatin1(BuildSettingsText(s, kExampleNow)),
                 QString::fromLatin1(JoinLines(lines)));
    }

    // Each character maps to its Windows-1252 byte. One that has no byte becomes '?' and makes the
    // text not representable.
    void windows1252_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("representable");
        QTest::newRow("e acute") << QStringLiteral("\u00e9") << QByteArray("\xE9") << true;
        QTest::newRow("euro") << QStringLiteral("\u20ac") << QByteArray("\x80") << true;
        QTest::newRow("S caron") << QStringLiteral("\u0160") << QByteArray("\x8A") << true;
        QTest::newRow("Y diaeresis") << QStringLiteral("\u0178") << QByteArray("\x9F") << true;
        QTest::newRow("no-break space, y diaeresis")
            << QStringLiteral("y\u00a0\u00ff") << QByteArray("y\xA0\xFF") << true;
        QTest::newRow("C1 control") << QStringLiteral("\u0081") << QByteArray("?") << false;
        QTest::newRow("CJK") << QStringLiteral("a\u4e2db") << QByteArray("a?b") << false;
        QTest::newRow("outside the basic plane") << QStringLiteral("\U0001F600") << QByteArray("?") << false;
    }
    void windows1252()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, representable);
        QCOMPARE(ToWindows1252(text), bytes);
        QCOMPARE(IsWindows1252Text(text), representable);

        if (!representable)
            return;
        TIndicatorSettings s;
        s.PdfShowLogo = true;
        s.PdfLogo = text;
        const QByteArray file = BuildSettingsText(s, kExampleNow);
        // The file starts directly with its first key.
        QVERIFY(file.startsWith("Stop mode:")); // no byte-order mark
        // The logo line ends in the appended stop, its own CR, and then CR LF.
        QVERIFY(file.contains("\t\t>>logo:" + bytes + ".\r\r\n"));
    }

    void writeAllBytesReportsShortWrites_data()
    {
        QTest::addColumn<qint64>("limit");
        // The limits cover nothing accepted, a cut partway through, and 634, one short of the
        // 635-byte example.
        QTest::newRow("nothing accepted") << qint64(0);
        QTest::newRow("fails after 100 bytes") << qint64(100);
        QTest::newRow("one byte short") << qint64(634);
    }
    void writeAllBytesReportsShortWrites()
    {
        QFETCH(qint64, limit);
        const QByteArray bytes = BuildSettingsText(WorkedExampleSettings(), kExampleNow);
        FailingDevice device(limit);
        QString error;
        QVERIFY(!WriteAllBytes(device, bytes, &error));
        QVERIFY(!error.isEmpty());
        // The device holds exactly the prefix it accepted, and the call reports failure with an
        // error text.
        QCOMPARE(device.written, bytes.left(limit));

        // Room for exactly the whole text is enough to succeed.
        FailingDevice roomy(bytes.size());
        QVERIFY(WriteAllBytes(roomy, bytes));
        QCOMPARE(roomy.written, bytes);
    }

    void writeFailures_data()
    {
        QTest::addColumn<QString>("target");
        // Each reason is compared in full once the temporary directory's path is put in.
        QTest::addColumn<QString>("why"); // the reason, %1 the temporary directory
        const QString missing = QStringLiteral("missing/SETTING.txt");
        const QString underFile = QStringLiteral("plain.txt/SETTING.txt");
        const QString isDir = QStringLiteral("folder");
        const QString noFolder =
            QStringLiteral("The folder \"%1/missing\" does not exist or cannot be reached. If "
                           "it is on a removable drive, check that the drive is still connected.");
        const QString aFile = QStringLiteral("\"%1/plain.txt\" is a file, not a folder.");
        QTest::newRow("missing directory") << missing << noFolder;
        QTest::newRow("parent is a file") << underFile << aFile;
        QTest::newRow("target is a directory")
            << isDir << QStringLiteral("\"%1/folder\" is a folder; a file cannot be written in its place.");
    }
    void writeFailures()
    {
        QFETCH(QString, target);
        QFETCH(QString, why);

        QTemporaryDir dir;
        QFile plain(dir.filePath(QStringLiteral("plain.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly) && plain.write("keep") == 4);
        plain.close();
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        // A snapshot of the directory, compared after the failed write to show that nothing was
        // added or removed.
        const QStringList before = DirEntries(dir.path());

        const Result result = WriteSettingsText(TIndicatorSettings(), dir.filePath(target));
        QVERIFY(!result.ok);
        // The program's own message, and why.
        QCOMPARE(result.message, QStringLiteral("Save failed!"));
        // message is the program's fixed "Save failed!"; reason says which part of the path is at
        // fault.
        QCOMPARE(result.reason, why.arg(dir.path()));
        QVERIFY(m_prompts->messages().isEmpty());
        QCOMPARE(DirEntries(dir.path()), before);
        // The blocking folder stays empty, and the existing file keeps its four bytes.
        QVERIFY(DirEntries(dir.filePath(QStringLiteral("folder"))).isEmpty());
        QVERIFY(plain.open(QIODevice::ReadOnly));
        QCOMPARE(plain.readAll(), QByteArray("keep"));
    }

    // Whatever a drive holds in the place of SETTING.txt, the upload writes
    // only a regular file in the folder itself: it never writes through a
    // link to a file elsewhere, never creates a dangling link's target, and
    // leaves what lies there as it was.
    void uploadWritesOnlyARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        const QString link = QStringLiteral("symbolic link");
        QTest::newRow("link to a file elsewhere") << "link" << link;
        QTest::newRow("dangling link") << "dangling" << link;
        QTest::newRow("link to a folder elsewhere") << "folder link" << link;
        QTest::newRow("named pipe") << "fifo" << QStringLiteral("not a regular file");
    }
    void uploadWritesOnlyARegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir drive;
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("precious.txt"));
        QFile precious(victim);
        QVERIFY(precious.open(QIODevice::WriteOnly) && precious.write("precious") == 8);
        precious.close();
        const QString target = drive.filePath(QStringLiteral("SETTING.txt"));
        const QString absent = elsewhere.filePath(QStringLiteral("created.txt"));
        // SETTING.txt is made a link to a file elsewhere, a link to a missing file, a link to a
        // folder, or a named pipe.
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(victim, target));
        else if (kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(absent, target));
        else if (kind == QLatin1String("folder link"))
            QVERIFY(QFile::link(elsewhere.path(), target));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        // The other directory's entries are snapshotted so that a file created through a dangling
        // link would show up.
        const QStringList elsewhereBefore = DirEntries(elsewhere.path());

        const UploadOutcome outcome =
            UploadSettingsText(WorkedExampleSettings(), drive.path(), UploadTarget::AnyFolder, DriveInfo());

        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.reason.contains(reason) && outcome.reason.contains(target),
                 qPrintable(outcome.reason));
        // The link or pipe is still the only entry on the drive, and it is still a link unless it
        // is the pipe.
        QCOMPARE(DirEntries(drive.path()), QStringList{QStringLiteral("SETTING.txt")});
        QCOMPARE(DirEntries(elsewhere.path()), elsewhereBefore);
        QVERIFY(precious.open(QIODevice::ReadOnly));
        QCOMPARE(precious.readAll(), QByteArray("precious"));
        QCOMPARE(QFileInfo(target).isSymLink(), kind != QLatin1String("fifo"));

        // The older settings text written onto a device refuses it alike.
        const UploadOutcome older = UploadBytes(BuildTemperatureOnlySettingsText(WorkedExampleSettings()),
                                                drive.path(), UploadTarget::AnyFolder, DriveInfo());
        QVERIFY(!older.ok);
        QVERIFY2(older.reason.contains(reason), qPrintable(older.reason));
        QCOMPARE(DirEntries(elsewhere.path()), elsewhereBefore);
    }

    // A folder that refuses the file, really or as a failing device does:
    // the old file stays and the reason names what went wrong.
    void refusedWriteKeepsTheOldFile_data()
    {
        // A really read-only folder gives a permission failure. The other rows inject an errno at
        // the open or rename step of the atomic write.
        QTest::addColumn<bool>("readOnlyFolder"); // really read-only; else the device fails
        QTest::addColumn<AtomicWriteStep>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("why");
        QTest::newRow("read-only folder") << true << AtomicWriteStep::Open << 0 << "cannot be written to";
        QTest::newRow("device refuses the file")
            << false << AtomicWriteStep::Open << EACCES << "could not be written: Permission denied";
        QTest::newRow("drive pulled before the rename")
            << false << AtomicWriteStep::Rename << EIO << "could not be written: Input/output error";
    }
    void refusedWriteKeepsTheOldFile()
    {
        QFETCH(bool, readOnlyFolder);
        QFETCH(AtomicWriteStep, step);
        QFETCH(int, error);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("SETTING.txt"));
        QVERIFY(WriteBytes(path, "old settings"));
        // Owner, group and others keep read and search permission but lose write.
        const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                              QFile::ReadOther | QFile::ExeOther;
        // The superuser writes into a read-only folder: the write is made as
        // an ordinary user.
        std::optional<OrdinaryUser> user;
        if (readOnlyFolder) {
            QVERIFY(QFile::setPermissions(dir.path(), readOnly));
            // The write is made as an ordinary user, since the superuser would ignore the
            // read-only mode.
            user.emplace();
            QVERIFY(user->ok());
        } else {
            // Only the next atomic write fails, at the given step and with the given errno.
            FailNextAtomicWrite(step, error);
        }

        const Result written = WriteSettingsText(TIndicatorSettings(), path);
        // The user switch ends first, then write permission comes back, so the temporary directory
        // can be removed afterwards.
        user.reset();
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!written.ok);
        QCOMPARE(written.message, QStringLiteral("Save failed!"));
        QVERIFY2(written.reason.contains(why), qPrintable(written.reason));
        // The old contents remain, and no temporary file is left next to them.
        QCOMPARE(ReadAll(path), QByteArray("old settings"));
        QCOMPARE(DirEntries(dir.path()), QStringList{QStringLiteral("SETTING.txt")});
    }

    // A drive that fills up halfway: the previous file stays whole and no
    // partial or temporary file is left behind.
    void fullDriveKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("SETTING.txt"));
        const QByteArray oldBytes(2000, 'x');
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write(oldBytes) == oldBytes.size());
        old.close();

        Result written;
        {
            // The size limit lasts only for this block, so the checks below run without it. The
            // 635-byte text cannot fit in 300 bytes.
            FileSizeLimit limit(300);
            QVERIFY(limit.ok());
            written = WriteSettingsText(WorkedExampleSettings(), path);
        }
        QVERIFY(!written.ok);
        QCOMPARE(written.message, QStringLiteral("Save failed!"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), oldBytes);
        QCOMPARE(DirEntries(dir.path()), QStringList{QStringLiteral("SETTING.txt")});
    }

    void successReplacesTheWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("setting09122025.txt"));
        QFile old(path);
        // The old file is longer than the new text, so a write that kept an old tail would fail
        // the exact comparison below.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write(QByteArray(5000, 'x')) == 5000);
        old.close();

        const Result written = WriteSettingsText(TIndicatorSettings(), path);
        QVERIFY(written.ok);
        QVERIFY(written.message.isEmpty()); // the profile flow reports success itself
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), JoinLines(DefaultLines()));
        QCOMPARE(DirEntries(dir.path()), QStringList{QStringLiteral("setting09122025.txt")});
    }

    // The upload's read-back: only the very bytes meant count as written.
    void verifyFileContents_data()
    {
        // Two sentinel contents mean no file at all and a directory named SETTING.txt.
        QTest::addColumn<QByteArray>("onDisk"); // "<none>": no file, "<dir>": a directory
        QTest::addColumn<bool>("same");
        const QByteArray meant = JoinLines(DefaultLines());
        QByteArray flipped = meant;
        // Index 100 lies inside the default text, which is longer than that.
        flipped[100] = 'X';
        QTest::newRow("as meant") << meant << true;
        QTest::newRow("one byte differs") << flipped << false;
        QTest::newRow("cut short") << meant.chopped(1) << false;
        QTest::newRow("longer") << meant + '\0' << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("missing") << QByteArray("<none>") << false;
        QTest::newRow("a directory") << QByteArray("<dir>") << false;
    }
    void verifyFileContents()
    {
        QFETCH(QByteArray, onDisk);
        QFETCH(bool, same);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("SETTING.txt"));
        if (onDisk == "<dir>") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("SETTING.txt")));
        } else if (onDisk != "<none>") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(onDisk) == onDisk.size());
        }
        QString error;
        QCOMPARE(VerifyFileContents(path, JoinLines(DefaultLines()), &error), same);
        // An error text is set exactly when the contents differ.
        QCOMPARE(error.isEmpty(), same);
    }

private:
    // Created in init and deleted in cleanup, so each test slot has its own recorder.
    ScriptedPrompts* m_prompts = nullptr;
};

QTEST_GUILESS_MAIN(TestSettingsText)
#include "test_settingstext.moc"
