/*
 * Tests TIndicatorSettings, the values behind the logger settings window: its starting values, the
 * time zone labels, the chain of alarm rules that counts, blank trimming and, above all,
 * ValidateSettings. Each validate row applies an Edit to default settings and validates them with
 * the output format either required (saving) or optional (uploading). The row then expects ok, the
 * SettingsField at fault, a message, and whether the caller's incomplete-parameter message should
 * follow. The rows also fix the order of the checks: out-of-range choices first, missing values
 * before the alarm rules, temperature rules before humidity rules, and the record type last.
 * Validation must show no prompt and must leave the settings unchanged.
 */
#include "ScriptedPrompts.h"
#include "settings/IndicatorSettings.h"

#include <QtTest>

#include <functional>
#include <limits>

using namespace paramconfig;

using Edit = std::function<void(TIndicatorSettings&)>;
// Both types are registered as metatypes so they can be QTest data columns and can be fetched with
// QFETCH.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(SettingsField)

char* toString(const SettingsField& f)
{
    // This lets a failed QCOMPARE of SettingsField print its kind, set and rule. QTest::toString
    // returns a new[]-allocated string, which QtTest frees.
    return QTest::toString(QStringLiteral("{kind %1, set %2, rule %3}").arg(f.kind).arg(f.set).arg(f.rule));
}

namespace {

// Rules 1..count of a set switched on with complete values.
void EnableRules(AlarmRules& set, int count)
{
    // Indices 0..count-1 are set, which are rules 1..count. Thresholds are 10, 11, …, so for count
    // 8 they run from 10 to 17. Each alarm time is "30", so every rule passes both the
    // missing-value and the number checks.
    for (int i = 0; i < count; ++i) {
        set[i].Enabled = true;
        set[i].Threshold = QString::number(10 + i);
        set[i].AlarmTime = QStringLiteral("30");
    }
}

SettingsField AlarmField(SettingsField::Kind kind, SettingsField::Set set, int rule)
{
    return {kind, set, rule};
}

// For fields not tied to an alarm rule, the set is Temperature and the rule is 0. The expected
// results below use this same form, so the comparison matches.
SettingsField Plain(SettingsField::Kind kind)
{
    return {kind, SettingsField::Temperature, 0};
}

const QString kNoFormat = QStringLiteral("Please choose at least one output format!");

} // namespace

class TestIndicatorSettings : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAreTheWindowsStartingValues()
    {
        const TIndicatorSettings s;
        QCOMPARE(s.RecordingDays, QStringLiteral("1"));
        QCOMPARE(s.RecordingInterval, QStringLiteral("1"));
        QVERIFY(s.DelayEnabled);
        QCOMPARE(s.DelayedStart, QStringLiteral("1"));
        QCOMPARE(s.StopMode, 1);
        QCOMPARE(s.Language, 1);
        QCOMPARE(s.TemperatureUnit, 0);
        QCOMPARE(s.ProbeType, 0);
        QCOMPARE(s.TimesOfUse, 1);
        QVERIFY(s.OutputPdf);
        QVERIFY(!s.OutputCsv);
        QVERIFY(!s.PdfShowLogo && !s.PdfShowDevice && !s.PdfShowTimeFormat && !s.PdfShowUrl &&
                !s.PdfShowUsbName && !s.PdfShowDeviceId && !s.PdfShowTripDescription);
        QCOMPARE(s.PdfLogo, QStringLiteral("Please write your Logo"));
        QCOMPARE(s.PdfDevice, QStringLiteral("Please write your Device Name"));
        QCOMPARE(s.PdfTimeFormat, 0);
        QCOMPARE(s.PdfUsbName, QStringLiteral("Please write your USB Name"));
        QCOMPARE(s.PdfDeviceId, QStringLiteral("180500004A"));
        QCOMPARE(s.PdfTripDescription, QStringLiteral("New York to Canada"));
        // Index 24 is the UTC+00:00 entry, as the timeZoneText rows show.
        QCOMPARE(s.TimeZoneIndex, 24);
        QVERIFY(s.CollectTemperature);
        QVERIFY(!s.CollectHumidity);
        // Each of the rules in both sets starts off, above, accumulative, with threshold "0" and
        // alarm time "0".
        for (const AlarmRules* set : {&s.TemperatureAlarms, &s.HumidityAlarms}) {
            for (const TAlarmRule& rule : *set) {
                QVERIFY(!rule.Enabled);
                QCOMPARE(rule.Direction, int(TAlarmRule::Above));
                QCOMPARE(rule.Threshold, QStringLiteral("0"));
                QCOMPARE(rule.Condition, int(TAlarmRule::Accumulative));
                QCOMPARE(rule.AlarmTime, QStringLiteral("0"));
            }
        }
    }

    // There are 49 entries, 0..48, in half-hour steps from UTC -12:00. For example, index 14 is
    // -12:00 + 14 × 0:30 = -05:00, and index 40 is (40 - 24) × 0:30 = +08:00. Negative labels have
    // a space after "UTC", while index 24 and above have none.
    void timeZoneText_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QStringLiteral("(UTC -12:00)");
        QTest::newRow("1") << 1 << QStringLiteral("(UTC -11:30)");
        QTest::newRow("14") << 14 << QStringLiteral("(UTC -05:00)");
        QTest::newRow("23") << 23 << QStringLiteral("(UTC -00:30)");
        QTest::newRow("24") << 24 << QStringLiteral("(UTC+00:00)");
        QTest::newRow("25") << 25 << QStringLiteral("(UTC+00:30)");
        QTest::newRow("40") << 40 << QStringLiteral("(UTC+08:00)");
        QTest::newRow("48") << 48 << QStringLiteral("(UTC+12:00)");
        // No entry, and no overflow on the way to saying so.
        QTest::newRow("-1") << -1 << QString();
        QTest::newRow("49") << 49 << QString();
        QTest::newRow("1000") << 1000 << QString();
        // The extreme rows would overflow any offset arithmetic done before the range check; they
        // must still yield an empty string.
        QTest::newRow("INT_MIN") << std::numeric_limits<int>::min() << QString();
        QTest::newRow("INT_MAX") << std::numeric_limits<int>::max() << QString();
    }
    void timeZoneText()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        QCOMPARE(TimeZoneText(index), text);
    }

    // The chain starts at rule 1 and stops at the first rule that is switched off. With rules 1,
    // 2, 4..8 on, only 2 count. With rule 1 off, none count, even when all the others are on.
    void effectiveAlarms_data()
    {
        QTest::addColumn<QList<bool>>("enabled");
        QTest::addColumn<int>("chainLength");
        QTest::newRow("none") << QList<bool>(8, false) << 0;
        QTest::newRow("rule 1") << QList<bool>{true, false, false, false, false, false, false, false} << 1;
        QTest::newRow("gap after 2") << QList<bool>{true, true, false, true, true, true, true, true} << 2;
        QTest::newRow("rule 1 off, rest on")
            << QList<bool>{false, true, true, true, true, true, true, true} << 0;
        QTest::newRow("all eight") << QList<bool>(8, true) << 8;
    }
    void effectiveAlarms()
    {
        QFETCH(QList<bool>, enabled);
        QFETCH(int, chainLength);
        AlarmRules set;
        for (int i = 0; i < 8; ++i) {
            set[i].Enabled = enabled[i];
            // Each threshold is distinct, so comparing the whole rule proves that each chain entry
            // is the rule at the same position.
            set[i].Threshold = QString::number(i + 1);
        }
        const QList<TAlarmRule> chain = EffectiveAlarms(set);
        QCOMPARE(chain.size(), chainLength);
        for (int i = 0; i < chainLength; ++i)
            QCOMPARE(chain[i], set[i]);
    }

    // Blanks include the control characters \t, \r, \n and \x01, and they are stripped only at the
    // ends. "New York" keeps its inner space. A lone "-" is not blank. IsBlank must agree with
    // TrimBlanks giving an empty string.
    void blanks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("spaces") << QStringLiteral("   ") << QString();
        QTest::newRow("controls") << QStringLiteral("\t\r\n\x01 ") << QString();
        QTest::newRow("inner blank kept") << QStringLiteral(" New York \t") << QStringLiteral("New York");
        QTest::newRow("minus") << QStringLiteral(" - ") << QStringLiteral("-");
    }
    void blanks()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(TrimBlanks(text), trimmed);
        QCOMPARE(IsBlank(text), trimmed.isEmpty());
    }

    void validate_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("requireOutputFormat");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<SettingsField>("field");
        QTest::addColumn<QString>("message");
        // The caller's incomplete-parameter message follows (message, if any, first).
        QTest::addColumn<bool>("incomplete");

        // The default SettingsField is expected for passing rows and for the output-format
        // refusal, which names no field.
        const SettingsField none;
        const auto T = SettingsField::Temperature;
        const auto H = SettingsField::Humidity;
        const auto time = SettingsField::AlarmTime;
        const auto threshold = SettingsField::AlarmThreshold;
        const auto pass = [&](const char* name, bool require, Edit edit) {
            QTest::newRow(name) << edit << require << true << none << QString() << false;
        };
        // incomplete is true when there is no message, so the caller's generic message is shown
        // alone, or when thenIncomplete asks for it after the message. So "no output format, save"
        // expects kNoFormat followed by the generic message, while "days not a number" expects
        // only its own message.
        const auto fail = [&](const char* name, bool require, Edit edit, SettingsField field,
                              const QString& message = QString(), bool thenIncomplete = false) {
            QTest::newRow(name) << edit << require << false << field << message
                                << (message.isEmpty() || thenIncomplete);
        };
        const Edit nothing = [](TIndicatorSettings&) {};

        // The completeness checks and their order.
        pass("defaults, save", true, nothing);
        pass("defaults, upload", false, nothing);
        // Days made only of blanks or control characters count as missing, exactly like empty
        // days.
        fail(
            "days of blanks", true, [](auto& s) { s.RecordingDays = QStringLiteral("   "); },
            Plain(SettingsField::RecordingDays));
        fail(
            "days of control characters", false, [](auto& s) { s.RecordingDays = QStringLiteral("\t\r\n"); },
            Plain(SettingsField::RecordingDays));
        fail(
            "interval empty", true, [](auto& s) { s.RecordingInterval.clear(); },
            Plain(SettingsField::RecordingInterval));
        fail(
            "delay on, empty", true, [](auto& s) { s.DelayedStart.clear(); },
            Plain(SettingsField::DelayedStart));
        // With the delay switched off, its value is not checked at all, not even whether it is a
        // number.
        pass("delay off, empty", true, [](auto& s) {
            s.DelayEnabled = false;
            s.DelayedStart.clear();
        });
        pass("delay off, not a number", true, [](auto& s) {
            s.DelayEnabled = false;
            s.DelayedStart = QStringLiteral("abc");
        });
        // Saving needs PDF or CSV, but uploading does not.
        fail(
            "no output format, save", true,
            [](auto& s) {
                s.OutputPdf = false;
                s.OutputCsv = false;
            },
            none, kNoFormat, true);
        pass("no output format, upload", false, [](auto& s) { s.OutputPdf = false; });
        // Missing days are reported before the missing output format, with no message of their
        // own.
        fail(
            "days before output format", true,
            [](auto& s) {
                s.RecordingDays.clear();
                s.OutputPdf = false;
            },
            Plain(SettingsField::RecordingDays));
        fail(
            "output format before alarms", true,
            [](auto& s) {
                s.OutputPdf = false;
                s.TemperatureAlarms[0].Enabled = true;
                s.TemperatureAlarms[0].AlarmTime.clear();
            },
            none, kNoFormat, true);
        // Rule 1 of the temperature set is index 0. When both of its values are empty, the alarm
        // time is named before the threshold.
        fail(
            "rule 1 empty: time before threshold", false,
            [](auto& s) {
                s.TemperatureAlarms[0].Enabled = true;
                s.TemperatureAlarms[0].AlarmTime.clear();
                s.TemperatureAlarms[0].Threshold.clear();
            },
            AlarmField(time, T, 1));
        // Rule 2 is on but rule 1 is off, so rule 2 is outside the chain and its empty values are
        // ignored.
        pass("rule 2 outside the chain", true, [](auto& s) {
            s.TemperatureAlarms[1].Enabled = true;
            s.TemperatureAlarms[1].AlarmTime.clear();
            s.TemperatureAlarms[1].Threshold.clear();
        });
        pass("eight complete rules", true, [](auto& s) { EnableRules(s.TemperatureAlarms, 8); });
        fail(
            "rule 8 threshold of blanks", true,
            [](auto& s) {
                EnableRules(s.TemperatureAlarms, 8);
                s.TemperatureAlarms[7].Threshold = QStringLiteral(" ");
            },
            AlarmField(threshold, T, 8));
        // Temperature rules are checked for missing values even when temperature is not recorded.
        // The number checks further down, by contrast, skip temperature rules in that case.
        fail(
            "temperature not recorded, rule still checked", true,
            [](auto& s) {
                s.CollectTemperature = false;
                EnableRules(s.TemperatureAlarms, 1);
                s.TemperatureAlarms[0].Threshold.clear();
            },
            AlarmField(threshold, T, 1));
        // A logger that records nothing: named, and checked after everything
        // else, so a missing value is still reported first.
        for (const bool require : {true, false}) {
            fail(
                require ? "neither temperature nor humidity, save"
                        : "neither temperature nor humidity, upload",
                require, [](auto& s) { s.CollectTemperature = false; }, Plain(SettingsField::RecordType),
                QStringLiteral("Please choose at least one record type: Temperature or Humidity!"));
        }
        fail(
            "neither recorded, blank days first", false,
            [](auto& s) {
                s.CollectTemperature = false;
                s.RecordingDays.clear();
            },
            Plain(SettingsField::RecordingDays));
        pass("humidity only", false, [](auto& s) {
            s.CollectTemperature = false;
            s.CollectHumidity = true;
        });
        // Humidity is not recorded by default, so humidity rules are skipped completely, even for
        // missing values, unlike temperature rules.
        pass("humidity not recorded, empty rule", true, [](auto& s) {
            s.HumidityAlarms[0].Enabled = true;
            s.HumidityAlarms[0].AlarmTime.clear();
            s.HumidityAlarms[0].Threshold.clear();
        });
        fail(
            "humidity recorded, empty rule", true,
            [](auto& s) {
                s.CollectHumidity = true;
                s.HumidityAlarms[0].Enabled = true;
                s.HumidityAlarms[0].AlarmTime.clear();
                s.HumidityAlarms[0].Threshold.clear();
            },
            AlarmField(time, H, 1));
        fail(
            "humidity rule 3 threshold empty", true,
            [](auto& s) {
                s.CollectHumidity = true;
                EnableRules(s.HumidityAlarms, 3);
                s.HumidityAlarms[2].Threshold.clear();
            },
            AlarmField(threshold, H, 3));
        // Temperature rule 2's missing threshold wins over humidity rule 1's missing time, because
        // the temperature set is checked first.
        fail(
            "temperature before humidity", true,
            [](auto& s) {
                s.CollectHumidity = true;
                EnableRules(s.TemperatureAlarms, 2);
                s.TemperatureAlarms[1].Threshold.clear();
                s.HumidityAlarms[0].Enabled = true;
                s.HumidityAlarms[0].AlarmTime.clear();
            },
            AlarmField(threshold, T, 2));

        // Values the settings text cannot hold.
        const auto notANumber = [](const char* what) {
            return QStringLiteral("The %1 is not a valid number. Please correct it.")
                .arg(QLatin1String(what));
        };
        const auto tooWide = [](const char* what, int width) {
            return QStringLiteral("The %1 has more than %2 digits. Please correct it.")
                .arg(QLatin1String(what))
                .arg(width);
        };
        const auto outOfRange = [](const char* what) {
            return QStringLiteral(
                       "The %1 is too large for the settings file (it must lie between -999 and 999). "
                       "Please correct it.")
                .arg(QLatin1String(what));
        };
        const auto badCharacter = [](const char* what) {
            return QStringLiteral("The %1 contains a character that cannot be written to the settings file. "
                                  "Please correct it.")
                .arg(QLatin1String(what));
        };
        fail(
            "days not a number", true, [](auto& s) { s.RecordingDays = QStringLiteral("abc"); },
            Plain(SettingsField::RecordingDays), notANumber("recording period (days)"));
        // The digit limits are 3 for days, 2 for the interval, 3 for the delay and 5 for the alarm
        // time. "999" days fits, but "1000" does not.
        fail(
            "days of four digits", true, [](auto& s) { s.RecordingDays = QStringLiteral("1000"); },
            Plain(SettingsField::RecordingDays), tooWide("recording period (days)", 3));
        pass("days 999 fits", true, [](auto& s) { s.RecordingDays = QStringLiteral("999"); });
        fail(
            "interval of three digits", true, [](auto& s) { s.RecordingInterval = QStringLiteral("100"); },
            Plain(SettingsField::RecordingInterval), tooWide("recording interval (minutes)", 2));
        // 99.5 rounds to 100, which has three digits, so the width is counted after rounding to a
        // whole number.
        fail(
            "interval 99.5 rounds to three digits", true,
            [](auto& s) { s.RecordingInterval = QStringLiteral("99.5"); },
            Plain(SettingsField::RecordingInterval), tooWide("recording interval (minutes)", 2));
        // With the delay on, blanks are refused as not a number with a message. An empty delay, by
        // contrast, is reported as missing with no message.
        fail(
            "delay of blanks", true, [](auto& s) { s.DelayedStart = QStringLiteral("  "); },
            Plain(SettingsField::DelayedStart), notANumber("start delay (minutes)"));
        fail(
            "delay of four digits", true, [](auto& s) { s.DelayedStart = QStringLiteral("1000"); },
            Plain(SettingsField::DelayedStart), tooWide("start delay (minutes)", 3));
        pass("delay off, four digits", true, [](auto& s) {
            s.DelayEnabled = false;
            s.DelayedStart = QStringLiteral("1000");
        });
        // A lone "-" is not a number. The next row shows that it goes unchecked when temperature
        // is not recorded.
        fail(
            "threshold minus alone", true,
            [](auto& s) {
                EnableRules(s.TemperatureAlarms, 1);
                s.TemperatureAlarms[0].Threshold = QStringLiteral("-");
            },
            AlarmField(threshold, T, 1), notANumber("threshold of temperature alarm 1"));
        pass("threshold minus alone, temperature not recorded", true, [](auto& s) {
            s.CollectTemperature = false;
            s.CollectHumidity = true;
            EnableRules(s.TemperatureAlarms, 1);
            s.TemperatureAlarms[0].Threshold = QStringLiteral("-");
        });
        // "1,5" is refused as a threshold, although a grouped alarm time such as "10,000" is
        // accepted further down.
        fail(
            "threshold with grouping comma", true,
            [](auto& s) {
                EnableRules(s.TemperatureAlarms, 1);
                s.TemperatureAlarms[0].Threshold = QStringLiteral("1,5");
            },
            AlarmField(threshold, T, 1), notANumber("threshold of temperature alarm 1"));
        // ±999.4 rounds within -999..999, but 999.5 rounds to 1000 and is refused as out of range.
        pass("threshold 999.4 and -999.4 fit", true, [](auto& s) {
            EnableRules(s.TemperatureAlarms, 2);
            s.TemperatureAlarms[0].Threshold = QStringLiteral("999.4");
            s.TemperatureAlarms[1].Threshold = QStringLiteral("-999.4");
        });
        fail(
            "threshold 999.5 rounds to 1000", true,
            [](auto& s) {
                EnableRules(s.TemperatureAlarms, 1);
                s.TemperatureAlarms[0].Threshold = QStringLiteral("999.5");
            },
            AlarmField(threshold, T, 1), outOfRange("threshold of temperature alarm 1"));
        fail(
            "humidity threshold -1000", true,
            [](auto& s) {
                s.CollectHumidity = true;
                EnableRules(s.HumidityAlarms, 1);
                s.HumidityAlarms[0].Threshold = QStringLiteral("-1000");
            },
            AlarmField(threshold, H, 1), outOfRange("threshold of humidity alarm 1"));
        // Only the -999..999 range applies to humidity thresholds, so 150 passes.
        pass("humidity threshold out of range but writable", true, [](auto& s) {
            s.CollectHumidity = true;
            EnableRules(s.HumidityAlarms, 1);
            s.HumidityAlarms[0].Threshold = QStringLiteral("150");
        });
        fail(
            "alarm time not a number", true,
            [](auto& s) {
                EnableRules(s.TemperatureAlarms, 2);
                s.TemperatureAlarms[1].AlarmTime = QStringLiteral("abc");
            },
            AlarmField(time, T, 2),
            QStringLiteral(
                "The alarm time of temperature alarm 2 is not a valid number. Please correct it."));
        fail(
            "alarm time of six digits", true,
            [](auto& s) {
                EnableRules(s.TemperatureAlarms, 2);
                s.TemperatureAlarms[1].AlarmTime = QStringLiteral("123456");
            },
            AlarmField(time, T, 2), tooWide("alarm time of temperature alarm 2", 5));
        // "10,000" is read as 10000, which has five digits and fits.
        pass("alarm time grouped 10,000", true, [](auto& s) {
            EnableRules(s.TemperatureAlarms, 1);
            s.TemperatureAlarms[0].AlarmTime = QStringLiteral("10,000");
        });
        pass("alarm time of six digits, temperature not recorded", true, [](auto& s) {
            s.CollectTemperature = false;
            s.CollectHumidity = true;
            EnableRules(s.TemperatureAlarms, 1);
            s.TemperatureAlarms[0].AlarmTime = QStringLiteral("123456");
        });
        // Within one rule, a bad alarm time is reported before a bad threshold.
        fail(
            "bad time before bad threshold", true,
            [](auto& s) {
                EnableRules(s.TemperatureAlarms, 1);
                s.TemperatureAlarms[0].AlarmTime = QStringLiteral("x");
                s.TemperatureAlarms[0].Threshold = QStringLiteral("-");
            },
            AlarmField(time, T, 1), notANumber("alarm time of temperature alarm 1"));
        // Rule 1 is checked fully, including its number format, before rule 2 is looked at. So its
        // bad threshold wins over rule 2's missing time.
        fail(
            "bad threshold of rule 1 before empty time of rule 2", true,
            [](auto& s) {
                EnableRules(s.TemperatureAlarms, 2);
                s.TemperatureAlarms[0].Threshold = QStringLiteral("-");
                s.TemperatureAlarms[1].AlarmTime.clear();
            },
            AlarmField(threshold, T, 1), notANumber("threshold of temperature alarm 1"));
        fail(
            "humidity time of six digits", true,
            [](auto& s) {
                s.CollectHumidity = true;
                EnableRules(s.HumidityAlarms, 1);
                s.HumidityAlarms[0].AlarmTime = QStringLiteral("100000");
            },
            AlarmField(time, H, 1), tooWide("alarm time of humidity alarm 1", 5));

        // é, €, Š, the en dash and Æ all have Windows-1252 codes, so these texts pass. The leading
        // and trailing blanks of the trip description do not cause a refusal.
        pass("PDF texts in Windows-1252", true, [](auto& s) {
            s.PdfShowLogo = s.PdfShowDevice = s.PdfShowTripDescription = true;
            s.PdfLogo = QStringLiteral("Caf\u00e9 \u20ac");
            s.PdfDevice = QStringLiteral("\u0160koda \u2013 \u00c6");
            s.PdfTripDescription = QStringLiteral(" trailing blanks are trimmed \t");
        });
        fail(
            "trip description outside Windows-1252", true,
            [](auto& s) {
                s.PdfShowTripDescription = true;
                s.PdfTripDescription = QStringLiteral("Tokyo \u2192 Osaka");
            },
            Plain(SettingsField::PdfTripDescription), badCharacter("trip description of the PDF report"));
        // Line breaks are refused, since each text must fit in one line of the settings file.
        fail(
            "logo with a line break", true,
            [](auto& s) {
                s.PdfShowLogo = true;
                s.PdfLogo = QStringLiteral("two\r\nlines");
            },
            Plain(SettingsField::PdfLogo), badCharacter("logo text of the PDF report"));
        fail(
            "USB name with a C1 control", true,
            [](auto& s) {
                s.PdfShowUsbName = true;
                s.PdfUsbName = QStringLiteral("us\u0081b");
            },
            Plain(SettingsField::PdfUsbName), badCharacter("USB name of the PDF report"));
        // The emoji lies outside the basic plane and cannot be written in Windows-1252.
        fail(
            "web address with a character outside the basic plane", true,
            [](auto& s) {
                s.PdfShowUrl = true;
                s.PdfUrl = QStringLiteral("www.\U0001F600.com");
            },
            Plain(SettingsField::PdfUrl), badCharacter("web address of the PDF report"));
        // A text that cannot be written passes when its show flag is off, and also when the PDF
        // output is off, even if the show flag is on.
        pass("bad text, show flag off", true, [](auto& s) { s.PdfDeviceId = QStringLiteral("\u4e2d"); });
        pass("bad text, PDF off", false, [](auto& s) {
            s.OutputPdf = false;
            s.OutputCsv = true;
            s.PdfShowDevice = true;
            s.PdfDevice = QStringLiteral("\u4e2d");
        });

        // Choices outside their items: refused with a message naming the field,
        // before anything else; whether the field counts now or not.
        const auto notAChoice = [](const char* name) {
            return QStringLiteral("The %1 is not one of its choices. Please choose one.")
                .arg(QLatin1String(name));
        };
        const auto choice = [&](const char* row, Edit edit, SettingsField field, const char* name) {
            fail(row, true, edit, field, notAChoice(name));
        };
        choice(
            "time zone 49", [](auto& s) { s.TimeZoneIndex = 49; }, Plain(SettingsField::TimeZone),
            "time zone");
        choice(
            "time zone -1", [](auto& s) { s.TimeZoneIndex = -1; }, Plain(SettingsField::TimeZone),
            "time zone");
        choice(
            "time zone 1000, before a missing value",
            [](auto& s) {
                s.TimeZoneIndex = 1000;
                s.RecordingDays.clear();
            },
            Plain(SettingsField::TimeZone), "time zone");
        choice(
            "time zone INT_MIN", [](auto& s) { s.TimeZoneIndex = std::numeric_limits<int>::min(); },
            Plain(SettingsField::TimeZone), "time zone");
        choice(
            "stop mode 2", [](auto& s) { s.StopMode = 2; }, Plain(SettingsField::StopMode), "stop mode");
        choice(
            "language -1", [](auto& s) { s.Language = -1; }, Plain(SettingsField::Language),
            "report language");
        choice(
            "unit 2, temperature not recorded",
            [](auto& s) {
                s.TemperatureUnit = 2;
                s.CollectTemperature = false;
            },
            Plain(SettingsField::TemperatureUnit), "temperature unit");
        choice(
            "probe type 2", [](auto& s) { s.ProbeType = 2; }, Plain(SettingsField::ProbeType), "probe type");
        choice(
            "times of use 7", [](auto& s) { s.TimesOfUse = 7; }, Plain(SettingsField::TimesOfUse),
            "times of use");
        choice(
            "time format 2, not shown", [](auto& s) { s.PdfTimeFormat = 2; },
            Plain(SettingsField::PdfTimeFormat), "time format of the PDF report");
        choice(
            "direction of temperature rule 3", [](auto& s) { s.TemperatureAlarms[2].Direction = 2; },
            AlarmField(SettingsField::AlarmDirection, T, 3), "direction of temperature alarm 3");
        choice(
            "condition of humidity rule 8", [](auto& s) { s.HumidityAlarms[7].Condition = -1; },
            AlarmField(SettingsField::AlarmCondition, H, 8), "condition of humidity alarm 8");
        // Index 48 and index 1 are the last valid items. Humidity rules keep their defaults, and
        // those defaults are valid too.
        pass("every choice at its last item", true, [](auto& s) {
            s.TimeZoneIndex = 48;
            s.StopMode = s.Language = s.TemperatureUnit = s.ProbeType = s.TimesOfUse = s.PdfTimeFormat = 1;
            for (TAlarmRule& rule : s.TemperatureAlarms)
                rule.Direction = rule.Condition = 1;
        });

        // A PDF text that cannot be written is reported before an incomplete alarm rule.
        fail(
            "PDF text before alarms", true,
            [](auto& s) {
                s.PdfShowDeviceId = true;
                s.PdfDeviceId = QStringLiteral("\u4e2d");
                s.TemperatureAlarms[0].Enabled = true;
                s.TemperatureAlarms[0].AlarmTime.clear();
            },
            Plain(SettingsField::PdfDeviceId), badCharacter("device ID of the PDF report"));
    }
    void validate()
    {
        QFETCH(Edit, edit);
        QFETCH(bool, requireOutputFormat);
        QFETCH(bool, ok);
        QFETCH(SettingsField, field);
        QFETCH(QString, message);
        QFETCH(bool, incomplete);

        // The ScriptedPrompts instance exists only to catch any message box that ValidateSettings
        // might raise.
        ScriptedPrompts boxes;
        TIndicatorSettings settings;
        edit(settings);
        // The copy taken before validation lets the final comparison prove that validation changed
        // nothing.
        const TIndicatorSettings before = settings;
        const ValidationResult result = ValidateSettings(
            settings, requireOutputFormat ? OutputFormatRule::Required : OutputFormatRule::Optional);

        QCOMPARE(result.ok, ok);
        QCOMPARE(result.field, field);
        QCOMPARE(result.message, message);
        QCOMPARE(result.incomplete, incomplete);
        // The check tells nobody: the window shows what it returns.
        QVERIFY(boxes.messages().isEmpty());
        QVERIFY2(boxes.problems().isEmpty(), qPrintable(boxes.problems()));
        QVERIFY(settings == before);
    }
};

QTEST_GUILESS_MAIN(TestIndicatorSettings)
#include "test_indicatorsettings.moc"
