#pragma once

// Reading a profile (a settings text) back into an editor, line by line, whole or not at all.

#include "base/Result.h"
#include "base/Windows1252.h"
#include "settings/IndicatorSettings.h"

#include <QByteArrayView>
#include <QString>

class QIODevice;

namespace paramconfig {

// A profile as read over a configuration: the configuration its lines leave,
// and what the lines said that the record cannot tell. Every field changes
// only where its line is recognised; the alarm part is reset first (every rule
// switched off, humidity not collected, the rules' values kept), and each rule
// the file lists is switched on with its values, so the rules switched on are
// exactly the ones listed. Rules the file leaves out keep their values as they
// were, also when the file selects the other unit. A probe line always gives
// "In", the only probe the windows offer.
struct ProfileSettings
{
    TIndicatorSettings settings;
    // The file has a "collect:temperature" line, which lists the temperature
    // alarms (and shows their tab). The unit line alone also switches
    // temperature on.
    bool temperatureAlarmsListed = false;

    bool operator==(const ProfileSettings&) const = default;
};

// A whole record as the editors take one: the rules after the first switched-
// off rule of each set are switched off too, their values kept.
TIndicatorSettings WithAlarmChainOnly(const TIndicatorSettings& settings);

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

// Reads a settings text file (a profile) over profile.settings, walking its
// lines once from the top (see ProfileSettings); fields set before a failure
// keep their new values. The file is closed when
// the call returns. Takes any file: unreadable content ends in a failure,
// never in a crash or a hang. A file that is no settings text fails: a line
// (also one after those the walk needs) with a control character other than
// the tab, or, in a file that is not empty, not one line with a key of a
// settings text. An empty file loads (the alarm part reset, temperature off).
//
// The caller writes the path to Config.ini ("Path", "Last Profile Path")
// before calling, and then shows the outcome exactly once; see
// ReadProfileWhole.
ProfileReadResult ReadProfile(const QString& path, ProfileSettings& profile);
// Same, from an open device positioned at the start of the profile.
ProfileReadResult ReadProfile(QIODevice& device, ProfileSettings& profile);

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

// ReadProfile over current, whole or not at all, and what the window tells of
// it (ProfileLoadResult; nothing is shown here): *profile gets the profile
// only when it reads to its end, and a failed load leaves it as it was.
Result ReadProfileWhole(const QString& path, const TIndicatorSettings& current, ProfileSettings* profile);

} // namespace paramconfig
