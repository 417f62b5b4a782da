#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

#include "accounts/Operator.h"
#include "upload/Upload.h"

namespace paramconfig {

struct DriveInfo;
struct TIndicatorSettings;

// The record of every upload, manual or automatic: who wrote what to which
// logger, and whether it held. Kept in ParamConfig.db in a table of its own,
// UploadHistory (one of the database's tables, store/Schema.h).
struct UploadRecord
{
    QDateTime time; // local time of the upload
    QString userId;
    QString userName;
    QString targetPath;  // the SETTING.txt written
    QString driveLabel;  // where known
    QString fsId;        // the filesystem's UUID where known
    QString profilePath; // the profile loaded into the window, if any
    bool ok = false;
    QString outcome; // "configured", or the reason it failed
    QString sha256;  // hex SHA-256 of the bytes written; empty when nothing was built
    // Given when the row is made (NewUploadRowKey), so that the row is stored
    // once however often it is sent; empty for rows stored before keys.
    QString rowKey;
    // The approval the upload relied on (ProfileApprovals.Id); 0 for none.
    qint64 approvalId = 0;
    // How that approval reads (DescribeApproval), filled when rows are read;
    // "#<id>" alone where the approval's row cannot be found.
    QString approval;

    bool operator==(const UploadRecord&) const = default;
};

// The outcome of an upload that worked.
inline const QString kUploadConfigured = QStringLiteral("configured");
// The outcomes of an upload whose process stopped before it kept its row
// (upload/UploadQueue.h), as the device showed when the row was completed.
inline const QString kUploadConfiguredAfterInterruption =
    QStringLiteral("configured (recorded after an interruption)");
inline const QString kUploadInterruptedNotThere =
    QStringLiteral("interrupted: the logger does not hold this configuration");
inline const QString kUploadInterrupted =
    QStringLiteral("interrupted: not known whether the logger was configured");

// A new key for an upload's row: a random UUID.
QString NewUploadRowKey();

// The row of an upload made now by `by` (the signed-in operator, or the one
// who started an automatic upload), with a new key. `profile` is the profile
// the configuration came from, as UploadedProfile gives it. approvalId names
// the approval the upload relied on (0 for none).
UploadRecord UploadRecordOf(const UploadOutcome& outcome, const DriveInfo& drive, const QString& profile,
                            qint64 approvalId = 0, const SignedInOperator& by = CurrentOperator());
// The profile for the history: the path of the profile the window loaded,
// followed by "(changed)" when what was uploaded is no longer what it loaded;
// empty when the configuration came from no profile.
QString UploadedProfile(const QString& loadedPath, const TIndicatorSettings& loaded,
                        const TIndicatorSettings& uploaded);

// Appends one upload; nothing (and true) when a row with its key is there
// already. The program keeps an upload's row through KeepUpload
// (upload/UploadQueue.h), which holds on to a row the database refuses.
bool RecordUpload(const QSqlDatabase& db, const UploadRecord& record, QString* error = nullptr);
// The latest uploads, newest first; `limit` <= 0 gives all of them.
QList<UploadRecord> RecentUploads(const QSqlDatabase& db, int limit, QString* error = nullptr);
// Which uploads to read: the latest `limit` (<= 0: all), those made at or
// after `since` (local time; an invalid one: any), newest or oldest first.
struct UploadRange
{
    int limit = 0;
    QDateTime since;
    bool oldestFirst = false;
};
// Reads the uploads of the range one at a time, never all of them at once:
// `each` gets the row and its time as stored ("yyyy-MM-dd HH:mm:ss", local),
// and returns false to stop. The date is looked up in the table's index of
// times, so a range with few rows costs little however long the history is.
bool ReadUploads(const QSqlDatabase& db, const UploadRange& range,
                 const std::function<bool(const UploadRecord& record, const QString& storedTime)>& each,
                 QString* error = nullptr);
// The whole history as CSV (UTF-8 with a byte-order mark, so spreadsheet
// programs read names in any script), written atomically; *rows, when given,
// the uploads written.
bool ExportUploadHistoryCsv(const QSqlDatabase& db, const QString& path, QString* error = nullptr,
                            qint64* rows = nullptr);
// The log row of an export of the upload history (window and command line),
// in CurrentOperator's name: titled kHistoryExportedTitle, OperType "CSV",
// the remark the file and the rows ("<path>; 12 rows").
inline const QString kHistoryExportedTitle = QStringLiteral("Upload history exported");
Result LogUploadHistoryExport(const QString& path, qint64 rows);
// One field of a CSV line: quoted where needed, and a leading = + - @ made
// harmless so that a spreadsheet never takes a path or a name for a formula.
QString CsvField(const QString& value);

} // namespace paramconfig
