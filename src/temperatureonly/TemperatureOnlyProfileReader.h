#pragma once

// Reading an older, temperature-only profile back into the older editor.

#include "base/Result.h"
#include "settings/ProfileReader.h"

#include <QString>

class QIODevice;

namespace paramconfig {

// Reads an older settings text (a profile) over `settings` (its recording
// fields and temperature rules; rows are numbered 1 to 8). The first three
// lines are looked at for the recording days, interval and delay at the
// writer's character positions; then each further line, up to eight, for the
// rule of its number, which it switches on with its values: a line that is
// not that rule's leaves the row as it was and is not looked at again for the
// next rule. Nothing is ever switched off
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
ProfileReadResult ReadTemperatureOnlyProfile(const QString& path, TIndicatorSettings& settings);
// Same, from an open device positioned at the start of the profile.
ProfileReadResult ReadTemperatureOnlyProfile(QIODevice& device, TIndicatorSettings& settings);

// ReadTemperatureOnlyProfile over current, whole or not at all, and what the
// window tells of it (ProfileLoadResult; nothing is shown here): *read gets
// the configuration only when the profile reads to its end, and a failed load
// leaves it as it was.
Result ReadTemperatureOnlyProfileWhole(const QString& path, const TIndicatorSettings& current,
                                       TIndicatorSettings* read);

} // namespace paramconfig
