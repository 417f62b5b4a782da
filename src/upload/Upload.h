#pragma once

#include "base/Result.h"
#include "settings/IndicatorSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace paramconfig {

struct DriveInfo;

// Writing a configuration onto a logger, without any message: the upload
// window tells the operator, the automatic upload lists the outcome.

enum class UploadTarget {
    LoggerDrive, // the root of a removable or USB drive, never the computer's disk
    AnyFolder,   // any existing folder, chosen on purpose by the operator
};

// What an upload did; a failure's reason says why in plain words for the
// operator, and the windows word the message.
struct UploadOutcome : Result
{
    UploadOutcome() : Result{false, {}, {}} {}

    QString target; // the SETTING.txt path
    QString sha256; // hex SHA-256 of the bytes written; empty when nothing was built
};

// The computer's own disks: the system root, the program's folder and the
// application directory. A logger is never on one of them.
QStringList OwnDisks();

// Refuses a configuration ValidateSettings refuses (without the output-format
// requirement). Checks the directory (for LoggerDrive: the root of a drive of its own),
// builds the settings text for the current clock, writes
// it as directory/SETTING.txt atomically and reads it back. The directory is
// never created. On failure an earlier SETTING.txt is left as it was unless
// the new file was already in place when the failure happened (a drive that
// does not read back what was written).
//
// before, when given, runs once the bytes are built and the directory
// checked, just before the file is written, with its path and the SHA-256
// of the bytes: an upload whose `before` fails writes nothing and fails with
// its reason (the upload history's note of an upload about to be made).
using BeforeUploadWrite = std::function<bool(const QString& path, const QString& sha256, QString* error)>;
//
// drive: what the front end's drive source finds mounted at the directory
// (DriveAt). To a LoggerDrive the file goes only where that is a removable or
// USB drive: the root of a network share or of a disk image a program mounted
// (FUSE) is a filesystem of its own but no logger.
UploadOutcome UploadSettingsText(const TIndicatorSettings& settings, const QString& directory,
                                 UploadTarget target, const DriveInfo& drive,
                                 const BeforeUploadWrite& before = {});
// The same upload of a text built elsewhere (the older window's format):
// checks the directory, writes the bytes as directory/SETTING.txt atomically
// and reads them back. The caller has checked the configuration.
UploadOutcome UploadBytes(const QByteArray& bytes, const QString& directory, UploadTarget target,
                          const DriveInfo& drive, const BeforeUploadWrite& before = {});

// Test seam: runs once the new file is in place, before it is read back, as
// a drive pulled out at that moment or one that keeps other bytes would.
// An empty function removes it.
void SetUploadAfterWriteHook(std::function<void(const QString& target)> hook);

} // namespace paramconfig
