#pragma once

// Reading a profile (a settings text) back into an editor, line by line, whole or not at all.

#include "base/Result.h"
#include "base/Windows1252.h"
#include "settings/IndicatorSettings.h"

#include <QByteArrayView>
#include <QString>

class QIODevice;

// What loading a configuration does to an editor window, one operation per
// effect. It is the one way into an editor: the profile reader drives it line
// by line, and LoadSettings drives it from a whole record. The editor
// implements it on its controls (running the same handlers a user's click
// would), and SettingsProfileTarget implements it on a plain TIndicatorSettings.
//
// Alarm rows are numbered 1 to 8. Enumerations are the item indexes of
// TIndicatorSettings.
class ProfileTarget
{
public:
    // The same set names the alarm rows and the check use.
    using AlarmSet = SettingsField::Set;
    enum class PdfText { Logo, Device, Url, UsbName, DeviceId, TripDescription };

    virtual ~ProfileTarget() = default;

    // CascadeAlarmRows with row 1 off for the temperature set and for the
    // humidity set (all sixteen switches off, values kept), both alarm tabs
    // hidden, the first tab selected, CollectHumidity off.
    virtual void resetAlarmPart() = 0;

    virtual void setStopMode(int mode) = 0;
    virtual void setLanguage(int language) = 0;
    virtual void setCollectTemperature(bool on) = 0;
    // Selects the unit. When the selection changes, the target runs the unit's
    // click handler as for a user's click: ApplyTemperatureUnit, then
    // ConvertAlarmThresholds of the thresholds it holds.
    virtual void setTemperatureUnit(int unit) = 0;
    // ApplyTemperatureUnit for the unit now selected (labels and limits only).
    virtual void applyTemperatureUnit() = 0;
    // The windows offer only "In": a target built on them keeps 0 for either.
    virtual void setProbeType(int probe) = 0;
    virtual void setTimesOfUse(int times) = 0;

    // On shows the "PDF Format" group, off hides it.
    virtual void setOutputPdf(bool on) = 0;
    virtual void setOutputCsv(bool on) = 0;
    // All seven show flags off, the time-format choice disabled.
    virtual void resetPdfShowFlags() = 0;
    // The item's show flag on and its text set.
    virtual void showPdfText(PdfText item, const QString& value) = 0;
    // The item's text set, its show flag untouched.
    virtual void setPdfText(PdfText item, const QString& value) = 0;
    // PdfShowTimeFormat on, the time-format choice enabled, PdfTimeFormat set.
    virtual void showPdfTimeFormat(int format) = 0;
    // PdfTimeFormat set, the show flag untouched.
    virtual void setPdfTimeFormat(int format) = 0;

    virtual void setTimeZoneIndex(int index) = 0;
    virtual void setRecordingDays(const QString& days) = 0;
    virtual void setRecordingInterval(const QString& minutes) = 0;
    // DelayedStart set; DelayEnabled, the delay field and its spinner follow delayEnabled.
    virtual void setDelayedStart(const QString& minutes, bool delayEnabled) = 0;

    // Both alarm tabs hidden (the collect flags are not touched).
    virtual void hideAlarmTabs() = 0;
    // CollectTemperature on, the unit choice enabled, the temperature tab shown.
    virtual void showTemperatureTab() = 0;
    // CollectHumidity on, the humidity tab shown.
    virtual void showHumidityTab() = 0;

    // Loading rule n of a set runs these in this order; a line whose number
    // cannot be read stops the load after the operations already done.
    // Enabled on, then CascadeAlarmRows(set, n, on) as when the user ticks it.
    virtual void enableAlarmRule(AlarmSet set, int n) = 0;
    virtual void setAlarmDirection(AlarmSet set, int n, int direction) = 0;
    virtual void setAlarmThreshold(AlarmSet set, int n, const QString& threshold) = 0;
    // Sets the condition without running the condition's change handler
    // (which would set the time to 1 for "Instantly").
    virtual void setAlarmCondition(AlarmSet set, int n, int condition) = 0;
    // Sets the time text; the change refreshes the row's time caption.
    virtual void setAlarmTime(AlarmSet set, int n, const QString& time) = 0;
};

// ProfileTarget on a plain record: every effect lands in the TIndicatorSettings
// given (not owned), as the window's controls would hold it. Tabs, groups and
// enabled states have no counterpart in the record and are ignored. A unit
// change does not convert the thresholds of rows the file leaves out: they are
// switched off by the reset and do not count.
class SettingsProfileTarget : public ProfileTarget
{
public:
    explicit SettingsProfileTarget(TIndicatorSettings& settings) : m_settings(settings) {}

    void resetAlarmPart() override;
    void setStopMode(int mode) override;
    void setLanguage(int language) override;
    void setCollectTemperature(bool on) override;
    void setTemperatureUnit(int unit) override;
    void applyTemperatureUnit() override {}
    void setProbeType(int probe) override;
    void setTimesOfUse(int times) override;
    void setOutputPdf(bool on) override;
    void setOutputCsv(bool on) override;
    void resetPdfShowFlags() override;
    void showPdfText(PdfText item, const QString& value) override;
    void setPdfText(PdfText item, const QString& value) override;
    void showPdfTimeFormat(int format) override;
    void setPdfTimeFormat(int format) override;
    void setTimeZoneIndex(int index) override;
    void setRecordingDays(const QString& days) override;
    void setRecordingInterval(const QString& minutes) override;
    void setDelayedStart(const QString& minutes, bool delayEnabled) override;
    void hideAlarmTabs() override {}
    void showTemperatureTab() override;
    void showHumidityTab() override;
    void enableAlarmRule(AlarmSet set, int n) override;
    void setAlarmDirection(AlarmSet set, int n, int direction) override;
    void setAlarmThreshold(AlarmSet set, int n, const QString& threshold) override;
    void setAlarmCondition(AlarmSet set, int n, int condition) override;
    void setAlarmTime(AlarmSet set, int n, const QString& time) override;

private:
    TAlarmRule& rule(AlarmSet set, int n);

    TIndicatorSettings& m_settings;
};

// Puts a whole record into a target through the same operations a profile
// uses: the alarm part reset, every field set, then each set's alarm chain
// (rules 1 to n, all on) switched on. Rules after a switched-off rule keep
// their values with their rows off, as the windows hold them. The windows
// offer only the probe "In".
void LoadSettings(const TIndicatorSettings& settings, ProfileTarget& target);

// What a reader made of a profile. reason: why the load failed, in plain
// words: for a file that cannot be opened a whole sentence, otherwise what is
// wrong with the line (see DescribeProfileFailure). No message: the window's
// words are ProfileLoadResult's.
struct ProfileReadResult : Result
{
    ProfileReadResult() : Result{false, {}, {}} {}

    // The line (counted from 1) the reader was on when it failed; 0 when the
    // fault is the file's as a whole (it could not be opened, or not one of
    // its lines is a line of a settings text).
    int line = 0;
};

// Loads a settings text file (a profile) into the target, walking its lines
// once from the top. Every field changes only when its line is recognised;
// fields set before a failure keep their new values. The file is closed when
// the call returns. Takes any file: unreadable content ends in a failure,
// never in a crash or a hang. A file that is no settings text fails: a line
// (also one after those the walk needs) with a control character other than
// the tab, or, in a file that is not empty, not one line with a key of a
// settings text. An empty file loads (the alarm part reset, temperature off).
//
// The caller writes the path to Config.ini ("Path", "Last Profile Path")
// before calling, and then shows the outcome exactly once; see
// ReadProfileWhole.
ProfileReadResult ReadProfile(const QString& path, ProfileTarget& target);
// Same, from an open device positioned at the start of the profile.
ProfileReadResult ReadProfile(QIODevice& device, ProfileTarget& target);

// Why a file that is not empty and has not one line with a key of a settings
// text is refused (the reason of a failure at no particular line).
QString NoSettingsTextReason();

// What the operator is told about a failed load, as the message's detail:
// which line could not be read and why, or why the file could not be opened.
QString DescribeProfileFailure(const ProfileReadResult& result);

// What the window tells of a load (caption "Prompt", information icon):
// "Profile load successed!", or "Profile load failed!" with
// DescribeProfileFailure as its reason. Both formats' loads report this way.
Result ProfileLoadResult(const ProfileReadResult& result);

// ReadProfile, whole or not at all, and what the window tells of it
// (ProfileLoadResult; nothing is shown here). current is what the target holds now: the profile is read into
// a copy of it first, and only a profile that reads to its end reaches the target, so a failed load leaves
// the target as it was.
Result ReadProfileWhole(const QString& path, ProfileTarget& target, const TIndicatorSettings& current);
