/*
 * Turns profile files and TIndicatorSettings into command-line output: LoadProfileFile reads a
 * profile whole or not at all, FieldCaption and SettingsProblem name a failing field the way the
 * editor window does, and SettingsInWords and SettingsJson render the configuration. Stored choice
 * indices become labels through Choice and the fixed label lists, so an index outside a list shows
 * as "?" instead of failing. The kPdfItems table drives both renderings, so a PDF field added
 * there appears in the words and in the JSON alike. No state is shared between calls apart from
 * the constant lists.
 */
#include "CliProfile.h"

#include "base/AppDir.h"
#include "settings/ProfileReader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace paramconfig {

namespace {

// The context "Cli" must match the one given to QT_TRANSLATE_NOOP at each call, or the extracted
// string is never found at run time.
QString Tr(const char* text)
{
    return QCoreApplication::translate("Cli", text);
}

// Any index outside the list, negative or past its end, gives "?": for example, index 2 with
// Units() has only C and F, so it prints "?".
QString Choice(int index, const QStringList& items)
{
    return items.value(index, QStringLiteral("?"));
}

// Any set other than Humidity is named as temperature.
QString SetName(SettingsField::Set set)
{
    return set == SettingsField::Humidity ? QStringLiteral("Alarms for humidity")
                                          : QStringLiteral("Alarms for temperature");
}

// One row per optional PDF field; the member pointers let a single loop read both the check box
// flag and its text from any settings object.
struct PdfItem
{
    const char* caption; // the editor's check box
    const char* key;     // the JSON key
    bool TIndicatorSettings::*shown;
    QString TIndicatorSettings::*text;
};

// The row order is the order of the indented PDF lines in SettingsInWords.
constexpr PdfItem kPdfItems[] = {
    {"Logo", "logo", &TIndicatorSettings::PdfShowLogo, &TIndicatorSettings::PdfLogo},
    {"Device", "device", &TIndicatorSettings::PdfShowDevice, &TIndicatorSettings::PdfDevice},
    {"Url", "url", &TIndicatorSettings::PdfShowUrl, &TIndicatorSettings::PdfUrl},
    {"USB Name", "usbName", &TIndicatorSettings::PdfShowUsbName, &TIndicatorSettings::PdfUsbName},
    {"Device ID", "deviceId", &TIndicatorSettings::PdfShowDeviceId, &TIndicatorSettings::PdfDeviceId},
    {"Trip description", "tripDescription", &TIndicatorSettings::PdfShowTripDescription,
     &TIndicatorSettings::PdfTripDescription},
};

// Each list maps a stored index to its label by position (index 0 is the first entry); a
// function-local static is built once, on first use.
const QStringList& StopModes()
{
    static const QStringList items = {QStringLiteral("Manual"), QStringLiteral("Automatic")};
    return items;
}
const QStringList& Languages()
{
    static const QStringList items = {QStringLiteral("Russian"), QStringLiteral("English")};
    return items;
}
const QStringList& Units()
{
    static const QStringList items = {QStringLiteral("C"), QStringLiteral("F")};
    return items;
}
const QStringList& Probes()
{
    static const QStringList items = {QStringLiteral("In"), QStringLiteral("Out")};
    return items;
}
const QStringList& TimesOfUse()
{
    static const QStringList items = {QStringLiteral("Single"), QStringLiteral("Many")};
    return items;
}
const QStringList& TimeFormats()
{
    static const QStringList items = {QStringLiteral("DD/MM/YY"), QStringLiteral("MM/DD/YY")};
    return items;
}
const QStringList& Directions()
{
    static const QStringList items = {QStringLiteral("Above"), QStringLiteral("Below")};
    return items;
}
const QStringList& Conditions()
{
    static const QStringList items = {QStringLiteral("Accumulative"), QStringLiteral("Instantly")};
    return items;
}

// Humidity thresholds are always in RH%; temperature thresholds take the chosen unit, so an
// unknown unit index prints "?".
QString AlarmUnit(const TIndicatorSettings& s, SettingsField::Set set)
{
    return set == SettingsField::Humidity ? QStringLiteral("RH%") : Choice(s.TemperatureUnit, Units());
}

} // namespace

// The checks run in order (exists, is a file, size) and each returns before any byte is read;
// settings is written only on success.
Result LoadProfileFile(const QString& path, TIndicatorSettings* settings)
{
    QString file = path;
    // A folder is taken as a logger's drive, so the file read is SETTING.txt inside it.
    if (QFileInfo(path).isDir())
        file = JoinNative(path, QStringLiteral("SETTING.txt"));
    const QFileInfo info(file);
    const QString failed = QStringLiteral("Profile load failed!");
    if (!info.exists())
        return Result::Failure(failed, Tr(QT_TRANSLATE_NOOP("Cli", "%1 does not exist.")).arg(file));
    if (!info.isFile())
        return Result::Failure(failed, Tr(QT_TRANSLATE_NOOP("Cli", "%1 is not a file.")).arg(file));
    // A file of 2 MB, for example, is refused with its size named, without being opened.
    if (info.size() > kMaxProfileBytes)
        return Result::Failure(
            failed, Tr(QT_TRANSLATE_NOOP("Cli", "%1 is %2 bytes long, far too large for a settings text."))
                        .arg(file)
                        .arg(info.size()));
    ProfileSettings loaded;
    // The file is read into a local object, starting from default-constructed settings, so a
    // failure halfway through leaves the caller's settings untouched.
    const Result result = ReadProfileWhole(file, TIndicatorSettings(), &loaded);
    if (result.ok)
        *settings = loaded.settings;
    return result;
}

QString FieldCaption(const SettingsField& field)
{
    using F = SettingsField;
    // For an alarm field the caption names the set, the rule number and the part: humidity, rule
    // 2, threshold gives "Alarms for humidity, alarm 2: threshold".
    const auto rule = [&field](const QString& part) {
        return Tr(QT_TRANSLATE_NOOP("Cli", "%1, alarm %2: %3"))
            .arg(SetName(field.set))
            .arg(field.rule)
            .arg(part);
    };
    switch (field.kind) {
    case F::None:
        return QStringLiteral("Output format");
    case F::RecordingDays:
        return QStringLiteral("Monitor a maximum of");
    case F::RecordingInterval:
        return QStringLiteral("Take a reading every");
    case F::DelayedStart:
        return QStringLiteral("Begin after a delay of");
    case F::PdfLogo:
        return QStringLiteral("Logo");
    case F::PdfDevice:
        return QStringLiteral("Device");
    case F::PdfUrl:
        return QStringLiteral("Url");
    case F::PdfUsbName:
        return QStringLiteral("USB Name");
    case F::PdfDeviceId:
        return QStringLiteral("Device ID");
    case F::PdfTripDescription:
        return QStringLiteral("Trip description");
    case F::AlarmThreshold:
        return rule(Tr(QT_TRANSLATE_NOOP("Cli", "threshold")));
    case F::AlarmTime:
        return rule(QStringLiteral("after"));
    case F::StopMode:
        return QStringLiteral("Stop mode");
    case F::Language:
        return QStringLiteral("Language");
    case F::TemperatureUnit:
        return QStringLiteral("Temperature");
    case F::ProbeType:
        return QStringLiteral("Probe type");
    case F::TimesOfUse:
        return QStringLiteral("Times of use");
    case F::PdfTimeFormat:
        return QStringLiteral("Time Format");
    case F::TimeZone:
        return QStringLiteral("Time zone");
    case F::AlarmDirection:
        return rule(QStringLiteral("Above/Below"));
    case F::AlarmCondition:
        return rule(Tr(QT_TRANSLATE_NOOP("Cli", "condition")));
    case F::RecordType:
        return QStringLiteral("Record Type");
    }
    // Reached only for a kind value that no case names; the caption is then empty.
    return QString();
}

QString SettingsProblem(const TIndicatorSettings& settings)
{
    // The check is run with an output format required, so settings with neither PDF nor CSV chosen
    // do not pass.
    const ValidationResult check = ValidateSettings(settings, OutputFormatRule::Required);
    if (check.ok)
        return QString();
    // A missing value has no message of its own: the window then says the
    // parameter is incomplete and puts the cursor into the field.
    const QString message =
        check.message.isEmpty() ? Tr(QT_TRANSLATE_NOOP("Cli", "The value is missing.")) : check.message;
    // For example, a missing record type gives "Record Type: The value is missing.".
    return QStringLiteral("%1: %2").arg(FieldCaption(check.field), message);
}

QString SettingsInWords(const TIndicatorSettings& s)
{
    QString out;
    // Each call appends one "caption: value" line ending in a line feed, so the result ends in a
    // line feed unless it is empty.
    const auto line = [&out](const QString& caption, const QString& value) {
        out += QStringLiteral("%1: %2\n").arg(caption, value);
    };
    // A time zone index with no text prints "?" where the JSON gives an empty string.
    line(QStringLiteral("Time zone"),
         TimeZoneText(s.TimeZoneIndex).isEmpty() ? QStringLiteral("?") : TimeZoneText(s.TimeZoneIndex));
    line(QStringLiteral("Stop mode"), Choice(s.StopMode, StopModes()));
    line(QStringLiteral("Language"), Choice(s.Language, Languages()));
    // Lists what is collected, temperature first with its unit, for example "Temperature (C),
    // Humidity", or "none" when neither is collected.
    QStringList recorded;
    if (s.CollectTemperature)
        recorded << Tr(QT_TRANSLATE_NOOP("Cli", "Temperature (%1)")).arg(Choice(s.TemperatureUnit, Units()));
    if (s.CollectHumidity)
        recorded << QStringLiteral("Humidity");
    line(QStringLiteral("Record Type"),
         recorded.isEmpty() ? Tr(QT_TRANSLATE_NOOP("Cli", "none")) : recorded.join(QStringLiteral(", ")));
    line(QStringLiteral("Probe type"), Choice(s.ProbeType, Probes()));
    line(QStringLiteral("Times of use"), Choice(s.TimesOfUse, TimesOfUse()));
    QStringList formats;
    if (s.OutputPdf)
        formats << QStringLiteral("PDF");
    if (s.OutputCsv)
        formats << QStringLiteral("CSV");
    line(QStringLiteral("Output format"),
         formats.isEmpty() ? Tr(QT_TRANSLATE_NOOP("Cli", "none")) : formats.join(QStringLiteral(", ")));
    // The PDF detail lines appear only when PDF output is on, and each one only when its own flag
    // is set; the two leading spaces indent them under Output format.
    if (s.OutputPdf) {
        for (const PdfItem& item : kPdfItems)
            if (s.*item.shown)
                line(QStringLiteral("  ") + QLatin1String(item.caption), s.*item.text);
        if (s.PdfShowTimeFormat)
            line(QStringLiteral("  Time Format"), Choice(s.PdfTimeFormat, TimeFormats()));
    }
    line(QStringLiteral("Monitor a maximum of"),
         Tr(QT_TRANSLATE_NOOP("Cli", "%1 days")).arg(s.RecordingDays));
    line(QStringLiteral("Take a reading every"),
         Tr(QT_TRANSLATE_NOOP("Cli", "%1 minutes")).arg(s.RecordingInterval));
    line(QStringLiteral("Begin after a delay of"),
         s.DelayEnabled ? Tr(QT_TRANSLATE_NOOP("Cli", "%1 minutes")).arg(s.DelayedStart)
                        : Tr(QT_TRANSLATE_NOOP("Cli", "off")));
    // Alarms are listed only for a quantity that is collected, temperature before humidity.
    for (const SettingsField::Set set : {SettingsField::Temperature, SettingsField::Humidity}) {
        const bool collected = set == SettingsField::Humidity ? s.CollectHumidity : s.CollectTemperature;
        if (!collected)
            continue;
        const QList<TAlarmRule> rules =
            EffectiveAlarms(set == SettingsField::Humidity ? s.HumidityAlarms : s.TemperatureAlarms);
        // An empty rule list gives a single "none" line; otherwise a heading line comes first and
        // the rules follow beneath it, numbered from 1.
        if (rules.isEmpty())
            line(SetName(set), Tr(QT_TRANSLATE_NOOP("Cli", "none")));
        else
            out += SetName(set) + QStringLiteral(":\n");
        for (int n = 0; n < rules.size(); ++n) {
            const TAlarmRule& r = rules[n];
            // An instant alarm counts readings ("times") and an accumulative one counts minutes:
            // direction 0, threshold 30, unit C, condition 0 and time 15 give "  Alarm 1: Above 30
            // C, Accumulative after 15 minutes".
            const bool instantly = r.Condition == TAlarmRule::Instantly;
            out += Tr(QT_TRANSLATE_NOOP("Cli", "  Alarm %1: %2 %3 %4, %5 after %6 %7\n"))
                       .arg(n + 1)
                       .arg(Choice(r.Direction, Directions()), r.Threshold, AlarmUnit(s, set),
                            Choice(r.Condition, Conditions()), r.AlarmTime,
                            instantly ? Tr(QT_TRANSLATE_NOOP("Cli", "times"))
                                      : Tr(QT_TRANSLATE_NOOP("Cli", "minutes")));
        }
    }
    return out;
}

// Unlike the words, the JSON holds every field whatever the flags: PDF items not shown, units and
// both alarm arrays appear even when PDF output is off or a quantity is not collected.
QByteArray SettingsJson(const TIndicatorSettings& s)
{
    QJsonObject pdf;
    // Each PDF item becomes an object under its key, holding its flag as "shown" and its text.
    for (const PdfItem& item : kPdfItems)
        pdf.insert(QLatin1String(item.key), QJsonObject{{QStringLiteral("shown"), s.*item.shown},
                                                        {QStringLiteral("text"), s.*item.text}});
    pdf.insert(QStringLiteral("timeFormat"),
               QJsonObject{{QStringLiteral("shown"), s.PdfShowTimeFormat},
                           {QStringLiteral("format"), Choice(s.PdfTimeFormat, TimeFormats())}});
    QJsonObject json{
        {QStringLiteral("timeZone"), TimeZoneText(s.TimeZoneIndex)},
        {QStringLiteral("stopMode"), Choice(s.StopMode, StopModes())},
        {QStringLiteral("language"), Choice(s.Language, Languages())},
        {QStringLiteral("collectTemperature"), s.CollectTemperature},
        {QStringLiteral("temperatureUnit"), Choice(s.TemperatureUnit, Units())},
        {QStringLiteral("collectHumidity"), s.CollectHumidity},
        {QStringLiteral("probeType"), Choice(s.ProbeType, Probes())},
        {QStringLiteral("timesOfUse"), Choice(s.TimesOfUse, TimesOfUse())},
        {QStringLiteral("outputPdf"), s.OutputPdf},
        {QStringLiteral("outputCsv"), s.OutputCsv},
        {QStringLiteral("pdf"), pdf},
        {QStringLiteral("recordingDays"), s.RecordingDays},
        {QStringLiteral("recordingIntervalMinutes"), s.RecordingInterval},
        {QStringLiteral("delayEnabled"), s.DelayEnabled},
        {QStringLiteral("delayedStartMinutes"), s.DelayedStart},
    };
    for (const SettingsField::Set set : {SettingsField::Temperature, SettingsField::Humidity}) {
        QJsonArray alarms;
        for (const TAlarmRule& r :
             EffectiveAlarms(set == SettingsField::Humidity ? s.HumidityAlarms : s.TemperatureAlarms))
            alarms.append(QJsonObject{{QStringLiteral("direction"), Choice(r.Direction, Directions())},
                                      {QStringLiteral("threshold"), r.Threshold},
                                      {QStringLiteral("condition"), Choice(r.Condition, Conditions())},
                                      {QStringLiteral("time"), r.AlarmTime}});
        // A set with no rules still gets its key, holding an empty array.
        json.insert(set == SettingsField::Humidity ? QStringLiteral("humidityAlarms")
                                                   : QStringLiteral("temperatureAlarms"),
                    alarms);
    }
    // Keys are written in QJsonObject's sorted order, not in the order of the initializer above.
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

} // namespace paramconfig
