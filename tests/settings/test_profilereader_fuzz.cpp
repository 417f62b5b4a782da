// SeededRandom configurations written and read back, and damaged profiles read
// without harm. Fixed seeds: a failure here is reproducible as it stands.

#include "ProfileTestSupport.h"
#include "SeededRandom.h"

#include "settings/ProfileReader.h"
#include "settings/SettingsText.h"

#include <QBuffer>
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <tuple>

using namespace paramconfig;

namespace {

// Both texts compared in a round trip are built with this one instant, so any line that depends on
// the time cannot differ between them.
const QDateTime kNow(QDate(2025, 12, 9), QTime(9, 30), QTimeZone::utc());

// Texts a user could type into a PDF field, with the writer's own keys and
// marks mixed in to tempt the reader.
QString RandomText(SeededRandom& r)
{
    // About 30 percent of the parts are one of these whole tokens; the rest are a single character
    // from letters. A text can therefore hold a writer key such as "Device ID:" in the middle of
    // ordinary characters.
    static const QStringList pieces = {
        QStringLiteral("logo:"),      QStringLiteral("Device:"),      QStringLiteral("url:"),
        QStringLiteral("Device ID:"), QStringLiteral(">>"),           QStringLiteral("(C)"),
        QStringLiteral("Alarm 1:"),   QStringLiteral("collect:"),     QStringLiteral("."),
        QStringLiteral(" "),          QStringLiteral("\u00e9"),       QStringLiteral("\u20ac"),
        QStringLiteral("\u0178"),     QStringLiteral("Time format:"),
    };
    static const QString letters = QStringLiteral("abcXYZ0129 -/,;!?()[]");
    QString text;
    // Fewer than six parts, so short and even empty texts are among the cases.
    const int parts = r.below(6);
    for (int i = 0; i < parts; ++i) {
        if (r.chance(30))
            text += pieces[r.below(int(pieces.size()))];
        else
            text += letters[r.below(int(letters.size()))];
    }
    return text;
}

// Thresholds are drawn in tenths and divided by ten, so none has more than one decimal. For
// example, -1480 becomes "-148" and 215 becomes "21.5". Humidity spans 0 to 100.0 and temperature
// spans -148.0 to 212.0.
TAlarmRule RandomRule(SeededRandom& r, bool humidity, bool enabled)
{
    TAlarmRule rule;
    rule.Enabled = enabled;
    rule.Direction = r.below(2);
    const int tenths = humidity ? r.between(0, 1000) : r.between(-1480, 2120);
    rule.Threshold = QString::number(tenths / 10.0);
    rule.Condition = r.below(2);
    // One time in five the alarm time is tiny (below 2), otherwise it is anywhere from 0 to 10000.
    // From 1000 up, 30 percent are written with the English group separator, so 1000 becomes
    // "1,000", as a spinner shows it.
    const int time = r.chance(20) ? r.below(2) : r.between(0, 10000);
    rule.AlarmTime =
        time >= 1000 && r.chance(30) ? QLocale(QLocale::English).toString(time) : QString::number(time);
    return rule;
}

// A configuration the windows could save (at least one output format, every
// alarm in the chain complete).
TIndicatorSettings RandomSettings(SeededRandom& r)
{
    TIndicatorSettings s;
    s.RecordingDays = QString::number(r.between(1, 400));
    s.RecordingInterval = QString::number(r.between(1, 99));
    s.DelayEnabled = r.chance(50);
    s.DelayedStart = QString::number(r.between(0, 999));
    s.StopMode = r.below(2);
    s.Language = r.below(2);
    s.TemperatureUnit = r.below(2);
    s.ProbeType = r.chance(80) ? 0 : 1;
    s.TimesOfUse = r.below(2);
    // Taken as two bits, 1 is PDF only, 2 is CSV only and 3 is both; zero never occurs, which
    // keeps the "at least one output format" promise.
    const int formats = r.between(1, 3);
    s.OutputPdf = formats & 1;
    s.OutputCsv = formats & 2;
    s.PdfShowLogo = r.chance(50);
    s.PdfShowDevice = r.chance(50);
    s.PdfShowTimeFormat = r.chance(50);
    s.PdfShowUrl = r.chance(50);
    s.PdfShowUsbName = r.chance(50);
    s.PdfShowDeviceId = r.chance(50);
    s.PdfShowTripDescription = r.chance(50);
    s.PdfLogo = RandomText(r);
    s.PdfDevice = RandomText(r);
    s.PdfTimeFormat = r.below(2);
    s.PdfUrl = RandomText(r);
    s.PdfUsbName = RandomText(r);
    s.PdfDeviceId = RandomText(r);
    s.PdfTripDescription = RandomText(r);
    s.TimeZoneIndex = r.below(kTimeZoneCount);
    s.CollectTemperature = r.chance(70);
    s.CollectHumidity = r.chance(50);
    // Rules before these counts (0 to 8) are switched on as an unbroken chain from Alarm 1. Any
    // later rule is still switched on one time in ten, so chains with gaps are written too.
    const int temperatureRules = r.below(9);
    const int humidityRules = r.below(9);
    for (int i = 0; i < 8; ++i) {
        s.TemperatureAlarms[i] = RandomRule(r, false, i < temperatureRules || r.chance(10));
        s.HumidityAlarms[i] = RandomRule(r, true, i < humidityRules || r.chance(10));
    }
    return s;
}

// Splits after each '\n' and keeps it with its line, so join() gives back the exact bytes. For
// example, "a\r\nb" becomes "a\r\n" and "b". Empty input gives an empty list.
QList<QByteArray> SplitKeepingEnds(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', start);
        const qsizetype end = lf < 0 ? bytes.size() : lf + 1;
        lines << bytes.mid(start, end - start);
        start = end;
    }
    return lines;
}

QByteArray RandomBytes(SeededRandom& r, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(r.below(256));
    return bytes;
}

// One damage of the kinds a profile meets: edited by hand, cut off by a
// pulled drive, copied through tools that change line ends, or plain noise.
void Mutate(SeededRandom& r, QByteArray& bytes)
{
    // Cases 0, 1 and 6 to 9 edit the raw bytes and return. Cases 2 to 5 edit the line list split
    // below, which is joined back into the bytes at the end.
    static const QList<QByteArray> tokens = {
        "\r",
        "\n",
        "\r\n",
        ">>",
        "Alarm 8:",
        "collect:",
        "collect:humidity",
        "(C)",
        "(F)",
        "(H)",
        "Instantly",
        "Accumulative alarm",
        "unit:",
        "output format:",
        "time zone:",
        "99999999999",
        "1e999",
        "-",
        ".",
        "\t\t>>logo:",
        "Recording days:",
    };
    QList<QByteArray> lines = SplitKeepingEnds(bytes);
    switch (r.below(10)) {
    case 0: // bit flips
        // The emptiness guard matters because an earlier mutation can cut the text to nothing.
        for (int i = r.between(1, 8); i > 0 && !bytes.isEmpty(); --i)
            bytes[r.below(int(bytes.size()))] ^= char(1 << r.below(8));
        return;
    case 1: // cut off
        // The new length is anywhere from 0 to the whole size, so the text may end mid-line or
        // vanish.
        bytes.truncate(r.below(int(bytes.size()) + 1));
        return;
    case 2: // a line twice
        if (!lines.isEmpty()) {
            const int i = r.below(int(lines.size()));
            lines.insert(i, lines[i]);
        }
        break;
    case 3: // a line lost
        if (!lines.isEmpty())
            lines.removeAt(r.below(int(lines.size())));
        break;
    case 4: // two lines swapped
        if (lines.size() > 1)
            lines.swapItemsAt(r.below(int(lines.size())), r.below(int(lines.size())));
        break;
    case 5: { // a long line
        // One long line in ten is 10000 to 200000 bytes long. It is either random bytes or a token
        // repeated size/4 times.
        const int size = r.chance(10) ? r.between(10000, 200000) : r.between(100, 2000);
        const QByteArray fill =
            r.chance(50) ? RandomBytes(r, size) : tokens[r.below(int(tokens.size()))].repeated(size / 4);
        lines.insert(r.below(int(lines.size()) + 1), fill + "\r\n");
        break;
    }
    case 6: // noise over a stretch
        if (!bytes.isEmpty()) {
            const int at = r.below(int(bytes.size()));
            // Up to 16 bytes (fewer near the end) are replaced by 0 to 16 random bytes, so the
            // length can change as well.
            bytes.replace(at, r.between(1, 16), RandomBytes(r, r.between(0, 16)));
        }
        return;
    case 7: // a key or mark where it does not belong
        bytes.insert(r.below(int(bytes.size()) + 1), tokens[r.below(int(tokens.size()))]);
        return;
    case 8: // line ends changed
        // Either every CR goes, leaving bare LF ends, or every LF becomes CR, leaving CR CR ends
        // and no LF at all.
        if (r.chance(50))
            bytes.replace("\r", "");
        else
            bytes.replace("\n", "\r");
        return;
    // Scans forward over at most 20 digits or dots from a random position. If that byte is
    // neither, the run is empty and the replacement is inserted there instead.
    default: // a run of digits replaced
        if (!bytes.isEmpty()) {
            const int at = r.below(int(bytes.size()));
            int end = at;
            while (end < bytes.size() && end - at < 20 &&
                   (std::isdigit(uchar(bytes[end])) || bytes[end] == '.'))
                ++end;
            bytes.replace(at, end - at,
                          r.chance(50) ? QByteArray("4294967296") : QByteArray::number(r.below(100000)));
        }
        return;
    }
    // Only the line-level cases reach this point.
    bytes = lines.join();
}

// The bytes are wrapped in a read-only QBuffer, so the reader sees them through the same device
// interface a file gives.
ProfileReadResult ReadBytes(const QByteArray& bytes, ProfileSettings& profile)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadProfile(buffer, profile);
}

// anchoredPattern makes the whole text match, not just a part of it: "12x" fails against "[0-9]+".
bool Matches(const char* pattern, const QString& text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1StringView(pattern)))
        .match(text)
        .hasMatch();
}

// What every load must respect, whatever the file held: each value it changed
// is one the windows can hold, and every rule it switched on (a rule the file
// lists) has whole values once the load succeeded. Returns the first broken
// rule, or an empty string.
QString CheckLoaded(const TIndicatorSettings& before, const ProfileSettings& read, bool ok)
{
    const TIndicatorSettings& s = read.settings;
    // Every two-item choice must end up as 0 or 1, whatever the file held.
    const auto choice = [](int value) { return value == 0 || value == 1; };
    if (!choice(s.StopMode) || !choice(s.Language) || !choice(s.TemperatureUnit) || !choice(s.TimesOfUse) ||
        !choice(s.PdfTimeFormat))
        return QStringLiteral("a choice outside its items");
    if (s.ProbeType != 0)
        return QStringLiteral("a probe the windows do not offer");
    if (s.TimeZoneIndex < 0 || s.TimeZoneIndex >= kTimeZoneCount)
        return QStringLiteral("time zone %1").arg(s.TimeZoneIndex);
    // Only a value the load changed is judged, so the default's own value need not fit. "0" or up
    // to three digits without a leading zero pass: "400" passes, "001" fails.
    if (s.RecordingDays != before.RecordingDays && !Matches("0|[1-9][0-9]{0,2}", s.RecordingDays))
        return QStringLiteral("recording days ") + s.RecordingDays.left(200);
    if (s.RecordingInterval != before.RecordingInterval && !Matches("0|[1-9][0-9]?", s.RecordingInterval))
        return QStringLiteral("recording interval ") + s.RecordingInterval.left(200);
    // With the delay on, the start must be 1 to 999 with no leading zero. With it off, the start
    // must be exactly "0".
    if ((s.DelayedStart != before.DelayedStart || s.DelayEnabled != before.DelayEnabled) &&
        !(s.DelayEnabled ? Matches("[1-9][0-9]{0,2}", s.DelayedStart) : s.DelayedStart == u'0'))
        return QStringLiteral("delayed start %1 %2").arg(s.DelayedStart.left(200)).arg(s.DelayEnabled);
    if (read.temperatureAlarmsListed && !s.CollectTemperature)
        return QStringLiteral("temperature alarms listed, temperature off");
    // Both banks are checked the same way. The letter and the index name the rule in the message,
    // such as "T3" or "H8".
    for (const auto& [name, rules, old] : {std::tuple{u'T', &s.TemperatureAlarms, &before.TemperatureAlarms},
                                           std::tuple{u'H', &s.HumidityAlarms, &before.HumidityAlarms}}) {
        for (int i = 0; i < 8; ++i) {
            const TAlarmRule& r = (*rules)[size_t(i)];
            const TAlarmRule& was = (*old)[size_t(i)];
            const QString rule = QString(name) + QString::number(i + 1);
            // A rule the load left off must keep every field it had before, so a load cannot
            // change a rule without also switching it on.
            if (!r.Enabled) {
                if (r.Direction != was.Direction || r.Threshold != was.Threshold ||
                    r.Condition != was.Condition || r.AlarmTime != was.AlarmTime)
                    return QStringLiteral("rule %1 changed but not switched on").arg(rule);
                continue;
            }
            if (!choice(r.Direction) || !choice(r.Condition))
                return QStringLiteral("rule %1: a choice outside its items").arg(rule);
            // One decimal below 100, whole numbers from there on.
            if ((ok || r.Threshold != was.Threshold) &&
                !Matches("-?[1-9]?[0-9]\\.[0-9]|-?[1-9][0-9]{2,}\\.0", r.Threshold))
                return QStringLiteral("rule %1: threshold %2").arg(rule, r.Threshold.left(200));
            // "0" or one to five digits without a leading zero: "10000" passes, "010" fails.
            if ((ok || r.AlarmTime != was.AlarmTime) && !Matches("0|[1-9][0-9]{0,4}", r.AlarmTime))
                return QStringLiteral("rule %1: time %2").arg(rule, r.AlarmTime.left(200));
        }
    }
    return {};
}

} // namespace

class TestProfileReaderFuzz : public QObject
{
    Q_OBJECT

private slots:
    void randomConfigurationsComeBack();
    void damagedProfilesAreReadSafely();
    void noiseIsReadSafely();
};

void TestProfileReaderFuzz::randomConfigurationsComeBack()
{
    // Each case writes a random valid configuration, reads it back, and writes it again. The two
    // texts must match byte for byte, which is a stricter test than comparing fields.
    SeededRandom r(20251209);
    for (int i = 0; i < 400; ++i) {
        const TIndicatorSettings written = RandomSettings(r);
        const QByteArray bytes = BuildSettingsText(written, kNow);

        ProfileSettings target;
        const ProfileReadResult result = ReadBytes(bytes, target);
        QVERIFY2(result.ok, qPrintable(QStringLiteral("case %1: %2\n").arg(i).arg(result.reason) +
                                       QString::fromLatin1(bytes)));

        TIndicatorSettings expected = written;
        // The reader always yields probe 0, so the expected text is built with that value.
        expected.ProbeType = 0; // the windows offer only "In"
        const QByteArray again = BuildSettingsText(target.settings, kNow);
        if (again != BuildSettingsText(expected, kNow)) {
            QFAIL(qPrintable(QStringLiteral("case %1 differs:\n").arg(i) + QString::fromLatin1(bytes) +
                             QStringLiteral("\n--- read back ---\n") + QString::fromLatin1(again)));
        }
        // After a successful load every enabled rule must be whole; the all-default record as
        // before means no change is excused.
        const QString broken = CheckLoaded(TIndicatorSettings(), target, true);
        QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("case %1: %2").arg(i).arg(broken)));
    }
}

void TestProfileReaderFuzz::damagedProfilesAreReadSafely()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SeededRandom r(472);
    int failed = 0;
    // Each profile gets one to three mutations. The reader may refuse it, but whatever it loads
    // must pass CheckLoaded, and a refusal must give a reason.
    for (int i = 0; i < 3000; ++i) {
        QByteArray bytes = BuildSettingsText(RandomSettings(r), kNow);
        for (int m = r.between(1, 3); m > 0; --m)
            Mutate(r, bytes);

        ProfileSettings target;
        const ProfileReadResult result = ReadBytes(bytes, target);
        failed += result.ok ? 0 : 1;
        const QString broken = CheckLoaded(TIndicatorSettings(), target, result.ok);
        QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("case %1: %2\n").arg(i).arg(broken) +
                                              QString::fromLatin1(bytes.left(2000))));
        QVERIFY2(result.ok || !result.reason.isEmpty(),
                 qPrintable(QStringLiteral("case %1: no reason").arg(i)));

        // From a file the same comes.
        if (i % 50 == 0) {
            const QString path = dir.filePath(QStringLiteral("case%1.txt").arg(i));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
            file.close();
            ProfileSettings fromFile;
            const ProfileReadResult again = ReadProfile(path, fromFile);
            QCOMPARE(again.ok, result.ok);
            QVERIFY(fromFile == target);
        }
    }
    // Both outcomes were reached: the damage is neither always fatal nor always harmless.
    QVERIFY2(failed > 100 && failed < 2900, qPrintable(QString::number(failed)));
}

void TestProfileReaderFuzz::noiseIsReadSafely()
{
    SeededRandom r(1252);
    for (int i = 0; i < 500; ++i) {
        // Random buffers of fewer than 4000 bytes, so most are not a profile at all.
        const QByteArray bytes = RandomBytes(r, r.below(4000));
        ProfileSettings target;
        const ProfileReadResult result = ReadBytes(bytes, target);
        const QString broken = CheckLoaded(TIndicatorSettings(), target, result.ok);
        QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("case %1: %2").arg(i).arg(broken)));
    }
}

QTEST_GUILESS_MAIN(TestProfileReaderFuzz)
#include "test_profilereader_fuzz.moc"
