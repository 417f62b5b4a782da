#include "ProfileReader.h"

#include "settings/ProfileLines.h"
#include "settings/SettingsText.h"

#include <QCoreApplication>
#include <QFile>
#include <QIODevice>

#include <array>
#include <cstring>
#include <limits>
#include <optional>

namespace paramconfig {

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(ProfileReader)
};

} // namespace

TIndicatorSettings WithAlarmChainOnly(const TIndicatorSettings& settings)
{
    TIndicatorSettings chained = settings;
    for (AlarmRules* rules : {&chained.TemperatureAlarms, &chained.HumidityAlarms}) {
        bool broken = false;
        for (TAlarmRule& rule : *rules) {
            broken = broken || !rule.Enabled;
            rule.Enabled = !broken;
        }
    }
    return chained;
}

namespace {

using AlarmSet = SettingsField::Set;

// The rest after position k: from k + 1 to the end, trimmed.
QString restAfter(const QString& line, qsizetype k)
{
    return TrimBlanks(ProfileChars(line, k + 1, line.size()).toString());
}

// Characters from position `from` to the last but one, trimmed: the value of
// a PDF customisation line without its closing full stop.
QString valueBeforeLast(const QString& line, qsizetype from)
{
    return TrimBlanks(ProfileChars(line, from, line.size() - 1).toString());
}

struct PdfKey
{
    QLatin1StringView key;
    qsizetype valueFrom; // position of the value in the writer's line
    // The item's text and show flag; none for the time format.
    QString TIndicatorSettings::*text;
    bool TIndicatorSettings::*shown;
};

// In the order in which they are tried.
const std::array<PdfKey, 7> kPdfKeys = {{
    {QLatin1StringView("logo:"), 10, &TIndicatorSettings::PdfLogo, &TIndicatorSettings::PdfShowLogo},
    {QLatin1StringView("Device:"), 12, &TIndicatorSettings::PdfDevice, &TIndicatorSettings::PdfShowDevice},
    {QLatin1StringView("Time format:"), 17, nullptr, &TIndicatorSettings::PdfShowTimeFormat},
    {QLatin1StringView("url:"), 9, &TIndicatorSettings::PdfUrl, &TIndicatorSettings::PdfShowUrl},
    {QLatin1StringView("usb name:"), 14, &TIndicatorSettings::PdfUsbName,
     &TIndicatorSettings::PdfShowUsbName},
    {QLatin1StringView("Device ID:"), 15, &TIndicatorSettings::PdfDeviceId,
     &TIndicatorSettings::PdfShowDeviceId},
    {QLatin1StringView("Trip description:"), 22, &TIndicatorSettings::PdfTripDescription,
     &TIndicatorSettings::PdfShowTripDescription},
}};

// Where the writer puts the key: after two tabs and ">>".
constexpr qsizetype kPdfKeyPosition = 5;

QString AlarmName(SettingsField::Set set, int n)
{
    return Words::tr("%1 alarm %2")
        .arg(set == SettingsField::Humidity ? Words::tr("humidity") : Words::tr("temperature"))
        .arg(n);
}

// One walk over the lines of a profile, from the stop mode to the last alarm.
class ProfileWalk
{
public:
    ProfileWalk(QIODevice& device, ProfileSettings& profile)
        : m_lines(device), m_profile(profile), m_settings(profile.settings)
    {
    }

    ProfileReadResult run()
    {
        ProfileReadResult result;
        // The lines after the last one the walk needs must be text too.
        result.ok = walk() && m_lines.checkRest();
        if (!result.ok) {
            result.reason = m_lines.error().isEmpty() ? m_error : m_lines.error();
            result.line = m_lines.number();
        } else if (!m_recognised && m_lines.sawBytes()) {
            // Not a settings text: loading it would leave a configuration that
            // records nothing. An empty file still loads.
            result.ok = false;
            result.reason = NoSettingsTextReason();
        }
        return result;
    }

private:
    bool readLine() { return m_lines.next(); }
    const QString& line() const { return m_lines.current(); }
    // Every key asked for is one of a settings text's, so a line that holds
    // one is recognised as such.
    bool has(QLatin1StringView key)
    {
        const bool found = line().contains(key);
        m_recognised = m_recognised || found;
        return found;
    }

    bool fail(const QString& why)
    {
        m_error = why;
        return false;
    }

    bool walk()
    {
        return readGeneral() && readLine() && readOutputFormat() && readTimeZone() && readRecording() &&
               readAlarms();
    }

    // Stop mode, language, unit, probe and times of use.
    bool readGeneral()
    {
        if (!readLine())
            return false;
        if (has(QLatin1StringView("Stop mode:")))
            m_settings.StopMode = restAfter(line(), 10) == QLatin1StringView("manual") ? 0 : 1;

        if (!readLine())
            return false;
        if (has(QLatin1StringView("language:")))
            m_settings.Language = restAfter(line(), 9) == QLatin1StringView("Russian") ? 0 : 1;

        if (!readLine() || !readUnit())
            return false;
        // The windows' probe group has the single item "In"; "out" cannot be selected.
        if (has(QLatin1StringView("probe type:")))
            m_settings.ProbeType = 0;

        if (!readLine())
            return false;
        if (has(QLatin1StringView("Times of use:")))
            m_settings.TimesOfUse = restAfter(line(), 13) == QLatin1StringView("many") ? 1 : 0;
        return true;
    }

    // No unit line means temperature is not recorded, and the line is left
    // for the probe.
    bool readUnit()
    {
        if (!has(QLatin1StringView("unit:"))) {
            m_settings.CollectTemperature = false;
            return true;
        }
        m_settings.CollectTemperature = true;
        const int unit = restAfter(line(), 5) == QLatin1StringView("C") ? 0 : 1;
        m_temperatureMark = unit == 0 ? QStringLiteral("(C)") : QStringLiteral("(F)");
        m_settings.TemperatureUnit = unit;
        return readLine();
    }

    bool readTimeZone()
    {
        if (has(QLatin1StringView("time zone:"))) {
            const QString zone = restAfter(line(), 10);
            for (int i = 0; i < kTimeZoneCount; ++i) {
                if (TimeZoneText(i) == zone) {
                    m_settings.TimeZoneIndex = i;
                    break;
                }
            }
        }
        return true;
    }

    void applyDays(int days) { m_settings.RecordingDays = QString::number(days); }
    void applyInterval(int minutes) { m_settings.RecordingInterval = QString::number(minutes); }
    void applyDelay(int minutes)
    {
        m_settings.DelayedStart = QString::number(minutes);
        m_settings.DelayEnabled = minutes != 0;
    }

    struct NumberLine
    {
        QLatin1StringView key;
        qsizetype from; // positions of the number in the writer's line
        qsizetype to;
        const char* what;
        void (ProfileWalk::*apply)(int);
    };

    // The "time:" line (not read: it is written anew at every upload), then
    // the three number lines.
    bool readRecording()
    {
        static constexpr NumberLine kNumberLines[] = {
            {QLatin1StringView("Recording days:"), 16, 18,
             QT_TRANSLATE_NOOP("ProfileReader", "number of recording days"), &ProfileWalk::applyDays},
            {QLatin1StringView("Recording interval:"), 20, 21,
             QT_TRANSLATE_NOOP("ProfileReader", "recording interval"), &ProfileWalk::applyInterval},
            {QLatin1StringView("Delayed start:"), 15, 17, QT_TRANSLATE_NOOP("ProfileReader", "delayed start"),
             &ProfileWalk::applyDelay},
        };
        if (!readLine())
            return false;
        for (const NumberLine& number : kNumberLines) {
            if (!readLine())
                return false;
            if (!has(number.key))
                continue;
            const auto value = ReadProfileWholeNumber(ProfileChars(line(), number.from, number.to));
            if (!value)
                return fail(Words::tr("the %1 is not a whole number").arg(Words::tr(number.what)));
            (this->*number.apply)(*value);
        }
        return true;
    }

    bool readAlarms()
    {
        if (!readLine())
            return false;
        return has(QLatin1StringView("collect:")) ? readAlarmSections() : true;
    }

    bool readOutputFormat()
    {
        if (!has(QLatin1StringView("output format:")))
            return true;
        if (restAfter(line(), 14) == QLatin1StringView("CSV.")) {
            m_settings.OutputPdf = false;
            m_settings.OutputCsv = true;
            return readLine();
        }
        m_settings.OutputPdf = true;
        if (TrimBlanks(ProfileChars(line(), 15, 26).toString()) == QLatin1StringView("PDF and CSV."))
            m_settings.OutputCsv = true;
        else if (TrimBlanks(ProfileChars(line(), 15, 18).toString()) == QLatin1StringView("PDF."))
            m_settings.OutputCsv = false;
        for (const PdfKey& k : kPdfKeys)
            m_settings.*k.shown = false;
        if (!readLine())
            return false;
        while (has(QLatin1StringView(">>"))) {
            readPdfLine();
            if (!readLine())
                return false;
        }
        return true;
    }

    void readPdfLine()
    {
        // The key where the writer puts it wins, so that a text that itself
        // contains another key ("Trip description:see url: …") keeps its own
        // line; otherwise the first key the line contains.
        const PdfKey* found = nullptr;
        const QStringView keyPlace = ProfileChars(line(), kPdfKeyPosition, line().size());
        for (const PdfKey& k : kPdfKeys) {
            if (keyPlace.startsWith(k.key)) {
                found = &k;
                break;
            }
        }
        if (!found) {
            for (const PdfKey& k : kPdfKeys) {
                if (has(k.key)) {
                    found = &k;
                    break;
                }
            }
        }
        if (!found)
            return;
        const QString value = valueBeforeLast(line(), found->valueFrom);
        m_settings.*found->shown = true;
        if (found->text)
            m_settings.*found->text = value;
        else
            m_settings.PdfTimeFormat = value == QLatin1StringView("DD/MM/YY") ? 0 : 1;
    }

    static QString rulePrefix(int n) { return QStringLiteral("Alarm %1:").arg(n); }

    bool readAlarmSections()
    {
        if (restAfter(line(), 8) == QLatin1StringView("temperature")) {
            m_settings.CollectTemperature = true;
            m_profile.temperatureAlarmsListed = true;
            if (!m_lines.atEnd() && !readLine())
                return false;
            if (!has(QLatin1StringView("collect:")) && line().contains(rulePrefix(1))) {
                if (!loadRule(AlarmSet::Temperature, 1, m_temperatureMark))
                    return false;
            }
            bool loadedLast = false;
            for (int n = 2; n <= 8; ++n) {
                if (has(QLatin1StringView("collect:")))
                    continue;
                if (!m_lines.atEnd() && !readLine())
                    return false;
                if (line().contains(rulePrefix(n))) {
                    if (!loadRule(AlarmSet::Temperature, n, m_temperatureMark))
                        return false;
                    loadedLast = n == 8;
                }
            }
            if (loadedLast && !m_lines.atEnd() && !readLine())
                return false;
        }
        if (restAfter(line(), 8) == QLatin1StringView("humidity")) {
            m_settings.CollectHumidity = true;
            const QString mark = QStringLiteral("(H)");
            for (int n = 1; n <= 8; ++n) {
                if (!m_lines.atEnd() && !readLine())
                    return false;
                if (line().contains(rulePrefix(n))) {
                    if (!loadRule(AlarmSet::Humidity, n, mark))
                        return false;
                }
            }
        }
        return true;
    }

    bool loadRule(AlarmSet set, int n, const QString& mark)
    {
        TAlarmRule& rule = this->rule(set, n);
        rule.Enabled = true;
        rule.Direction = ProfileChars(line(), 9, 13) == QLatin1StringView("above") ? 0 : 1;

        // No unit line before the temperature alarms leaves the mark unknown,
        // and then the threshold cannot be told from the rest of the line.
        const qsizetype markAt = mark.isEmpty() ? -1 : line().indexOf(mark);
        if (markAt < 0)
            return fail(Words::tr("the threshold of %1 has no unit mark").arg(AlarmName(set, n)));
        const auto threshold = ReadProfileThreshold(ProfileChars(line(), 15, markAt));
        if (!threshold)
            return fail(Words::tr("the threshold of %1 is not a number").arg(AlarmName(set, n)));
        rule.Threshold = *threshold;

        qsizetype timeAt = -1;
        const qsizetype accumulative = line().indexOf(QLatin1StringView("Accumulative alarm"));
        if (accumulative < 0) {
            rule.Condition = TAlarmRule::Instantly;
            const qsizetype instantly = line().indexOf(QLatin1StringView("Instantly"));
            if (instantly >= 0)
                timeAt = instantly + 10;
        } else {
            rule.Condition = TAlarmRule::Accumulative;
            timeAt = accumulative + 19;
        }
        if (timeAt < 0)
            return fail(Words::tr("%1 has no time").arg(AlarmName(set, n)));
        const auto time = ReadProfileWholeNumber(
            FilterNumberChars(ProfileChars(line(), timeAt + 1, timeAt + 5).toString()));
        if (!time)
            return fail(Words::tr("the time of %1 is not a whole number").arg(AlarmName(set, n)));
        rule.AlarmTime = QString::number(*time);
        return true;
    }

    TAlarmRule& rule(AlarmSet set, int n)
    {
        AlarmRules& rules =
            set == AlarmSet::Temperature ? m_settings.TemperatureAlarms : m_settings.HumidityAlarms;
        return rules[static_cast<size_t>(n - 1)];
    }

    ProfileLineSource m_lines;
    ProfileSettings& m_profile;
    TIndicatorSettings& m_settings;
    QString m_temperatureMark; // "(C)" or "(F)" once the unit line has been read
    QString m_error;
    bool m_recognised = false; // a line with a key of a settings text was read
};

} // namespace

namespace {

// The alarm part as a profile finds it: every rule switched off, humidity not
// collected, the values kept.
void ResetAlarmPart(ProfileSettings& profile)
{
    for (AlarmRules* rules : {&profile.settings.TemperatureAlarms, &profile.settings.HumidityAlarms}) {
        for (TAlarmRule& rule : *rules)
            rule.Enabled = false;
    }
    profile.settings.CollectHumidity = false;
    profile.temperatureAlarmsListed = false;
}

} // namespace

ProfileReadResult ReadProfile(QIODevice& device, ProfileSettings& profile)
{
    ResetAlarmPart(profile);
    return ProfileWalk(device, profile).run();
}

ProfileReadResult ReadProfile(const QString& path, ProfileSettings& profile)
{
    ResetAlarmPart(profile);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ProfileReadResult result;
        result.reason = ProfileOpenFailure(path, file.errorString());
        return result;
    }
    return ProfileWalk(file, profile).run();
}

Result ReadProfileWhole(const QString& path, const TIndicatorSettings& current, ProfileSettings* profile)
{
    // Read into a copy: a profile that fails half-way never reaches the caller.
    ProfileSettings read{current};
    const ProfileReadResult result = ReadProfile(path, read);
    if (result.ok)
        *profile = read;
    return ProfileLoadResult(result);
}

Result ProfileLoadResult(const ProfileReadResult& result)
{
    if (result.ok)
        return Result::Success(Words::tr("Profile load successed!"));
    return Result::Failure(Words::tr("Profile load failed!"), DescribeProfileFailure(result));
}

QString NoSettingsTextReason()
{
    return Words::tr("Not one line of the file is a line of a settings text.");
}

QString DescribeProfileFailure(const ProfileReadResult& result)
{
    if (result.ok)
        return {};
    if (result.line == 0)
        return result.reason;
    return Words::tr("Line %1 of the profile cannot be read: %2.").arg(result.line).arg(result.reason);
}

} // namespace paramconfig
