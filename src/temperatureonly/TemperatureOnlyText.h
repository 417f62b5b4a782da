#pragma once

#include "settings/IndicatorSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace paramconfig {

// The older, shorter settings text of the temperature-only window: the three
// recording lines first, each ending in CR CR LF, then one line per rule of
// the temperature alarm chain, each ending in CR LF. Only the recording
// days, interval and delay and the temperature alarms are written; the unit
// mark is always "(C),". The numbers are read as they are entered, without
// dropping other characters, and always with the full stop as decimal
// separator, so that a file does not depend on the computer's language. A
// text that is not a number gives an empty field.

// The lines in order, without their terminators.
QStringList BuildTemperatureOnlySettingsLines(const TIndicatorSettings& settings);
// The whole file as bytes (Windows-1252, no byte-order mark).
QByteArray BuildTemperatureOnlySettingsText(const TIndicatorSettings& settings);

// The check before a write: a recording field or an alarm time of the chain
// whose number does not fit its field (1000 days or more, an interval of 100
// or more, a negative number, the spinner's grouped 1,000) would come out as
// a longer field or an empty one, which neither a logger nor the reader can
// take. The first such field fails with a message that names it. Empty
// fields and texts that are no number pass: they are written as empty fields.
ValidationResult CheckTemperatureOnlySettings(const TIndicatorSettings& settings);

// Writes the text as a profile to path atomically (an earlier file stays as
// it was when the write fails), and returns what the window tells of a
// failure: "Save failed!" with the reason in plain words. Onto a logger the text goes through UploadBytes
// (upload/Upload.h), which checks the drive and reads it back.
Result WriteTemperatureOnlySettingsText(const TIndicatorSettings& settings, const QString& path);

} // namespace paramconfig
