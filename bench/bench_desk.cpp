// One desk for bench_desks, a process of its own with its own connection to
// the server as a desk's role: it signs in, uploads the worked example to
// folders of its own (SETTING.txt written, flushed and read back, its row
// kept, as paramconfig-cli upload does), and reads the latest history, and
// prints how long each operation took, one line each ("upload 12345", in
// microseconds). A failure is a line "failed <what>: <reason>" and exit
// status 1.
//
//   bench_desk HOST PORT DATABASE ROLE OPERATOR PASSWORD UPLOADS FOLDER
//
// Every tenth upload is preceded by a sign-in and followed by a read of the
// latest 50 uploads, as a desk at work signs in again and looks at what it did.
// Passwords are checked at the tests' low cost: here every desk shares the
// bench's processors, where each real desk has its own, so the production
// hash would measure this machine rather than the server.
#include "FixtureDatabase.h"
#include "WorkedExample.h"
#include "accounts/OperatorStore.h"
#include "accounts/PasswordHash.h"
#include "base/AppDir.h"
#include "store/DataModule.h"
#include "upload/RemovableDrives.h"
#include "upload/UploadHistory.h"
#include "upload/UploadQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

using namespace paramconfig;

namespace {

constexpr int kLoggers = 10;
constexpr int kEvery = 10;

void Say(const char* what, qint64 microseconds)
{
    std::printf("%s %lld\n", what, static_cast<long long>(microseconds));
}

int Failed(const char* what, const QString& reason)
{
    std::printf("failed %s: %s\n", what, qPrintable(reason));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Also keeps the sign-in from rewriting the account's hash at the production cost.
    PasswordHash::SetCost(FixtureDatabase::FixtureHashCost);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 9)
        return Failed("arguments",
                      QStringLiteral("HOST PORT DATABASE ROLE OPERATOR PASSWORD UPLOADS FOLDER"));
    ServerSettings server;
    server.host = args[1];
    server.port = args[2];
    server.database = args[3];
    server.user = args[4];
    const QString& id = args[5];
    const QString& password = args[6];
    const int uploads = args[7].toInt();
    const QDir folder(args[8]);
    // The desk's queue of rows the database did not take lies in its own folder.
    SetAppDirectory(folder.path());
    for (int n = 0; n < kLoggers; ++n) {
        if (!folder.mkpath(QStringLiteral("logger%1").arg(n)))
            return Failed("folders", folder.path());
    }
    QString error;
    if (!OpenServerConnection(server, QStringLiteral("desk"), &error))
        return Failed("connect", error);
    const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("desk"), false);
    const TIndicatorSettings settings = WorkedExampleSettings();
    SignedInOperator by;
    QElapsedTimer clock;
    for (int i = 0; i < uploads; ++i) {
        if (i % kEvery == 0) {
            clock.start();
            const SignInResult signedIn =
                OperatorStore(db).signIn(id, password, QDateTime::currentDateTimeUtc());
            Say("signin", clock.nsecsElapsed() / 1000);
            if (!signedIn.ok)
                return Failed("signin", signedIn.reason);
            by.RoleType = 2;
            by.UserId = id;
            by.UserName = signedIn.record.UserName;
        }
        const QString logger = folder.filePath(QStringLiteral("logger%1").arg(i % kLoggers));
        DriveInfo drive;
        drive.mountPoint = logger;
        drive.label = QStringLiteral("LOGGER%1").arg(i % kLoggers);
        clock.start();
        const RecordedUpload done = UploadAndRecord(db, settings, logger, UploadTarget::AnyFolder, drive,
                                                    QStringLiteral("/profiles/cold chain.txt"), 0, by);
        Say("upload", clock.nsecsElapsed() / 1000);
        if (!done.outcome.ok)
            return Failed("upload", done.outcome.reason);
        if (done.kept.outcome != KeptUpload::Outcome::Recorded)
            return Failed("upload", QStringLiteral("the row was not recorded: ") + done.kept.reason);
        if (i % kEvery == kEvery - 1) {
            int rows = 0;
            clock.start();
            const bool read = ReadUploads(
                db, UploadRange{50, QDateTime(), false},
                [&rows](const UploadRecord&, const QString&) {
                    ++rows;
                    return true;
                },
                &error);
            Say("history", clock.nsecsElapsed() / 1000);
            if (!read || rows == 0)
                return Failed("history", error);
        }
    }
    std::fflush(stdout);
    return 0;
}
