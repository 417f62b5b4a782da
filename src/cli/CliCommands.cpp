/*
 * Carries out a request the parser built: RunCliRequest hands it to one Run function, which prints
 * its result on standard output and its faults on standard error and returns a kCli exit status.
 * Check, show, text and workbook only read profile files. Upload, watch and history read
 * Config.ini, connect the database and sign the operator in, which also sends upload rows kept on
 * this computer. Upload and watch hash the profile, load and check it, sign in and then ask for
 * its approval. Watch runs the Qt event loop around an AutoUploadSession until the stop descriptor
 * turns readable.
 */
#include "CliCommands.h"

#include "accounts/ProfileApproval.h"
#include "base/AppDir.h"
#include "base/AtomicFile.h"
#include "base/Clock.h"
#include "base/Text.h"
#include "cli/CliProfile.h"
#include "cli/CliSignIn.h"
#include "cli/CliSignals.h"
#include "settings/SettingsText.h"
#include "settings/Workbook.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"
#include "store/TrailChain.h"
#include "trail/Witness.h"
#include "upload/AutoUploadSession.h"
#include "upload/RemovableDrives.h"
#include "upload/Upload.h"
#include "upload/UploadHistory.h"
#include "upload/UploadQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSocketNotifier>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace paramconfig {

namespace {

// Translations live under the "Cli" context, the same one the QT_TRANSLATE_NOOP markers at the
// call sites name, so the marked texts are found for it.
QString Tr(const char* text)
{
    return QCoreApplication::translate("Cli", text);
}

// Each write is flushed at once, so watch's lines appear as loggers are done and a terminal shows
// standard output and standard error in the order they were written.
void WriteBytes(std::FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void Print(const QString& text)
{
    WriteBytes(stdout, text.toUtf8());
}

// A message of the program on standard error, with its reason.
void PrintError(const QString& message, const QString& reason = QString())
{
    // The program's name goes first and the reason follows after a space; for example, message
    // "Save failed!" with reason "Disk full." gives "paramconfig-cli: Save failed! Disk full.".
    QString text = QStringLiteral("%1: %2").arg(QString::fromLatin1(kCliProgram), message);
    if (!reason.isEmpty())
        text += QLatin1Char(' ') + reason;
    WriteBytes(stderr, (text + QLatin1Char('\n')).toUtf8());
}

// Returns kCliFailed so that a caller can report and end in one statement, as in "return
// Fail(loaded)".
int Fail(const Result& result)
{
    PrintError(result.message, result.reason);
    return kCliFailed;
}

// A status line for a person watching; scripts reading standard error get none.
void Status(const QString& text)
{
    // isatty is false when standard error is a pipe or a file, so redirected output carries only
    // the real errors.
    if (::isatty(STDERR_FILENO))
        WriteBytes(stderr, (text + QLatin1Char('\n')).toUtf8());
}

// A relative argument becomes an absolute path with the platform's separators, so messages and the
// upload history name the same file wherever the command ran.
QString Native(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// A profile that loads and passes the windows' check, or the reason on standard error.
bool LoadCheckedProfile(const QString& path, TIndicatorSettings* settings)
{
    // A load failure is reported with its message and reason; a profile that loads but breaks a
    // rule is reported after its path instead.
    if (const Result loaded = LoadProfileFile(path, settings); !loaded.ok) {
        Fail(loaded);
        return false;
    }
    if (const QString problem = SettingsProblem(*settings); !problem.isEmpty()) {
        PrintError(QStringLiteral("%1: %2").arg(path, problem));
        return false;
    }
    return true;
}

// An output file that is one of the program's own is never replaced.
bool RefusedOutput(const QString& path)
{
    // The check uses the absolute path, so a relative -o cannot slip past it; an empty refusal
    // means the file may be written.
    const QString refusal = ProgramFileRefusal(QFileInfo(path).absoluteFilePath());
    if (refusal.isEmpty())
        return false;
    PrintError(refusal);
    return true;
}

int RunCheck(const CliRequest& request)
{
    // Each argument is loaded into fresh settings; one bad file does not stop the rest, it only
    // turns the final status into kCliFailed.
    int status = kCliOk;
    for (const QString& path : request.arguments) {
        // The stop request is checked only between files, so a file being checked is finished
        // before the command stops.
        if (StopRequested()) {
            PrintError(Tr(QT_TRANSLATE_NOOP("Cli", "Stopped before every profile was checked.")));
            return kCliFailed;
        }
        TIndicatorSettings settings;
        const Result loaded = LoadProfileFile(path, &settings);
        // A load failure is folded into one line, message then reason, so both kinds of problem
        // print the same way as "path: problem".
        const QString problem =
            loaded.ok ? SettingsProblem(settings)
                      : (loaded.reason.isEmpty() ? loaded.message
                                                 : loaded.message + QLatin1Char(' ') + loaded.reason);
        if (problem.isEmpty()) {
            // Passing files are listed on standard output and faults on standard error, so a
            // script can split the two.
            Print(Tr(QT_TRANSLATE_NOOP("Cli", "%1: ok\n")).arg(path));
        } else {
            PrintError(QStringLiteral("%1: %2").arg(path, problem));
            status = kCliFailed;
        }
    }
    return status;
}

int RunShow(const CliRequest& request)
{
    TIndicatorSettings settings;
    // Only loading is required here, not SettingsProblem, so a profile that breaks a rule can
    // still be shown; arguments[0] is indexed unchecked, so the parser must supply it.
    if (const Result loaded = LoadProfileFile(request.arguments[0], &settings); !loaded.ok)
        return Fail(loaded);
    if (request.json)
        WriteBytes(stdout, SettingsJson(settings));
    else
        Print(SettingsInWords(settings));
    return kCliOk;
}

int RunText(const CliRequest& request)
{
    TIndicatorSettings settings;
    if (!LoadCheckedProfile(request.arguments[0], &settings))
        return kCliFailed;
    // Without --at the current time is used; a given moment is read as ISO text and converted with
    // toUTC, so one written with an offset such as +02:00 becomes the same instant in UTC.
    const QDateTime at = request.at.isEmpty() ? NowUtc() : QDateTime::fromString(request.at, Qt::ISODate);
    const QByteArray bytes = BuildSettingsText(settings, at.toUTC());
    // Without -o the text goes to standard output and no refusal check is needed.
    if (request.outputFile.isEmpty()) {
        WriteBytes(stdout, bytes);
        return kCliOk;
    }
    if (RefusedOutput(request.outputFile))
        return kCliFailed;
    QString error;
    // On failure the reason is explained with the file's path and the byte count that was to be
    // written.
    if (!WriteFileAtomically(request.outputFile, bytes, &error))
        return Fail(Result::Failure(QStringLiteral("Save failed!"),
                                    ExplainWriteFailure(request.outputFile, bytes.size(), error)));
    return kCliOk;
}

int RunWorkbook(const CliRequest& request)
{
    TIndicatorSettings settings;
    if (const Result loaded = LoadProfileFile(request.arguments[0], &settings); !loaded.ok)
        return Fail(loaded);
    // Unlike text, the workbook has no standard-output form, so the -o file is always checked
    // against the program's own files.
    if (RefusedOutput(request.outputFile))
        return kCliFailed;
    const WorkbookResult result =
        WriteSettingsWorkbook(settings, request.outputFile,
                              request.older ? WorkbookVariant::TemperatureOnly : WorkbookVariant::Full);
    return result.ok ? kCliOk : Fail(result);
}

// Config.ini and the database, as the window's start-up has them.
bool ConnectAppDatabase()
{
    // LoadAppConfig must succeed before AppConfig() is read; the connection uses the settings it
    // loaded.
    if (const Result config = LoadAppConfig(); !config.ok) {
        Fail(config);
        return false;
    }
    const TAppConfig& config = AppConfig();
    QString error;
    // Each Config.ini value is trimmed of ASCII blanks, so a stray space around the user or
    // password does not fail the connection.
    if (!ConnectDatabase(TrimAsciiBlanks(config.SQLPassWord), TrimAsciiBlanks(config.SQLUser),
                         TrimAsciiBlanks(config.DBName), TrimAsciiBlanks(config.DBSource), &error)) {
        PrintError(Tr(QT_TRANSLATE_NOOP("Cli", "The database cannot be connected.")), error);
        return false;
    }
    return true;
}

// Config.ini, the database and the operator, as the window's start-up and login have them.
bool SignIn(const CliRequest& request)
{
    // The order is connection, password, sign-in, queue; a database that cannot be reached fails
    // before a password is asked for.
    if (!ConnectAppDatabase())
        return false;
    QString password;
    // With --password-stdin the password is read from standard input instead.
    if (const Result read = ReadPassword(request.operatorId, request.passwordStdin, &password); !read.ok) {
        Fail(read);
        return false;
    }
    if (const Result signedIn = SignInOperator(request.operatorId, password); !signedIn.ok) {
        Fail(signedIn);
        return false;
    }
    // Rows kept on this computer go first, among them those of an upload
    // stopped before it kept its row: its row is completed now.
    static_cast<void>(SendQueuedUploads(ZConnection()));
    return true;
}

UploadTarget TargetOf(const CliRequest& request)
{
    return request.anyFolder ? UploadTarget::AnyFolder : UploadTarget::LoggerDrive;
}

void WarnHistory(const RecordedUpload& done)
{
    // Only Lost and Queued are reported; any other outcome prints nothing. Either way the upload's
    // own result is judged separately.
    if (done.kept.outcome == KeptUpload::Outcome::Lost)
        PrintError(QStringLiteral("The upload history cannot be written: %1").arg(done.kept.reason));
    else if (done.kept.outcome == KeptUpload::Outcome::Queued)
        PrintError(
            Tr(QT_TRANSLATE_NOOP("Cli", "The database did not take this upload's history (%1); it is "
                                        "kept on this computer and written when the database takes it."))
                .arg(done.kept.reason));
}

// The file a profile argument is read from: a folder is read as a logger's drive, its SETTING.txt.
QString ProfileFile(const QString& argument)
{
    // A folder argument, such as a logger's mount point, is read through its SETTING.txt; any
    // other argument is taken as the file itself.
    const QFileInfo info(argument);
    return Native(info.isDir() ? QDir(argument).filePath(QStringLiteral("SETTING.txt")) : argument);
}

// A profile loaded, checked and, under the site setting "only approved
// profiles", approved as it was read (the refusal on standard error and in
// the log); the signed-in operator's. *approval is the approval relied on.
bool LoadApprovedProfile(const CliRequest& request, TIndicatorSettings* settings,
                         std::optional<ProfileApproval>* approval)
{
    const QString file = ProfileFile(request.arguments[0]);
    // The bytes as they were before loading: a file changed meanwhile is not taken for the approved one.
    QString loadedSha256;
    static_cast<void>(ProfileSha256(file, &loadedSha256));
    // The profile is loaded and checked before signing in, so a faulty profile fails without
    // asking for a password or touching the database.
    if (!LoadCheckedProfile(request.arguments[0], settings) || !SignIn(request))
        return false;
    // Approval is asked for only once an operator is signed in, with the hash taken before
    // loading.
    const UploadApproval approved = ApproveUpload(ZConnection(), file, false, loadedSha256);
    if (!approved.ok) {
        Fail(approved);
        return false;
    }
    *approval = approved.approval;
    return true;
}

qint64 ApprovalId(const std::optional<ProfileApproval>& approval)
{
    // 0 stands for "no approval relied on".
    return approval ? approval->id : 0;
}

// The approval as the history names it; null in JSON where there is none.
QJsonValue ApprovalJson(const std::optional<ProfileApproval>& approval)
{
    return approval ? QJsonValue(DescribeApproval(*approval)) : QJsonValue(QJsonValue::Null);
}

int RunUpload(const CliRequest& request)
{
    TIndicatorSettings settings;
    std::optional<ProfileApproval> approval;
    if (!LoadApprovedProfile(request, &settings, &approval))
        return kCliFailed;
    // The second argument is the folder that SETTING.txt is written into.
    const QString directory = request.arguments[1];
    SystemDriveSource drives;
    Status(Tr(QT_TRANSLATE_NOOP("Cli", "Writing SETTING.txt to %1...")).arg(directory));
    // The drive holding the directory goes with the upload, and the profile's path is recorded in
    // its absolute native form.
    const RecordedUpload done =
        UploadAndRecord(ZConnection(), settings, directory, TargetOf(request), DriveAt(drives, directory),
                        Native(request.arguments[0]), ApprovalId(approval));
    // History trouble is reported before the upload's result is checked, so it is seen even when
    // the upload itself failed.
    WarnHistory(done);
    if (!done.outcome.ok)
        return Fail(Result::Failure(QStringLiteral("Upload failed!"), done.outcome.reason));
    Print(QStringLiteral("Upload successed!\n"));
    return kCliOk;
}

QString TimeText(const QDateTime& time)
{
    // The time is formatted as it is held, with no conversion to another time zone.
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Uploads the profile to each logger plugged in while it runs, one line for
// each, until a stop signal; a write in progress finishes first.
class Watch final : public QObject
{
public:
    // m_request is kept by reference, so the request must outlive the object, as RunWatch's does.
    // m_drives is declared before m_session, so it is built first and is ready when the session is
    // given it.
    Watch(const CliRequest& request, const TIndicatorSettings& settings,
          const std::optional<ProfileApproval>& approval)
        : m_request(request), m_settings(settings), m_approval(approval), m_session(m_drives)
    {
        connect(&m_session, &AutoUploadSession::loggerUploaded, this, &Watch::onLoggerUploaded);
        // With no stop descriptor no notifier is made, and nothing here ends the event loop.
        if (StopSignalFd() >= 0) {
            m_stop = new QSocketNotifier(StopSignalFd(), QSocketNotifier::Read, this);
            // exit(0) only ends exec; run then stops the session and prints the totals.
            connect(m_stop, &QSocketNotifier::activated, this, [] { QCoreApplication::exit(0); });
        }
    }

    int run()
    {
        // Every upload in the session gets the same settings, target, profile path, approval id
        // and signed-in operator.
        m_session.start(ZConnection(), {m_settings, TargetOf(m_request), Native(m_request.arguments[0]),
                                        ApprovalId(m_approval), CurrentOperator()});
        if (m_request.json)
            printJson({{QStringLiteral("event"), QStringLiteral("watching")},
                       {QStringLiteral("profile"), Native(m_request.arguments[0])},
                       {QStringLiteral("approval"), ApprovalJson(m_approval)}});
        Status(QStringLiteral("Waiting for loggers. Configured: 0, failed: 0."));
        // A signal before the loop began is not lost: its byte waits in the pipe.
        if (!StopRequested())
            QCoreApplication::exec();
        // The session is stopped after the loop on both paths, also when a stop came before exec.
        m_session.stop();
        if (m_request.json)
            printJson({{QStringLiteral("event"), QStringLiteral("stopped")},
                       {QStringLiteral("configured"), m_session.configured()},
                       {QStringLiteral("failed"), m_session.failed()}});
        else
            Print(QStringLiteral("Automatic upload is off. Configured: %1, failed: %2.\n")
                      .arg(m_session.configured())
                      .arg(m_session.failed()));
        // A single failed logger makes the whole watch exit with kCliFailed, even when others were
        // configured.
        return m_session.failed() == 0 ? kCliOk : kCliFailed;
    }

private:
    // Each finished logger gives one tab-separated line or one JSON event carrying the session's
    // running counts.
    void onLoggerUploaded(const AutoUploadedLogger& logger)
    {
        WarnHistory(logger.done);
        const QString time = TimeText(logger.time);
        if (m_request.json)
            printJson({{QStringLiteral("event"), QStringLiteral("logger")},
                       {QStringLiteral("time"), time},
                       {QStringLiteral("drive"), logger.drive.displayName()},
                       {QStringLiteral("mountPoint"), logger.drive.mountPoint},
                       {QStringLiteral("ok"), logger.done.outcome.ok},
                       {QStringLiteral("result"), logger.result()},
                       {QStringLiteral("sha256"), logger.done.outcome.sha256},
                       {QStringLiteral("approval"), ApprovalJson(m_approval)},
                       {QStringLiteral("configured"), logger.configured},
                       {QStringLiteral("failed"), logger.failed}});
        else
            Print(QStringLiteral("%1\t%2\t%3\t%4\tConfigured: %5, failed: %6.\n")
                      .arg(time, logger.drive.displayName(), logger.drive.mountPoint, logger.result())
                      .arg(logger.configured)
                      .arg(logger.failed));
    }

    // Compact JSON with a newline gives one object per line, so a reader can take the events one
    // line at a time.
    static void printJson(const QJsonObject& object)
    {
        WriteBytes(stdout, QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
    }

    const CliRequest& m_request;
    TIndicatorSettings m_settings;
    std::optional<ProfileApproval> m_approval; // the one every upload relies on
    SystemDriveSource m_drives;
    AutoUploadSession m_session;
    // Created with this as its parent, so it is deleted along with the Watch.
    QSocketNotifier* m_stop = nullptr;
};

int RunWatch(const CliRequest& request)
{
    TIndicatorSettings settings;
    std::optional<ProfileApproval> approval;
    if (!LoadApprovedProfile(request, &settings, &approval))
        return kCliFailed;
    Watch watch(request, settings, approval);
    return watch.run();
}

int RunHistory(const CliRequest& request)
{
    // History needs an operator even to read, both for the CSV export and for the printed list.
    if (!SignIn(request))
        return kCliFailed;
    if (!request.csv.isEmpty()) {
        if (RefusedOutput(request.csv))
            return kCliFailed;
        QString error;
        qint64 rows = 0;
        // The exported row count goes on to the log entry of the export.
        if (!ExportUploadHistoryCsv(ZConnection(), request.csv, &error, &rows))
            return Fail(Result::Failure(QStringLiteral("The upload history could not be exported."), error));
        Print(QStringLiteral("The upload history was exported.\n"));
        // The file stands; a log row the database did not take is said, and fails the command.
        if (const Result logged = LogUploadHistoryExport(request.csv, rows); !logged.ok)
            return Fail(logged);
        return kCliOk;
    }
    // The window's tab shows the latest 50; a date asks for all since then,
    // printed as they are read.
    constexpr int kLatest = 50;
    UploadRange range;
    // An empty or malformed --since gives an invalid date and so an invalid QDateTime; a valid one
    // starts at midnight of that day.
    range.since = QDateTime(QDate::fromString(request.since, Qt::ISODate), QTime(0, 0));
    // Limit 0 means every row since the date; with no valid date the latest 50 are read. For
    // example, an empty --since gives 50.
    range.limit = range.since.isValid() ? 0 : kLatest;
    QString error;
    const bool read = ReadUploads(
        ZConnection(), range,
        [](const UploadRecord& r, const QString&) {
            // The name is added after the id only when one is recorded; otherwise the id stands
            // alone.
            const QString who = r.userName.isEmpty() ? r.userId : r.userId + QLatin1Char(' ') + r.userName;
            Print(QStringList{TimeText(r.time), who, r.targetPath, r.driveLabel, r.profilePath, r.outcome,
                              r.sha256, r.approval}
                      .join(QLatin1Char('\t')) +
                  QLatin1Char('\n'));
            return true;
        },
        &error);
    if (!read)
        return Fail(Result::Failure(QStringLiteral("The upload history cannot be read: %1").arg(error)));
    return kCliOk;
}

// The site's server set up as paramconfig --apply-migrations, --copy-database
// and --grant-desk do it; no operator signs in (the server's role is the
// check), and no desk's database is connected.
int RunServer(const CliRequest& request)
{
    // value(1) gives an empty string when there is no second argument, so a missing argument is
    // passed on as empty.
    const QString argument = request.arguments.value(1);
    switch (request.server) {
    case ServerCommand::CopyDatabase:
        Status(Tr(QT_TRANSLATE_NOOP("Cli", "Copying %1 to the server...")).arg(Native(argument)));
        break;
    case ServerCommand::GrantDesk:
        Status(Tr(QT_TRANSLATE_NOOP("Cli", "Giving the role %1 a desk's rights...")).arg(argument));
        break;
    case ServerCommand::ApplyMigrations:
    case ServerCommand::None:
        Status(Tr(QT_TRANSLATE_NOOP("Cli", "Applying the migrations on the server...")));
        break;
    }
    // serverUser, when given, replaces the role from Config.ini; the result's message is printed
    // on success.
    const Result result = RunServerCommand(request.server, argument, request.serverUser);
    if (!result.ok)
        return Fail(result);
    Print(result.message + QLatin1Char('\n'));
    return kCliOk;
}

// The heads of both chains signed with this desk's key and kept in its
// witness journal (trail/Witness.h).
int RunTrailWitness()
{
    QList<WitnessedHead> heads;
    // WitnessTrail signs and records the heads; each one is then printed with its table, sequence,
    // chain, desk and key fingerprint.
    const Result witnessed = WitnessTrail(ZConnection(), &heads);
    if (!witnessed.ok)
        return Fail(witnessed);
    for (const WitnessedHead& head : std::as_const(heads))
        Print(Tr(QT_TRANSLATE_NOOP("Cli", "%1: head %2 %3 signed by %4 (key %5)\n"))
                  .arg(head.table)
                  .arg(head.seq)
                  .arg(head.chain, head.desk, KeyFingerprint(head.publicKey)));
    Print(Tr(QT_TRANSLATE_NOOP("Cli", "Kept in %1\n")).arg(WitnessJournalPath()));
    return kCliOk;
}

// The heads the witness journals hold the trail to: this desk's own (its
// own signatures only) and the others given; a line altered is a finding.
bool WitnessedHeads(const CliRequest& request, QStringList* heads, QStringList* problems, QString* error)
{
    QStringList journals = request.witnesses;
    // This desk's journal is read only if it exists, and it goes first, ahead of the journals
    // given with --witness.
    const bool own = QFileInfo::exists(WitnessJournalPath());
    if (own)
        journals.prepend(WitnessJournalPath());
    QByteArray ownKey;
    // This desk's key is needed only to check the signatures in its own journal; failing to read
    // it ends the whole check.
    if (own && !DeskPublicKey(&ownKey, error))
        return false;
    for (const QString& path : std::as_const(journals)) {
        WitnessJournal journal;
        if (!ReadWitnessJournal(path, &journal, error))
            return false;
        *problems << journal.problems;
        // Only the own journal, matched by its path, gets this desk's key; the other journals get
        // an empty key.
        const bool isOwn = own && path == WitnessJournalPath();
        *heads << WitnessedHeadsFor(ZConnection(), journal, isOwn ? ownKey : QByteArray());
    }
    // And the latest head each desk signed, as the database keeps them.
    WitnessJournal recorded;
    QList<WitnessDesk> desks;
    // The desks' recorded heads and their registered keys are both needed; either read failing
    // ends the check.
    if (!ReadRecordedHeads(ZConnection(), &recorded, error) ||
        !ReadWitnessDesks(ZConnection(), &desks, error))
        return false;
    *problems << recorded.problems;
    *heads << KnownHeadsOf(recorded.heads, desks);
    return true;
}

// The desks whose keys an administrator registered.
int RunTrailDesks()
{
    QList<WitnessDesk> desks;
    QString error;
    if (!ReadWitnessDesks(ZConnection(), &desks, &error))
        return Fail(Result::Failure(Tr(QT_TRANSLATE_NOOP("Cli", "The desks cannot be read.")), error));
    QByteArray own;
    // This desk's key only marks its line; when the key cannot be read, the list is still printed.
    static_cast<void>(DeskPublicKey(&own, &error));
    for (const WitnessDesk& desk : std::as_const(desks))
        Print(Tr(QT_TRANSLATE_NOOP("Cli", "%1  key %2  registered %3 by %4%5\n"))
                  .arg(desk.desk, desk.fingerprint, desk.registeredUtc, desk.registeredBy,
                       desk.publicKey == own ? Tr(QT_TRANSLATE_NOOP("Cli", "  (this desk)")) : QString()));
    if (desks.isEmpty())
        Print(Tr(QT_TRANSLATE_NOOP("Cli", "No desk is registered.\n")));
    return kCliOk;
}

int RunTrailRegister(const CliRequest& request)
{
    if (!SignIn(request))
        return kCliFailed;
    WitnessDesk desk;
    bool added = false;
    // added is false when this desk's key was already registered, which still counts as success.
    const Result registered = RegisterThisDesk(ZConnection(), &desk, &added);
    if (!registered.ok)
        return Fail(registered);
    Print((added ? Tr(QT_TRANSLATE_NOOP("Cli", "Registered %1 (key %2).\n"))
                 : Tr(QT_TRANSLATE_NOOP("Cli", "%1 (key %2) was registered before.\n")))
              .arg(desk.desk, desk.fingerprint));
    return kCliOk;
}

// Both chains checked from their anchors; the heads are printed either way,
// so that a later run can be given them (--head).
int RunTrail(const CliRequest& request)
{
    // Every trail subcommand needs the database, so it is connected before the first argument
    // picks one.
    if (!ConnectAppDatabase())
        return kCliFailed;
    // The first argument picks the subcommand; anything else, including none, verifies the chains.
    if (request.arguments.value(0) == QLatin1String("witness"))
        return RunTrailWitness();
    if (request.arguments.value(0) == QLatin1String("desks"))
        return RunTrailDesks();
    if (request.arguments.value(0) == QLatin1String("register"))
        return RunTrailRegister(request);
    // The heads given with --head come first; those from the witness journals and the database are
    // appended after them.
    QStringList heads = request.heads;
    QStringList problems;
    QString error;
    if (!WitnessedHeads(request, &heads, &problems, &error))
        return Fail(
            Result::Failure(Tr(QT_TRANSLATE_NOOP("Cli", "The witness journals cannot be read.")), error));
    TrailVerification verified = VerifyTrail(ZConnection(), heads);
    // Journal problems are added to the verification as findings, so they count against it like
    // chain faults.
    AddTrailFindings(&verified, problems);
    // Without any chain there is nothing to print, so only the failure is reported.
    if (verified.chains.isEmpty())
        return Fail(verified);
    for (const ChainCheck& check : verified.chains) {
        // A chain with no head prints "-" in its place.
        const QString head = check.head.chain.isEmpty() ? QStringLiteral("-") : check.head.chain;
        if (check.finding != ChainCheck::Finding::None) {
            // Where it stopped, and how far it got.
            const QString before =
                check.checked == 1
                    ? Tr(QT_TRANSLATE_NOOP("Cli", "1 row before it checked"))
                    : Tr(QT_TRANSLATE_NOOP("Cli", "%1 rows before it checked")).arg(check.checked);
            Print(Tr(QT_TRANSLATE_NOOP("Cli", "%1: row %2 failed; %3; head %4 %5\n"))
                      .arg(check.table)
                      .arg(check.row)
                      .arg(before)
                      .arg(check.head.seq)
                      .arg(head));
            continue;
        }
        Print((check.checked == 1 ? Tr(QT_TRANSLATE_NOOP("Cli", "%1: %2 row checked; head %3 %4\n"))
                                  : Tr(QT_TRANSLATE_NOOP("Cli", "%1: %2 rows checked; head %3 %4\n")))
                  .arg(check.table)
                  .arg(check.checked)
                  .arg(check.head.seq)
                  .arg(head));
    }
    // Every chain's line is printed before the overall result decides the exit status.
    if (!verified.ok)
        return Fail(verified);
    Print(verified.message + QLatin1Char('\n'));
    return kCliOk;
}

} // namespace

int RunCliRequest(const CliRequest& request)
{
    // Each command goes to its own function; None ends with kCliUsage, as a wrong command line
    // would.
    switch (request.command) {
    case CliCommand::Check:
        return RunCheck(request);
    case CliCommand::Show:
        return RunShow(request);
    case CliCommand::Text:
        return RunText(request);
    case CliCommand::Workbook:
        return RunWorkbook(request);
    case CliCommand::Upload:
        return RunUpload(request);
    case CliCommand::Watch:
        return RunWatch(request);
    case CliCommand::History:
        return RunHistory(request);
    case CliCommand::Server:
        return RunServer(request);
    case CliCommand::Trail:
        return RunTrail(request);
    case CliCommand::None:
        break;
    }
    return kCliUsage;
}

} // namespace paramconfig
