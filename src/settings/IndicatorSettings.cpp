#include "IndicatorSettings.h"

#include "settings/SettingsText.h"

#include <QCoreApplication>

#include <algorithm>

namespace paramconfig {

QList<TAlarmRule> EffectiveAlarms(const AlarmRules& set)
{
    QList<TAlarmRule> chain;
    for (const TAlarmRule& rule : set) {
        if (!rule.Enabled)
            break;
        chain.append(rule);
    }
    return chain;
}

QString TimeZoneText(int index)
{
    if (index < 0 || index >= kTimeZoneCount)
        return {};
    const int minutes = (index - 24) * 30;
    const int magnitude = minutes < 0 ? -minutes : minutes;
    const QString hhmm = QStringLiteral("%1:%2")
                             .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
                             .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
    return minutes < 0 ? QStringLiteral("(UTC -") + hhmm + QLatin1Char(')')
                       : QStringLiteral("(UTC+") + hhmm + QLatin1Char(')');
}

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(IndicatorSettings)
};

bool IsBlankChar(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}

// A fault without a message is a missing value: the window's own
// incomplete-parameter message says it.
ValidationResult Fault(SettingsField field, const QString& message = QString())
{
    ValidationResult result;
    result.ok = false;
    result.message = message;
    result.field = field;
    result.incomplete = message.isEmpty();
    return result;
}

SettingsField Field(SettingsField::Kind kind)
{
    return {kind, SettingsField::Temperature, 0};
}

// The messages below name values that the settings text cannot hold; the
// writer would otherwise leave a number field empty or overflow its columns,
// which the logger and the profile reader cannot read back.
QString WholeFieldProblem(const QString& text, int width, const QString& name)
{
    const QString field = FormatWholeField(text, width);
    if (field.isEmpty())
        return Words::tr("The %1 is not a valid number. Please correct it.").arg(name);
    if (field.size() > width)
        return Words::tr("The %1 has more than %2 digits. Please correct it.").arg(name).arg(width);
    return {};
}

QString ThresholdProblem(const QString& text, const QString& name)
{
    const QString field = FormatThresholdField(text);
    if (field.isEmpty())
        return Words::tr("The %1 is not a valid number. Please correct it.").arg(name);
    // The field is [-]ii.d; the reader takes at most three integer digits.
    const qsizetype integerDigits =
        field.indexOf(QLatin1Char('.')) - (field.startsWith(QLatin1Char('-')) ? 1 : 0);
    if (integerDigits > 3)
        return Words::tr("The %1 is too large for the settings file (it must lie between -999 and 999). "
                         "Please correct it.")
            .arg(name);
    return {};
}

// A choice holds the index of one of its items; the writer would otherwise
// write the second item's text for any index but 0.
QString ChoiceProblem(int index, int count, const QString& name)
{
    if (index >= 0 && index < count)
        return {};
    return Words::tr("The %1 is not one of its choices. Please choose one.").arg(name);
}

QString ChoicesProblem(const TIndicatorSettings& s, SettingsField* field)
{
    const struct
    {
        int index;
        int count;
        SettingsField::Kind kind;
        const char* name;
    } choices[] = {
        {s.TimeZoneIndex, kTimeZoneCount, SettingsField::TimeZone,
         QT_TRANSLATE_NOOP("IndicatorSettings", "time zone")},
        {s.StopMode, 2, SettingsField::StopMode, QT_TRANSLATE_NOOP("IndicatorSettings", "stop mode")},
        {s.Language, 2, SettingsField::Language, QT_TRANSLATE_NOOP("IndicatorSettings", "report language")},
        {s.TemperatureUnit, 2, SettingsField::TemperatureUnit,
         QT_TRANSLATE_NOOP("IndicatorSettings", "temperature unit")},
        {s.ProbeType, 2, SettingsField::ProbeType, QT_TRANSLATE_NOOP("IndicatorSettings", "probe type")},
        {s.TimesOfUse, 2, SettingsField::TimesOfUse, QT_TRANSLATE_NOOP("IndicatorSettings", "times of use")},
        {s.PdfTimeFormat, 2, SettingsField::PdfTimeFormat,
         QT_TRANSLATE_NOOP("IndicatorSettings", "time format of the PDF report")},
    };
    for (const auto& c : choices) {
        if (QString p = ChoiceProblem(c.index, c.count, Words::tr(c.name)); !p.isEmpty()) {
            *field = Field(c.kind);
            return p;
        }
    }
    for (const SettingsField::Set which : {SettingsField::Temperature, SettingsField::Humidity}) {
        const AlarmRules& set = which == SettingsField::Temperature ? s.TemperatureAlarms : s.HumidityAlarms;
        const QString setName =
            which == SettingsField::Temperature ? Words::tr("temperature") : Words::tr("humidity");
        for (int n = 1; n <= int(set.size()); ++n) {
            const TAlarmRule& rule = set[size_t(n - 1)];
            const QString ruleName = Words::tr("%1 alarm %2").arg(setName).arg(n);
            if (QString p = ChoiceProblem(rule.Direction, 2, Words::tr("direction of %1").arg(ruleName));
                !p.isEmpty()) {
                *field = {SettingsField::AlarmDirection, which, n};
                return p;
            }
            if (QString p = ChoiceProblem(rule.Condition, 2, Words::tr("condition of %1").arg(ruleName));
                !p.isEmpty()) {
                *field = {SettingsField::AlarmCondition, which, n};
                return p;
            }
        }
    }
    return {};
}

QString PdfTextProblem(const QString& text, const QString& name)
{
    const QString written = TrimBlanks(text);
    // A control character inside would break the line; others have no byte in the file's code page.
    const bool controls = std::any_of(written.cbegin(), written.cend(),
                                      [](QChar c) { return c.category() == QChar::Other_Control; });
    if (controls || !IsWindows1252Text(written))
        return Words::tr("The %1 contains a character that cannot be written to the settings file. "
                         "Please correct it.")
            .arg(name);
    return {};
}

// One alarm set's chain: per rule the time before the threshold, each
// field's blank check followed by its check against the file format.
// Format checks only for what the writer writes (FormatCheck::On).
enum class FormatCheck { Off, On };

bool CheckAlarmChain(const AlarmRules& set, SettingsField::Set which, FormatCheck format,
                     ValidationResult* result)
{
    const QString setName =
        which == SettingsField::Temperature ? Words::tr("temperature") : Words::tr("humidity");
    const QList<TAlarmRule> chain = EffectiveAlarms(set);
    for (qsizetype i = 0; i < chain.size(); ++i) {
        const TAlarmRule& rule = chain[i];
        const int number = int(i) + 1;
        const SettingsField time{SettingsField::AlarmTime, which, number};
        const SettingsField threshold{SettingsField::AlarmThreshold, which, number};
        const QString ruleName = Words::tr("%1 alarm %2").arg(setName).arg(number);

        if (IsBlank(rule.AlarmTime)) {
            *result = Fault(time);
            return false;
        }
        if (format == FormatCheck::On) {
            const QString problem =
                WholeFieldProblem(rule.AlarmTime, 5, Words::tr("alarm time of %1").arg(ruleName));
            if (!problem.isEmpty()) {
                *result = Fault(time, problem);
                return false;
            }
        }
        if (IsBlank(rule.Threshold)) {
            *result = Fault(threshold);
            return false;
        }
        if (format == FormatCheck::On) {
            const QString problem =
                ThresholdProblem(rule.Threshold, Words::tr("threshold of %1").arg(ruleName));
            if (!problem.isEmpty()) {
                *result = Fault(threshold, problem);
                return false;
            }
        }
    }
    return true;
}

} // namespace

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlankChar(text[begin]))
        ++begin;
    while (end > begin && IsBlankChar(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool IsBlank(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), IsBlankChar);
}

// Order: the completeness checks as the windows have always run them (days,
// interval, delay, output format, temperature alarms), each field's format
// check right after its blank check; the PDF texts after the output format,
// where their lines stand in the file; the humidity alarms last. Blank checks
// return no message, so the caller shows its incomplete-parameter message.
ValidationResult ValidateSettings(const TIndicatorSettings& s, OutputFormatRule outputFormat)
{
    // The windows offer nothing else, so these fail only for a record made
    // elsewhere; all of them, also where a field does not count now.
    SettingsField choice;
    if (const QString p = ChoicesProblem(s, &choice); !p.isEmpty())
        return Fault(choice, p);

    if (IsBlank(s.RecordingDays))
        return Fault(Field(SettingsField::RecordingDays));
    if (QString p = WholeFieldProblem(s.RecordingDays, 3, Words::tr("recording period (days)")); !p.isEmpty())
        return Fault(Field(SettingsField::RecordingDays), p);

    if (IsBlank(s.RecordingInterval))
        return Fault(Field(SettingsField::RecordingInterval));
    if (QString p = WholeFieldProblem(s.RecordingInterval, 2, Words::tr("recording interval (minutes)"));
        !p.isEmpty())
        return Fault(Field(SettingsField::RecordingInterval), p);

    if (s.DelayEnabled) {
        // Only an empty delay counts as missing here; a delay of blanks is
        // caught by the number check right after.
        if (s.DelayedStart.isEmpty())
            return Fault(Field(SettingsField::DelayedStart));
        if (QString p = WholeFieldProblem(s.DelayedStart, 3, Words::tr("start delay (minutes)"));
            !p.isEmpty())
            return Fault(Field(SettingsField::DelayedStart), p);
    }

    if (outputFormat == OutputFormatRule::Required && !s.OutputPdf && !s.OutputCsv) {
        // Told first, then the caller's incomplete-parameter message, as the
        // windows have always done.
        ValidationResult result =
            Fault(Field(SettingsField::None), Words::tr("Please choose at least one output format!"));
        result.incomplete = true;
        return result;
    }

    if (s.OutputPdf) {
        const struct
        {
            bool shown;
            const QString& text;
            SettingsField::Kind kind;
            const char* name;
        } texts[] = {
            {s.PdfShowLogo, s.PdfLogo, SettingsField::PdfLogo,
             QT_TRANSLATE_NOOP("IndicatorSettings", "logo text")},
            {s.PdfShowDevice, s.PdfDevice, SettingsField::PdfDevice,
             QT_TRANSLATE_NOOP("IndicatorSettings", "device name")},
            {s.PdfShowUrl, s.PdfUrl, SettingsField::PdfUrl,
             QT_TRANSLATE_NOOP("IndicatorSettings", "web address")},
            {s.PdfShowUsbName, s.PdfUsbName, SettingsField::PdfUsbName,
             QT_TRANSLATE_NOOP("IndicatorSettings", "USB name")},
            {s.PdfShowDeviceId, s.PdfDeviceId, SettingsField::PdfDeviceId,
             QT_TRANSLATE_NOOP("IndicatorSettings", "device ID")},
            {s.PdfShowTripDescription, s.PdfTripDescription, SettingsField::PdfTripDescription,
             QT_TRANSLATE_NOOP("IndicatorSettings", "trip description")},
        };
        for (const auto& t : texts) {
            if (!t.shown)
                continue;
            const QString name = Words::tr("%1 of the PDF report").arg(Words::tr(t.name));
            if (QString p = PdfTextProblem(t.text, name); !p.isEmpty())
                return Fault(Field(t.kind), p);
        }
    }

    ValidationResult result;
    // Enabled temperature alarms must be complete even while temperature is not recorded.
    if (!CheckAlarmChain(s.TemperatureAlarms, SettingsField::Temperature,
                         s.CollectTemperature ? FormatCheck::On : FormatCheck::Off, &result))
        return result;
    if (s.CollectHumidity &&
        !CheckAlarmChain(s.HumidityAlarms, SettingsField::Humidity, FormatCheck::On, &result))
        return result;
    if (!s.CollectTemperature && !s.CollectHumidity)
        return Fault(Field(SettingsField::RecordType),
                     Words::tr("Please choose at least one record type: Temperature or Humidity!"));
    return result;
}

} // namespace paramconfig
