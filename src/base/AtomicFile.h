#pragma once

// Whole-file writes that never leave half a file: a temporary file in the same folder, flushed, synced and
// renamed, never through a link.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

class QIODevice;

namespace paramconfig {

// Writes all bytes to an open device; false with the reason when the device
// refuses or accepts only part of them.
bool WriteAllBytes(QIODevice& device, const QByteArray& bytes, QString* error = nullptr);

// Writes bytes to path atomically: a temporary file in the same directory,
// flushed to the device, then renamed over the target. On failure the old
// file is untouched, the temporary file is gone and error says why.
// An existing file keeps its permissions; a new one gets newFilePermissions
// when they are given (the process's defaults otherwise).
// Only a regular file is written, and only in the folder named: a symbolic
// link (dangling or not), a folder or anything else in the file's place is
// refused and left as it is, never followed.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                         QFileDevice::Permissions newFilePermissions = {});

// The steps of WriteFileAtomically where a device can fail.
enum class AtomicWriteStep { Open, Write, Sync, Rename };
// Makes the next WriteFileAtomically (of a file of that name, when given)
// fail at the step with the error number, as a failing device would,
// whoever runs it (file permissions do not stop the superuser). For tests of
// what callers do with such a failure; the program itself never calls it.
void FailNextAtomicWrite(AtomicWriteStep step, int error, const QString& fileName = QString());

// Makes a write past the process's file-size limit (RLIMIT_FSIZE) fail with
// EFBIG, which the writers report, instead of ending the program with
// SIGXFSZ. Called once at start-up, before the program writes any file.
void IgnoreFileSizeSignal();

} // namespace paramconfig
