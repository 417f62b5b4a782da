/*
 * Carries out the automatic upload: the constructor ties the drive watch's driveAppeared signal to
 * onDriveAppeared, start stores the database and plan and arms the watch, and each drive that then
 * appears is uploaded to, recorded in the history, counted and announced through loggerUploaded.
 */
#include "AutoUploadSession.h"

#include "base/Clock.h"
#include "upload/UploadHistory.h"

namespace paramconfig {

QString AutoUploadedLogger::result() const
{
    return done.outcome.ok ? kUploadConfigured : done.outcome.reason;
}

AutoUploadSession::AutoUploadSession(DriveSource& drives, QObject* parent)
    : QObject(parent), m_watch(new DriveWatch(drives, this))
{
    connect(m_watch, &DriveWatch::driveAppeared, this, &AutoUploadSession::onDriveAppeared);
}

AutoUploadSession::~AutoUploadSession() = default;

void AutoUploadSession::start(const QSqlDatabase& db, const Plan& plan)
{
    m_db = db;
    m_plan = plan;
    // Counts are reset here and not in stop, so they stay readable after the session stops.
    m_configured = 0;
    m_failed = 0;
    m_watch->start();
}

void AutoUploadSession::stop()
{
    m_watch->stop();
}

bool AutoUploadSession::running() const
{
    return m_watch->running();
}

void AutoUploadSession::onDriveAppeared(const DriveInfo& drive)
{
    AutoUploadedLogger logger;
    logger.drive = drive;
    logger.done = UploadAndRecord(m_db, m_plan.settings, drive.mountPoint, m_plan.target, drive,
                                  m_plan.profile, m_plan.approvalId, m_plan.by);
    logger.time = NowLocal();
    (logger.done.outcome.ok ? m_configured : m_failed) += 1;
    logger.configured = m_configured;
    logger.failed = m_failed;
    emit loggerUploaded(logger);
}

} // namespace paramconfig
