// SeededRandom records, most of them beyond what the windows produce, through the
// check, the writer and the reader. Fixed seeds: a failure here is
// reproducible as it stands.

#include "FuzzProperties.h"
#include "ScriptedPrompts.h"
#include "SeededRandom.h"

#include <QTimeZone>
#include <QtTest>

#include <limits>

using namespace paramconfig;

namespace {

// A quarter of the records are wild: choices outside their items, numbers
// and texts no window would let through.
bool g_wild = false;

// An item index: mostly one of the count items, in a wild record sometimes anything at all.
int Choice(SeededRandom& r, int count)
{
    if (!g_wild || r.chance(95))
        return r.below(count);
    static const QList<int> odd = {-1, count, 1000, std::numeric_limits<int>::min(),
                                   std::numeric_limits<int>::max()};
    return r.chance(70) ? r.pick(odd) : int(r.bits());
}

QString Number(SeededRandom& r, int lo, int hi, bool decimals)
{
    static const QList<QString> odd = {
        QString(),
        QStringLiteral(" "),
        QStringLiteral("-"),
        QStringLiteral("."),
        QStringLiteral("1,000"),
        QStringLiteral("1e3"),
        QStringLiteral("99999999999"),
        QStringLiteral("0x10"),
        QStringLiteral(" 7 "),
        QStringLiteral("+5"),
        QStringLiteral("１２"),
        QStringLiteral("inf"),
    };
    if (r.chance(g_wild ? 15 : 2))
        return r.pick(odd);
    const int whole = r.between(lo, hi);
    if (!decimals || r.chance(50))
        return QString::number(whole);
    return QStringLiteral("%1.%2").arg(whole).arg(r.below(100));
}

QString Text(SeededRandom& r)
{
    // The writer's own keys and marks, to tempt the reader; the last four have
    // no place in a settings text.
    static const QList<QString> pieces = {
        QStringLiteral("logo:"),      QStringLiteral(">>"),       QStringLiteral("."),
        QStringLiteral(" "),          QStringLiteral("é"),        QStringLiteral("€"),
        QStringLiteral("\u00a0"),     QStringLiteral("Alarm 1:"), QStringLiteral("collect:humidity"),
        QStringLiteral("time zone:"), QStringLiteral("中"),       QStringLiteral("\t"),
        QStringLiteral("\r"),         QStringLiteral("\x01"),
    };
    static const QString letters = QStringLiteral("abcXYZ019 -/,;!?()[]");
    const int usable = int(pieces.size()) - (g_wild ? 0 : 4);
    QString text;
    for (int i = r.below(7); i > 0; --i)
        text += r.chance(30) ? pieces[r.below(usable)] : QString(letters[r.below(int(letters.size()))]);
    return text;
}

TAlarmRule Rule(SeededRandom& r, bool humidity, bool enabled)
{
    TAlarmRule rule;
    rule.Enabled = enabled;
    rule.Direction = Choice(r, 2);
    rule.Threshold = humidity ? Number(r, 0, 100, true) : Number(r, -148, 212, true);
    rule.Condition = Choice(r, 2);
    rule.AlarmTime = Number(r, 0, r.chance(5) ? 999999 : 10000, false);
    return rule;
}

TIndicatorSettings RandomRecord(SeededRandom& r)
{
    g_wild = r.chance(25);
    TIndicatorSettings s;
    s.RecordingDays = Number(r, 0, r.chance(5) ? 5000 : 400, false);
    s.RecordingInterval = Number(r, 0, r.chance(5) ? 500 : 99, false);
    s.DelayEnabled = r.chance(50);
    s.DelayedStart = Number(r, 0, 999, false);
    s.StopMode = Choice(r, 2);
    s.Language = Choice(r, 2);
    s.TemperatureUnit = Choice(r, 2);
    s.ProbeType = Choice(r, 2);
    s.TimesOfUse = Choice(r, 2);
    s.OutputPdf = r.chance(70);
    s.OutputCsv = r.chance(50);
    for (bool* flag : {&s.PdfShowLogo, &s.PdfShowDevice, &s.PdfShowTimeFormat, &s.PdfShowUrl,
                       &s.PdfShowUsbName, &s.PdfShowDeviceId, &s.PdfShowTripDescription})
        *flag = r.chance(40);
    for (QString* text :
         {&s.PdfLogo, &s.PdfDevice, &s.PdfUrl, &s.PdfUsbName, &s.PdfDeviceId, &s.PdfTripDescription})
        *text = Text(r);
    s.PdfTimeFormat = Choice(r, 2);
    s.TimeZoneIndex = Choice(r, kTimeZoneCount);
    s.CollectTemperature = r.chance(70);
    s.CollectHumidity = r.chance(50);
    const int temperatureRules = r.below(9);
    const int humidityRules = r.below(9);
    for (int i = 0; i < 8; ++i) {
        s.TemperatureAlarms[i] = Rule(r, false, i < temperatureRules || r.chance(10));
        s.HumidityAlarms[i] = Rule(r, true, i < humidityRules || r.chance(10));
    }
    return s;
}

} // namespace

class TestSettingsFuzz : public QObject
{
    Q_OBJECT

private slots:
    void validatedRecordsComeBack()
    {
        SeededRandom r(472);
        const QDateTime now(QDate(2025, 12, 9), QTime(9, 30), QTimeZone::utc());
        ScriptedPrompts boxes; // the check's own output-format message
        int valid = 0;
        for (int i = 0; i < 4000; ++i) {
            const TIndicatorSettings record = RandomRecord(r);
            const OutputFormatRule require =
                r.chance(50) ? OutputFormatRule::Required : OutputFormatRule::Optional;
            const QString broken = CheckSettingsRoundTrip(record, require, now);
            QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("case %1: %2").arg(i).arg(broken)));
            valid += ValidateSettings(record, require).ok ? 1 : 0;
        }
        // Both outcomes of the check were reached often.
        QVERIFY2(valid > 300 && valid < 3700, qPrintable(QString::number(valid)));
    }
};

QTEST_GUILESS_MAIN(TestSettingsFuzz)
#include "test_settings_fuzz.moc"
