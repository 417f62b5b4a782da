#pragma once

// Reading an older, temperature-only profile back into the older editor.

#include "base/Result.h"
#include "settings/ProfileReader.h"

#include <QString>

class QIODevice;

// What loading an older profile does to the temperature-only window, one
// operation per effect; the window implements it on its controls. Rows are
// numbered 1 to 8.
class TemperatureOnlyProfileTarget
{
public:
    virtual ~TemperatureOnlyProfileTarget() = default;

    virtual void setRecordingDays(const QString& days) = 0;
    virtual void setRecordingInterval(const QString& minutes) = 0;
    virtual void setDelayedStart(const QString& minutes) = 0;
    // The row's switch on, which extends the rows as the operator's tick does.
    virtual void enableAlarmRule(int n) = 0;
    virtual void setAlarmDirection(int n, int direction) = 0;
    virtual void setAlarmThreshold(int n, const QString& threshold) = 0;
    // Without the condition's change handler (which would set the time to 1).
    virtual void setAlarmCondition(int n, int condition) = 0;
    // The change of the time refreshes the row's time caption.
    virtual void setAlarmTime(int n, const QString& time) = 0;
};

// TemperatureOnlyProfileTarget on a plain record: every effect lands in the temperature
// part of the TIndicatorSettings given (not owned), as the window's controls
// would hold it.
class TemperatureOnlySettingsProfileTarget final : public TemperatureOnlyProfileTarget
{
public:
    explicit TemperatureOnlySettingsProfileTarget(TIndicatorSettings& settings) : m_settings(settings) {}

    void setRecordingDays(const QString& days) override { m_settings.RecordingDays = days; }
    void setRecordingInterval(const QString& minutes) override { m_settings.RecordingInterval = minutes; }
    void setDelayedStart(const QString& minutes) override { m_settings.DelayedStart = minutes; }
    void enableAlarmRule(int n) override { rule(n).Enabled = true; }
    void setAlarmDirection(int n, int direction) override { rule(n).Direction = direction; }
    void setAlarmThreshold(int n, const QString& threshold) override { rule(n).Threshold = threshold; }
    void setAlarmCondition(int n, int condition) override { rule(n).Condition = condition; }
    void setAlarmTime(int n, const QString& time) override { rule(n).AlarmTime = time; }

private:
    TAlarmRule& rule(int n);

    TIndicatorSettings& m_settings;
};

// Loads an older settings text (a profile) into the target. The first three
// lines are looked at for the recording days, interval and delay at the
// writer's character positions; then each further line, up to eight, for the
// rule of its number: a line that is not that rule's leaves the row as it was
// and is not looked at again for the next rule. Nothing is ever switched off
// or cleared, so whatever the file does not mention keeps its value. A profile
// of the newer format is recognised nowhere and changes nothing. A number that
// cannot be read, a file that cannot be read or one that ends before its third
// line fails; what was set before stays. As the newer reader, it refuses what
// is no settings text: a line (also one after those it looks at) with a
// control character other than the tab, or a file without one line that
// holds a key of a settings text (of either format).
//
// The caller writes the path to Config.ini ("Path", "Last Profile Path")
// before calling and shows the outcome.
ProfileReadResult ReadTemperatureOnlyProfile(const QString& path, TemperatureOnlyProfileTarget& target);
// Same, from an open device positioned at the start of the profile.
ProfileReadResult ReadTemperatureOnlyProfile(QIODevice& device, TemperatureOnlyProfileTarget& target);

// ReadTemperatureOnlyProfile, whole or not at all, and what the window tells of it
// (ProfileLoadResult; nothing is shown here). current is what the target
// holds now: the profile is read into a copy of it first, and only a profile
// read to its end reaches the target, through the same operations, for the
// fields and rules it changed. A failed load leaves the target untouched.
Result ReadTemperatureOnlyProfileWhole(const QString& path, TemperatureOnlyProfileTarget& target,
                                       const TIndicatorSettings& current);
