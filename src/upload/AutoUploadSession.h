#pragma once

// The automatic upload: every logger plugged in while it runs gets the same configuration, one after another,
// each counted and kept in the upload history.

#include "accounts/Operator.h"
#include "settings/IndicatorSettings.h"
#include "upload/RemovableDrives.h"
#include "upload/Upload.h"
#include "upload/UploadQueue.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>

namespace paramconfig {

// One logger the automatic upload came to.
struct AutoUploadedLogger
{
    QDateTime time; // local, once the upload and its history row were done
    DriveInfo drive;
    RecordedUpload done;
    // The counts with this logger in them.
    int configured = 0;
    int failed = 0;

    // What a list of the loggers says of it: kUploadConfigured, or why it failed.
    QString result() const;
};

// Watches for removable drives from start() to stop() and uploads to each one
// that appears (UploadAndRecord; drives plugged in before the start are left
// alone), counting the loggers configured and those that failed. It shows
// nothing itself: the upload window lists each logger, the command line's
// `watch` prints a line for it.
class AutoUploadSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoUploadSession)

public:
    // What every logger gets, fixed when the session starts.
    struct Plan
    {
        TIndicatorSettings settings;
        UploadTarget target = UploadTarget::LoggerDrive;
        QString profile;       // as the history names it (UploadedProfile)
        qint64 approvalId = 0; // the approval every upload relies on (0: none)
        SignedInOperator by;   // in whose name: the one who started it, whoever signs in later
    };

    explicit AutoUploadSession(DriveSource& drives, QObject* parent = nullptr);
    ~AutoUploadSession() override;

    // Starts again from no logger counted; the history is kept in db.
    void start(const QSqlDatabase& db, const Plan& plan);
    // No logger is written after it; the counts stay until the next start.
    void stop();
    bool running() const;
    int configured() const { return m_configured; }
    int failed() const { return m_failed; }

signals:
    void loggerUploaded(const paramconfig::AutoUploadedLogger& logger);

private:
    void onDriveAppeared(const DriveInfo& drive);

    DriveWatch* m_watch = nullptr;
    QSqlDatabase m_db;
    Plan m_plan;
    int m_configured = 0;
    int m_failed = 0;
};

} // namespace paramconfig
