#pragma once

// Profiles on the command line: loading one whole or not at all, the settings check in words that name the
// field as the editor window does, and the configuration in words or as JSON.

#include "base/Result.h"
#include "settings/IndicatorSettings.h"

#include <QByteArray>
#include <QString>

namespace paramconfig {

// A profile is a few kilobytes; anything past this is not one, and is
// refused before it is read.
inline constexpr qint64 kMaxProfileBytes = 1024 * 1024;

// Reads the profile at path into settings (the editor's defaults first), as
// the upload window loads one: whole or not at all. A folder is read as a
// logger's drive, its SETTING.txt. A failure is the window's "Profile load
// failed!" with the reason; a file larger than kMaxProfileBytes, or anything
// that is not a regular file, is refused without being read.
Result LoadProfileFile(const QString& path, TIndicatorSettings* settings);

// The caption the editor window shows beside the field ("Monitor a maximum of",
// "Logo", "Alarms for temperature, alarm 2: threshold").
QString FieldCaption(const SettingsField& field);

// The settings check the windows run before a save or an upload (an output
// format required), in words: empty when it passes, else the problem as
// "caption: message".
QString SettingsProblem(const TIndicatorSettings& settings);

// The configuration in words: the editor's captions and units, one line each.
QString SettingsInWords(const TIndicatorSettings& settings);
// The same as one JSON object (indented, ending in a line feed); the keys
// are stable and named in the manual page.
QByteArray SettingsJson(const TIndicatorSettings& settings);

} // namespace paramconfig
