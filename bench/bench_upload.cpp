// The logger loop, timed on real mounted drives (needs root and loop devices):
// how long after a drive is mounted the program sees it, and how long one
// automatic upload takes (build the settings text, write it atomically, flush
// it to the drive, read it back). Run by hand; prints median and worst.

#include "LoopLoggers.h"
#include "upload/Upload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace paramconfig;

namespace {

void Report(const char* what, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s median %7.2f ms   worst %7.2f ms   (%lld runs)\n", what, ms[ms.size() / 2], ms.last(),
                static_cast<long long>(ms.size()));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    constexpr int kRuns = 20;
    LoopLoggers loggers(1);
    if (!loggers.ready()) {
        std::fprintf(stderr, "Cannot mount drives here: %s\n", qPrintable(loggers.error()));
        return 2;
    }
    SystemDriveSource source(loggers.paths());
    DriveWatch watch(source);
    watch.start();

    QList<double> detect;
    QList<double> upload;
    const TIndicatorSettings settings;
    for (int run = 0; run < kRuns; ++run) {
        QEventLoop wait;
        DriveInfo seen;
        QElapsedTimer clock;
        const QMetaObject::Connection connection =
            QObject::connect(&watch, &DriveWatch::driveAppeared, &wait, [&](const DriveInfo& drive) {
                detect << clock.nsecsElapsed() / 1e6;
                seen = drive;
                wait.quit();
            });
        QTimer::singleShot(5000, &wait, &QEventLoop::quit);
        if (!loggers.plug(0)) {
            std::fprintf(stderr, "%s\n", qPrintable(loggers.error()));
            return 1;
        }
        clock.start(); // the mount is done: from here the program has to notice it
        wait.exec();
        QObject::disconnect(connection);
        if (seen.mountPoint.isEmpty()) {
            std::fprintf(stderr, "The drive was not seen within 5 s.\n");
            return 1;
        }
        QElapsedTimer write;
        write.start();
        const UploadOutcome outcome =
            UploadSettingsText(settings, seen.mountPoint, UploadTarget::LoggerDrive, seen);
        upload << write.nsecsElapsed() / 1e6;
        if (!outcome.ok) {
            std::fprintf(stderr, "Upload failed: %s\n", qPrintable(outcome.reason));
            return 1;
        }
        loggers.unplug(0);
        QCoreApplication::processEvents(); // the unmount, so the next mount is new again
    }
    Report("drive seen after its mount", detect);
    Report("one automatic upload", upload);
    return 0;
}
