#pragma once

// Upload history rows the database could not take, kept on this computer until it can.
//
// An upload that happened must not vanish from the history because the
// database was gone, locked or read-only at that moment. Its row then goes to
// a file in the application directory, UploadQueue.jsonl, and is sent at the
// next history write and when the upload window opens. After a send the file
// is rewritten whole (atomically, base/AtomicFile.h) with the rows not yet
// taken. No row is stored twice: each carries the key it was given when it was
// made (UploadRecord::rowKey), the database keeps those keys unique and the
// insert skips a key already there, so rows sent again after a rewrite that
// failed (or a crash between the send and the rewrite) are passed over.
//
// A text file rather than a second SQLite file: the queue is needed exactly
// when the database cannot be written, and a file of our own that is
// replaced whole shares no lock, journal or connection with it.
//
// An upload is noted here before its device is written: the same line with
// "intent":true and the "pid" of the process making it, the outcome
// kUploadInterrupted, removed once the row is kept. A note whose process no
// longer runs (stopped before it kept the row) is sent as the row of what
// the device holds then: kUploadConfiguredAfterInterruption when SETTING.txt
// there is the one written, byte for byte; otherwise kUploadInterruptedNotThere,
// or kUploadInterrupted when the device cannot be read. So a process stopped
// at any point leaves either nothing on the device or a row for it. The
// file is read and rewritten by one process at a time (UploadQueue.jsonl.lock).
//
// Format: UTF-8, one JSON object per line, oldest first:
//   {"key":"<UUID>","time":"yyyy-MM-dd HH:mm:ss","userId":"002","userName":"Jane",
//    "target":"/media/LOGGER/SETTING.txt","driveLabel":"LOGGER","fsId":"1A2B-3C4D",
//    "profile":"/home/op/setting12122026.txt","ok":true,"outcome":"configured","sha256":"<hex>",
//    "approval":12}
// ("approval", the ProfileApprovals.Id the upload relied on, only where it relied on one;
// a line without it relied on none)
// (time is local time, as the history keeps it). A line that cannot be read
// as such a row (one edited by hand) is kept as it is and never sent.

#include "base/Result.h"
#include "upload/Upload.h"
#include "upload/UploadHistory.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace paramconfig {

// AppFilePath("UploadQueue.jsonl").
QString UploadQueuePath();

// What became of an upload's history row.
struct KeptUpload
{
    enum class Outcome {
        Recorded, // in the database
        Queued,   // in the queue; reason says why the database did not take it
        Lost      // neither; reason says why, for both
    };
    Outcome outcome = Outcome::Lost;
    QString reason;
};

// Keeps the history row of an upload: sends what the queue holds, then writes
// the row to the database or, when the database does not take it (or the
// queue could not be sent, so that the rows stay in order), appends it to the
// queue. A row without a key is given one.
KeptUpload KeepUpload(const QSqlDatabase& db, const UploadRecord& record);

// One upload with its history row, as every front end makes it (the upload
// window's button, its automatic upload, the command line): UploadSettingsText
// to the directory, then KeepUpload of the row for the drive found there,
// naming `by` (the signed-in operator unless given: an automatic upload names
// the operator who started it), `profile` (UploadedProfile) and the approval
// it relied on (0 for none; accounts/ProfileApproval.h ApproveUpload decides
// first whether it may be made). The upload stands whatever became of its row.
struct RecordedUpload
{
    UploadOutcome outcome;
    KeptUpload kept;
};
// The same around any write of SETTING.txt (the older window's text): the
// write is given the step that notes the upload before the device is
// written (Upload.h, BeforeUploadWrite), and must pass it on.
using UploadWrite = std::function<UploadOutcome(const BeforeUploadWrite& before)>;
RecordedUpload RecordedWrite(const QSqlDatabase& db, const UploadWrite& write, const DriveInfo& drive,
                             const QString& profile, qint64 approvalId = 0,
                             const SignedInOperator& by = CurrentOperator());
RecordedUpload UploadAndRecord(const QSqlDatabase& db, const TIndicatorSettings& settings,
                               const QString& directory, UploadTarget target, const DriveInfo& drive,
                               const QString& profile, qint64 approvalId = 0,
                               const SignedInOperator& by = CurrentOperator());

// Sends the queued rows, oldest first, until the database refuses one; that
// one and the rest stay queued. On a shared server, which records an upload
// only in the name of the operator signed in on the connection, the rows of
// another operator stay queued until that one signs in at this desk again,
// and the others are sent past them. Fails with the reason when a row was refused
// or the queue could not be read or rewritten (rows sent then are skipped
// when sent again). *sent, when given, counts the rows the database took.
Result SendQueuedUploads(const QSqlDatabase& db, int* sent = nullptr);

// The rows waiting in the queue, oldest first (unreadable lines left out).
QList<UploadRecord> QueuedUploads(QString* error = nullptr);

} // namespace paramconfig
