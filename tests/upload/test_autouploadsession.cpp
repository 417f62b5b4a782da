/*
 * Checks that an automatic upload session configures the drives plugged in while it runs and
 * ignores those plugged in before it or after it stops. A scripted drive source stands in for the
 * machine's drives, and the session writes to the same database file through a second connection
 * named "desk". Each drive's outcome is collected from the loggerUploaded signal. The session's
 * running counts are then checked, and the rows written to UploadHistory are read back through the
 * fixture.
 */
#include "upload/AutoUploadSession.h"

#include "FixtureDatabase.h"
#include "ScriptedDrives.h"
#include "TestAppDir.h"
#include "WorkedExample.h"
#include "base/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using namespace paramconfig;

// The session's counts are what the command line's `watch` prints when it
// stops (and its exit status) and what the window's line says when the box is
// cleared: they stay after a stop and start again from zero with the next
// session, whose drives plugged in before it are left alone.
class TestAutoUploadSession : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets a new folder, fixture database and desk connection. The clock is fixed so
    // that times the session writes do not depend on when the test runs.
    void init()
    {
        m_dir = std::make_unique<TestAppDir>();
        m_db = std::make_unique<FixtureDatabase>(m_dir->filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
        m_desk = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("desk"));
        m_desk.setDatabaseName(m_dir->filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY(m_desk.open());
        SetFixedClock(QDateTime(QDate(2026, 12, 13), QTime(10, 30)));
    }
    // The desk handle is closed and emptied before removeDatabase, because Qt wants no
    // QSqlDatabase still referring to a connection when it is removed. The fixed clock is cleared
    // so that later tests read the real time.
    void cleanup()
    {
        m_desk.close();
        m_desk = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("desk"));
        m_db.reset();
        m_dir.reset();
        SetFixedClock({});
    }

    void countsLastUntilTheNextStart()
    {
        ScriptedDrives drives;
        AutoUploadSession session(drives);
        QStringList told;
        // Each emitted logger becomes one line: the drive folder's name, the first ten characters
        // of its result, and the configured and failed counts after that drive. The counts add up
        // over the session, so a failure after one success shows as 1|1.
        connect(&session, &AutoUploadSession::loggerUploaded, this,
                [&told](const AutoUploadedLogger& logger) {
                    told << QStringLiteral("%1|%2|%3|%4")
                                .arg(QFileInfo(logger.drive.mountPoint).fileName(), logger.result().left(10))
                                .arg(logger.configured)
                                .arg(logger.failed);
                });
        // Every upload of the session uses this one plan, so every history row below carries its
        // profile and operator 002.
        AutoUploadSession::Plan plan;
        plan.settings = WorkedExampleSettings();
        plan.target = UploadTarget::AnyFolder;
        plan.profile = QStringLiteral("/home/op/example.txt");
        plan.by = SignedInOperator{2, QStringLiteral("002"), QStringLiteral("Ann"), {}, {}, {}};

        session.start(m_desk, plan);
        drives.plug(logger("one"));
        // This drive's folder is never made, unlike those from logger(), so its upload fails and
        // its result begins with "The folder".
        drives.plug(
            ScriptedDrives::Drive(m_dir->filePath(QStringLiteral("gone")), QStringLiteral("/dev/sdd1")));
        session.stop();
        // This drive is plugged after stop, so it is neither reported nor written to, as the
        // missing SETTING.txt shows.
        drives.plug(logger("after"));
        QCOMPARE(told,
                 (QStringList{QStringLiteral("one|configured|1|0"), QStringLiteral("gone|The folder|1|1")}));
        QCOMPARE((QList<int>{session.configured(), session.failed()}), (QList<int>{1, 1}));
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("after/SETTING.txt"))));

        told.clear();
        // Starting again resets both counts to zero. The drive "after", present before this start,
        // is still left alone.
        session.start(m_desk, plan);
        QCOMPARE((QList<int>{session.configured(), session.failed()}), (QList<int>{0, 0}));
        drives.plug(logger("two"));
        QCOMPARE(told, QStringList{QStringLiteral("two|configured|1|0")});
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("after/SETTING.txt"))));

        // Each row in the starter's name, from the profile planned.
        QCOMPARE(m_db->rows(QStringLiteral("select UserId, ProfilePath, Ok from UploadHistory order by Id")),
                 (QList<QVariantList>{{QStringLiteral("002"), plan.profile, 1},
                                      {QStringLiteral("002"), plan.profile, 0},
                                      {QStringLiteral("002"), plan.profile, 1}}));
    }

private:
    // The folder is created first so the upload has somewhere to write. The device name is /dev/
    // followed by the same name.
    DriveInfo logger(const char* name)
    {
        const QString path = m_dir->filePath(QLatin1String(name));
        QDir().mkpath(path);
        return ScriptedDrives::Drive(path, QStringLiteral("/dev/%1").arg(QLatin1String(name)));
    }

    std::unique_ptr<TestAppDir> m_dir;
    std::unique_ptr<FixtureDatabase> m_db;
    QSqlDatabase m_desk;
};

QTEST_GUILESS_MAIN(TestAutoUploadSession)
#include "test_autouploadsession.moc"
