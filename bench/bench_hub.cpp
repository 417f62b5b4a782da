// A hub of loggers, timed on real mounted drives (needs root and loop
// devices): ten loggers mounted at once, each written, read back and kept in
// the upload history as the automatic upload does it (the upload window's
// and `paramconfig-cli watch`'s: DriveWatch, then UploadAndRecord for each
// drive). Prints how long after the last mount the last logger was verified.

#include "FixtureDatabase.h"
#include "LoopLoggers.h"
#include "upload/UploadQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace paramconfig;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    constexpr int kLoggers = 10;
    constexpr int kRuns = 5;
    LoopLoggers loggers(kLoggers);
    if (!loggers.ready()) {
        std::fprintf(stderr, "Cannot mount drives here: %s\n", qPrintable(loggers.error()));
        return 2;
    }
    QTemporaryDir dir;
    FixtureDatabase db(dir.filePath(QStringLiteral("ParamConfig.db")));
    if (!db.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(db.error()));
        return 1;
    }
    SystemDriveSource source(loggers.paths());
    DriveWatch watch(source);
    watch.start();
    const TIndicatorSettings settings;

    QList<double> lastVerified;
    for (int run = 0; run < kRuns; ++run) {
        QEventLoop wait;
        QElapsedTimer clock;
        int done = 0;
        int failed = 0;
        const QMetaObject::Connection connection =
            QObject::connect(&watch, &DriveWatch::driveAppeared, &wait, [&](const DriveInfo& drive) {
                const RecordedUpload upload = UploadAndRecord(db.connection(), settings, drive.mountPoint,
                                                              UploadTarget::LoggerDrive, drive, QString());
                failed += upload.outcome.ok && upload.kept.outcome == KeptUpload::Outcome::Recorded ? 0 : 1;
                if (++done == kLoggers)
                    wait.quit();
            });
        QTimer::singleShot(10000, &wait, &QEventLoop::quit);
        for (int i = 0; i < kLoggers; ++i) {
            if (!loggers.plug(i)) {
                std::fprintf(stderr, "%s\n", qPrintable(loggers.error()));
                return 1;
            }
        }
        clock.start(); // the last mount is done
        wait.exec();
        QObject::disconnect(connection);
        if (done != kLoggers || failed != 0) {
            std::fprintf(stderr, "Run %d: %d of %d loggers done, %d failed.\n", run + 1, done, kLoggers,
                         failed);
            return 1;
        }
        lastVerified << clock.nsecsElapsed() / 1e6;
        for (int i = 0; i < kLoggers; ++i)
            loggers.unplug(i);
        QCoreApplication::processEvents(); // the unmounts, so the next mounts are new again
    }
    std::sort(lastVerified.begin(), lastVerified.end());
    std::printf(
        "%d loggers, last verified after the last mount: median %7.2f ms   worst %7.2f ms   (%d runs)\n",
        kLoggers, lastVerified[lastVerified.size() / 2], lastVerified.last(), kRuns);
    return 0;
}
