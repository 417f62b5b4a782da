#pragma once

#include "base/Result.h"

#include <QList>
#include <QString>
#include <array>

namespace paramconfig {

// One alarm row of a set. Numbers are held as the text typed.
struct TAlarmRule
{
    enum Direction { Above = 0, Below = 1 };
    enum Condition { Accumulative = 0, Instantly = 1 };

    bool Enabled = false;
    int Direction = Above;
    QString Threshold = QStringLiteral("0");
    int Condition = Accumulative;
    QString AlarmTime = QStringLiteral("0");

    bool operator==(const TAlarmRule&) const = default;
};

using AlarmRules = std::array<TAlarmRule, 8>;

// One logger configuration: numeric fields are the text as typed,
// enumerations the index of the chosen item.
struct TIndicatorSettings
{
    QString RecordingDays = QStringLiteral("1");
    QString RecordingInterval = QStringLiteral("1");
    bool DelayEnabled = true;
    QString DelayedStart = QStringLiteral("1");
    int StopMode = 1;        // 0 Manual, 1 Automatic
    int Language = 1;        // 0 Russian, 1 English
    int TemperatureUnit = 0; // 0 C, 1 F
    int ProbeType = 0;       // 0 In, 1 out
    int TimesOfUse = 1;      // 0 Single, 1 Many

    bool OutputPdf = true;
    bool OutputCsv = false;
    bool PdfShowLogo = false;
    QString PdfLogo = QStringLiteral("Please write your Logo");
    bool PdfShowDevice = false;
    QString PdfDevice = QStringLiteral("Please write your Device Name");
    bool PdfShowTimeFormat = false;
    int PdfTimeFormat = 0; // 0 DD/MM/YY, 1 MM/DD/YY
    bool PdfShowUrl = false;
    QString PdfUrl = QStringLiteral("www.example.com");
    bool PdfShowUsbName = false;
    QString PdfUsbName = QStringLiteral("Please write your USB Name");
    bool PdfShowDeviceId = false;
    QString PdfDeviceId = QStringLiteral("180500004A");
    bool PdfShowTripDescription = false;
    QString PdfTripDescription = QStringLiteral("New York to Canada");

    int TimeZoneIndex = 24; // (UTC+00:00)
    bool CollectTemperature = true;
    bool CollectHumidity = false;
    AlarmRules TemperatureAlarms{};
    AlarmRules HumidityAlarms{};

    bool operator==(const TIndicatorSettings&) const = default;
};

// The placeholder web address put into the Url field when a window opens.
inline constexpr const char* kPlaceholderUrl = "www.example.com";

// The rules of a set's alarm chain: the unbroken run of enabled rules from rule 1.
QList<TAlarmRule> EffectiveAlarms(const AlarmRules& set);

// What a blank is in a settings text: any white space (the no-break space
// included) and any control character. A blank text is empty after removing
// them from both ends. The check, the writer and the profile reader all trim
// this way, so a value reads back as it would be written.
QString TrimBlanks(const QString& text);
bool IsBlank(const QString& text);

inline constexpr int kTimeZoneCount = 49;
// "(UTC -12:00)" … "(UTC -00:30)", "(UTC+00:00)" … "(UTC+12:00)" for the
// indexes 0 to 48; empty for any other index, which names no entry.
QString TimeZoneText(int index);

// The field a failed check points at, so the window can focus its control.
struct SettingsField
{
    enum Kind {
        None,
        RecordingDays,
        RecordingInterval,
        DelayedStart,
        PdfLogo,
        PdfDevice,
        PdfUrl,
        PdfUsbName,
        PdfDeviceId,
        PdfTripDescription,
        AlarmThreshold,
        AlarmTime,
        // The choices: each holds the index of one of its items.
        StopMode,
        Language,
        TemperatureUnit,
        ProbeType,
        TimesOfUse,
        PdfTimeFormat,
        TimeZone,
        AlarmDirection,
        AlarmCondition,
        // What is recorded: Temperature and Humidity together.
        RecordType,
    };
    enum Set { Temperature, Humidity };

    Kind kind = None;
    Set set = Temperature;
    int rule = 0; // 1..8 for the alarm fields (AlarmThreshold to AlarmCondition)

    bool operator==(const SettingsField&) const = default;
};

// What ValidateSettings found. message, when not empty, is a message of our
// own that names the field (values that would corrupt the settings text);
// incomplete says that the caller's incomplete-parameter message follows it
// (a missing value, where message is empty). Nothing has been shown.
struct ValidationResult : Result
{
    SettingsField field;
    bool incomplete = false;
};

// Whether the check asks for an output format: a save does, an upload does not.
enum class OutputFormatRule { Optional, Required };

// The check before a save or an upload; stops at the first fault. Shows
// nothing. A missing value fails with an empty message and incomplete set.
// With OutputFormatRule::Required and no format chosen it fails with the message
// "Please choose at least one output format!" and incomplete set: the caller
// shows that, then its incomplete-parameter message. A value the settings
// text cannot hold (a choice outside its items or a time zone outside 0 to 48,
// checked first; not a number, too wide, a PDF text with characters the file
// cannot carry) fails with a message naming the field, which the caller shows
// with caption "Prompt" and the information icon. So does a configuration that
// records neither temperature nor humidity (checked last): its logger would
// record nothing.
ValidationResult ValidateSettings(const TIndicatorSettings& settings, OutputFormatRule outputFormat);

} // namespace paramconfig
