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

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(ProfileReader)
};

} // namespace

// ---------------------------------------------------------------------------
// SettingsProfileTarget

TAlarmRule& SettingsProfileTarget::rule(AlarmSet set, int n)
{
    Q_ASSERT(n >= 1 && n <= 8);
    AlarmRules& rules =
        set == AlarmSet::Temperature ? m_settings.TemperatureAlarms : m_settings.HumidityAlarms;
    return rules[static_cast<size_t>(n - 1)];
}

void SettingsProfileTarget::resetAlarmPart()
{
    // Row 1 off collapses a set: every switch goes off, the values stay.
    for (TAlarmRule& r : m_settings.TemperatureAlarms)
        r.Enabled = false;
    for (TAlarmRule& r : m_settings.HumidityAlarms)
        r.Enabled = false;
    m_settings.CollectHumidity = false;
}

void SettingsProfileTarget::setStopMode(int mode)
{
    m_settings.StopMode = mode;
}
void SettingsProfileTarget::setLanguage(int language)
{
    m_settings.Language = language;
}
void SettingsProfileTarget::setCollectTemperature(bool on)
{
    m_settings.CollectTemperature = on;
}
void SettingsProfileTarget::setTemperatureUnit(int unit)
{
    m_settings.TemperatureUnit = unit;
}

void SettingsProfileTarget::setProbeType(int)
{
    // The windows' probe group has the single item "In"; "out" cannot be selected.
    m_settings.ProbeType = 0;
}

void SettingsProfileTarget::setTimesOfUse(int times)
{
    m_settings.TimesOfUse = times;
}
void SettingsProfileTarget::setOutputPdf(bool on)
{
    m_settings.OutputPdf = on;
}
void SettingsProfileTarget::setOutputCsv(bool on)
{
    m_settings.OutputCsv = on;
}

void SettingsProfileTarget::resetPdfShowFlags()
{
    m_settings.PdfShowLogo = false;
    m_settings.PdfShowDevice = false;
    m_settings.PdfShowTimeFormat = false;
    m_settings.PdfShowUrl = false;
    m_settings.PdfShowUsbName = false;
    m_settings.PdfShowDeviceId = false;
    m_settings.PdfShowTripDescription = false;
}

namespace {

// The text and the show flag of a PDF header item in the record.
std::pair<QString*, bool*> PdfField(TIndicatorSettings& s, ProfileTarget::PdfText item)
{
    using PdfText = ProfileTarget::PdfText;
    switch (item) {
    case PdfText::Logo:
        return {&s.PdfLogo, &s.PdfShowLogo};
    case PdfText::Device:
        return {&s.PdfDevice, &s.PdfShowDevice};
    case PdfText::Url:
        return {&s.PdfUrl, &s.PdfShowUrl};
    case PdfText::UsbName:
        return {&s.PdfUsbName, &s.PdfShowUsbName};
    case PdfText::DeviceId:
        return {&s.PdfDeviceId, &s.PdfShowDeviceId};
    case PdfText::TripDescription:
        break;
    }
    return {&s.PdfTripDescription, &s.PdfShowTripDescription};
}

constexpr ProfileTarget::PdfText kPdfTexts[] = {
    ProfileTarget::PdfText::Logo,     ProfileTarget::PdfText::Device,
    ProfileTarget::PdfText::Url,      ProfileTarget::PdfText::UsbName,
    ProfileTarget::PdfText::DeviceId, ProfileTarget::PdfText::TripDescription,
};

} // namespace

void SettingsProfileTarget::showPdfText(PdfText item, const QString& value)
{
    const auto [text, shown] = PdfField(m_settings, item);
    *text = value;
    *shown = true;
}

void SettingsProfileTarget::setPdfText(PdfText item, const QString& value)
{
    *PdfField(m_settings, item).first = value;
}

void SettingsProfileTarget::showPdfTimeFormat(int format)
{
    m_settings.PdfShowTimeFormat = true;
    m_settings.PdfTimeFormat = format;
}

void SettingsProfileTarget::setPdfTimeFormat(int format)
{
    m_settings.PdfTimeFormat = format;
}

void SettingsProfileTarget::setTimeZoneIndex(int index)
{
    m_settings.TimeZoneIndex = index;
}
void SettingsProfileTarget::setRecordingDays(const QString& days)
{
    m_settings.RecordingDays = days;
}
void SettingsProfileTarget::setRecordingInterval(const QString& minutes)
{
    m_settings.RecordingInterval = minutes;
}

void SettingsProfileTarget::setDelayedStart(const QString& minutes, bool delayEnabled)
{
    m_settings.DelayedStart = minutes;
    m_settings.DelayEnabled = delayEnabled;
}

void SettingsProfileTarget::showTemperatureTab()
{
    m_settings.CollectTemperature = true;
}
void SettingsProfileTarget::showHumidityTab()
{
    m_settings.CollectHumidity = true;
}
void SettingsProfileTarget::enableAlarmRule(AlarmSet set, int n)
{
    rule(set, n).Enabled = true;
}

void SettingsProfileTarget::setAlarmDirection(AlarmSet set, int n, int direction)
{
    rule(set, n).Direction = direction;
}

void SettingsProfileTarget::setAlarmThreshold(AlarmSet set, int n, const QString& threshold)
{
    rule(set, n).Threshold = threshold;
}

void SettingsProfileTarget::setAlarmCondition(AlarmSet set, int n, int condition)
{
    rule(set, n).Condition = condition;
}

void SettingsProfileTarget::setAlarmTime(AlarmSet set, int n, const QString& time)
{
    rule(set, n).AlarmTime = time;
}

void LoadSettings(const TIndicatorSettings& s, ProfileTarget& target)
{
    target.resetAlarmPart();
    target.setStopMode(s.StopMode);
    target.setLanguage(s.Language);
    // The reset hid the alarm tabs; showing the temperature tab also ticks its box.
    if (s.CollectTemperature)
        target.showTemperatureTab();
    else
        target.setCollectTemperature(false);
    // The unit before the thresholds: its change converts the thresholds
    // shown, which the rules below then overwrite.
    target.setTemperatureUnit(s.TemperatureUnit);
    target.applyTemperatureUnit();
    target.setProbeType(s.ProbeType);
    target.setTimesOfUse(s.TimesOfUse);
    target.setOutputPdf(s.OutputPdf);
    target.setOutputCsv(s.OutputCsv);
    target.resetPdfShowFlags();
    TIndicatorSettings record = s;
    for (const ProfileTarget::PdfText item : kPdfTexts) {
        const auto [text, shown] = PdfField(record, item);
        if (*shown)
            target.showPdfText(item, *text);
        else
            target.setPdfText(item, *text);
    }
    if (s.PdfShowTimeFormat)
        target.showPdfTimeFormat(s.PdfTimeFormat);
    else
        target.setPdfTimeFormat(s.PdfTimeFormat);
    target.setTimeZoneIndex(s.TimeZoneIndex);
    target.setRecordingDays(s.RecordingDays);
    target.setRecordingInterval(s.RecordingInterval);
    target.setDelayedStart(s.DelayedStart, s.DelayEnabled);
    if (s.CollectHumidity)
        target.showHumidityTab();

    for (const auto& [set, rules] : {std::pair{ProfileTarget::AlarmSet::Temperature, &s.TemperatureAlarms},
                                     std::pair{ProfileTarget::AlarmSet::Humidity, &s.HumidityAlarms}}) {
        for (int n = 1; n <= int(rules->size()); ++n) {
            const TAlarmRule& rule = (*rules)[size_t(n - 1)];
            target.setAlarmDirection(set, n, rule.Direction);
            target.setAlarmThreshold(set, n, rule.Threshold);
            target.setAlarmCondition(set, n, rule.Condition);
            target.setAlarmTime(set, n, rule.AlarmTime);
        }
        for (int n = 1; n <= int(rules->size()) && (*rules)[size_t(n - 1)].Enabled; ++n)
            target.enableAlarmRule(set, n);
    }
}

namespace {

using AlarmSet = ProfileTarget::AlarmSet;
using PdfText = ProfileTarget::PdfText;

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
    bool timeFormat;
    PdfText item;
};

// In the order in which they are tried.
constexpr std::array<PdfKey, 7> kPdfKeys = {{
    {QLatin1StringView("logo:"), 10, false, PdfText::Logo},
    {QLatin1StringView("Device:"), 12, false, PdfText::Device},
    {QLatin1StringView("Time format:"), 17, true, PdfText::Logo},
    {QLatin1StringView("url:"), 9, false, PdfText::Url},
    {QLatin1StringView("usb name:"), 14, false, PdfText::UsbName},
    {QLatin1StringView("Device ID:"), 15, false, PdfText::DeviceId},
    {QLatin1StringView("Trip description:"), 22, false, PdfText::TripDescription},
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
    ProfileWalk(QIODevice& device, ProfileTarget& target) : m_lines(device), m_target(target) {}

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
            m_target.setStopMode(restAfter(line(), 10) == QLatin1StringView("manual") ? 0 : 1);

        if (!readLine())
            return false;
        if (has(QLatin1StringView("language:")))
            m_target.setLanguage(restAfter(line(), 9) == QLatin1StringView("Russian") ? 0 : 1);

        if (!readLine() || !readUnit())
            return false;
        if (has(QLatin1StringView("probe type:")))
            m_target.setProbeType(restAfter(line(), 11) == QLatin1StringView("in") ? 0 : 1);

        if (!readLine())
            return false;
        if (has(QLatin1StringView("Times of use:")))
            m_target.setTimesOfUse(restAfter(line(), 13) == QLatin1StringView("many") ? 1 : 0);
        return true;
    }

    // No unit line means temperature is not recorded, and the line is left
    // for the probe.
    bool readUnit()
    {
        if (!has(QLatin1StringView("unit:"))) {
            m_target.setCollectTemperature(false);
            return true;
        }
        m_target.setCollectTemperature(true);
        const int unit = restAfter(line(), 5) == QLatin1StringView("C") ? 0 : 1;
        m_temperatureMark = unit == 0 ? QStringLiteral("(C)") : QStringLiteral("(F)");
        m_target.setTemperatureUnit(unit);
        m_target.applyTemperatureUnit();
        return readLine();
    }

    bool readTimeZone()
    {
        if (has(QLatin1StringView("time zone:"))) {
            const QString zone = restAfter(line(), 10);
            for (int i = 0; i < kTimeZoneCount; ++i) {
                if (TimeZoneText(i) == zone) {
                    m_target.setTimeZoneIndex(i);
                    break;
                }
            }
        }
        return true;
    }

    void applyDays(int days) { m_target.setRecordingDays(QString::number(days)); }
    void applyInterval(int minutes) { m_target.setRecordingInterval(QString::number(minutes)); }
    void applyDelay(int minutes) { m_target.setDelayedStart(QString::number(minutes), minutes != 0); }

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
        m_target.hideAlarmTabs();
        if (!readLine())
            return false;
        return has(QLatin1StringView("collect:")) ? readAlarmSections() : true;
    }

    bool readOutputFormat()
    {
        if (!has(QLatin1StringView("output format:")))
            return true;
        if (restAfter(line(), 14) == QLatin1StringView("CSV.")) {
            m_target.setOutputPdf(false);
            m_target.setOutputCsv(true);
            return readLine();
        }
        m_target.setOutputPdf(true);
        if (TrimBlanks(ProfileChars(line(), 15, 26).toString()) == QLatin1StringView("PDF and CSV."))
            m_target.setOutputCsv(true);
        else if (TrimBlanks(ProfileChars(line(), 15, 18).toString()) == QLatin1StringView("PDF."))
            m_target.setOutputCsv(false);
        m_target.resetPdfShowFlags();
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
        if (found->timeFormat)
            m_target.showPdfTimeFormat(value == QLatin1StringView("DD/MM/YY") ? 0 : 1);
        else
            m_target.showPdfText(found->item, value);
    }

    static QString rulePrefix(int n) { return QStringLiteral("Alarm %1:").arg(n); }

    bool readAlarmSections()
    {
        if (restAfter(line(), 8) == QLatin1StringView("temperature")) {
            m_target.showTemperatureTab();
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
            m_target.showHumidityTab();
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
        m_target.enableAlarmRule(set, n);
        m_target.setAlarmDirection(set, n, ProfileChars(line(), 9, 13) == QLatin1StringView("above") ? 0 : 1);

        // No unit line before the temperature alarms leaves the mark unknown,
        // and then the threshold cannot be told from the rest of the line.
        const qsizetype markAt = mark.isEmpty() ? -1 : line().indexOf(mark);
        if (markAt < 0)
            return fail(Words::tr("the threshold of %1 has no unit mark").arg(AlarmName(set, n)));
        const auto threshold = ReadProfileThreshold(ProfileChars(line(), 15, markAt));
        if (!threshold)
            return fail(Words::tr("the threshold of %1 is not a number").arg(AlarmName(set, n)));
        m_target.setAlarmThreshold(set, n, *threshold);

        qsizetype timeAt = -1;
        const qsizetype accumulative = line().indexOf(QLatin1StringView("Accumulative alarm"));
        if (accumulative < 0) {
            m_target.setAlarmCondition(set, n, TAlarmRule::Instantly);
            const qsizetype instantly = line().indexOf(QLatin1StringView("Instantly"));
            if (instantly >= 0)
                timeAt = instantly + 10;
        } else {
            m_target.setAlarmCondition(set, n, TAlarmRule::Accumulative);
            timeAt = accumulative + 19;
        }
        if (timeAt < 0)
            return fail(Words::tr("%1 has no time").arg(AlarmName(set, n)));
        const auto time = ReadProfileWholeNumber(
            FilterNumberChars(ProfileChars(line(), timeAt + 1, timeAt + 5).toString()));
        if (!time)
            return fail(Words::tr("the time of %1 is not a whole number").arg(AlarmName(set, n)));
        m_target.setAlarmTime(set, n, QString::number(*time));
        return true;
    }

    ProfileLineSource m_lines;
    ProfileTarget& m_target;
    QString m_temperatureMark; // "(C)" or "(F)" once the unit line has been read
    QString m_error;
    bool m_recognised = false; // a line with a key of a settings text was read
};

} // namespace

ProfileReadResult ReadProfile(QIODevice& device, ProfileTarget& target)
{
    target.resetAlarmPart();
    return ProfileWalk(device, target).run();
}

ProfileReadResult ReadProfile(const QString& path, ProfileTarget& target)
{
    target.resetAlarmPart();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ProfileReadResult result;
        result.reason = ProfileOpenFailure(path, file.errorString());
        return result;
    }
    return ProfileWalk(file, target).run();
}

Result ReadProfileWhole(const QString& path, ProfileTarget& target, const TIndicatorSettings& current)
{
    // A trial load into a copy first: a profile that fails half-way never
    // reaches the target.
    TIndicatorSettings trial = current;
    SettingsProfileTarget trialTarget(trial);
    ProfileReadResult result = ReadProfile(path, trialTarget);
    if (result.ok) {
        result = ReadProfile(path, target);
        // Only a file changed between the two readings gets here.
        if (!result.ok)
            LoadSettings(current, target);
    }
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
