#include "UploadQueue.h"

#include "base/AppDir.h"
#include "base/AtomicFile.h"
#include "base/FaultPoint.h"
#include "store/DataModule.h"
#include "upload/Upload.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLockFile>
#include <QSet>

#include <optional>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace paramconfig {

namespace {

constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

// One line of the queue as read: the row, where it is one, and whether it
// is the note of an upload about to be made by the process pid.
struct QueueLine
{
    QByteArray text; // without its line end
    std::optional<UploadRecord> record;
    bool intent = false;
    qint64 pid = 0;
};

QByteArray LineOf(const UploadRecord& r, qint64 intentOf = 0)
{
    QJsonObject row{
        {QStringLiteral("key"), r.rowKey},
        {QStringLiteral("time"), r.time.toString(QLatin1String(kTimeFormat))},
        {QStringLiteral("userId"), r.userId},
        {QStringLiteral("userName"), r.userName},
        {QStringLiteral("target"), r.targetPath},
        {QStringLiteral("driveLabel"), r.driveLabel},
        {QStringLiteral("fsId"), r.fsId},
        {QStringLiteral("profile"), r.profilePath},
        {QStringLiteral("ok"), r.ok},
        {QStringLiteral("outcome"), r.outcome},
        {QStringLiteral("sha256"), r.sha256},
    };
    // Only a row that relied on an approval names it; a line without reads as none.
    if (r.approvalId != 0)
        row.insert(QStringLiteral("approval"), double(r.approvalId));
    if (intentOf != 0) {
        row.insert(QStringLiteral("intent"), true);
        row.insert(QStringLiteral("pid"), double(intentOf));
    }
    return QJsonDocument(row).toJson(QJsonDocument::Compact);
}

// The row a line holds; nullopt for one that is no row of ours (no key, no
// valid time, a value of the wrong kind), which is then never sent.
std::optional<UploadRecord> RecordOf(const QByteArray& line)
{
    QJsonParseError parsed{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &parsed);
    if (parsed.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject row = document.object();
    const char* const texts[] = {"key",        "time", "userId",  "userName", "target",
                                 "driveLabel", "fsId", "profile", "outcome",  "sha256"};
    for (const char* name : texts) {
        if (!row.value(QLatin1String(name)).isString())
            return std::nullopt;
    }
    if (!row.value(QLatin1String("ok")).isBool())
        return std::nullopt;
    const QJsonValue approval = row.value(QLatin1String("approval"));
    if (!approval.isUndefined() && (!approval.isDouble() || approval.toDouble() < 1 ||
                                    approval.toDouble() != double(qint64(approval.toDouble()))))
        return std::nullopt;
    const auto text = [&row](const char* name) { return row.value(QLatin1String(name)).toString(); };
    UploadRecord r;
    r.rowKey = text("key");
    r.time = QDateTime::fromString(text("time"), QLatin1String(kTimeFormat));
    r.userId = text("userId");
    r.userName = text("userName");
    r.targetPath = text("target");
    r.driveLabel = text("driveLabel");
    r.fsId = text("fsId");
    r.profilePath = text("profile");
    r.ok = row.value(QLatin1String("ok")).toBool();
    r.outcome = text("outcome");
    r.sha256 = text("sha256");
    r.approvalId = approval.isUndefined() ? 0 : qint64(approval.toDouble());
    if (r.rowKey.isEmpty() || !r.time.isValid())
        return std::nullopt;
    return r;
}

// Every line of the queue; none for a queue that is not there.
bool ReadQueue(QList<QueueLine>* lines, QString* error)
{
    lines->clear();
    QFile file(UploadQueuePath());
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        QueueLine read{line, RecordOf(line)};
        if (read.record) {
            const QJsonObject row = QJsonDocument::fromJson(line).object();
            read.intent = row.value(QLatin1String("intent")).toBool();
            read.pid = qint64(row.value(QLatin1String("pid")).toDouble());
        }
        lines->append(read);
    }
    return true;
}

bool WriteQueue(const QList<QueueLine>& lines, QString* error)
{
    // Nothing waits: no file. One that cannot be removed only sends again
    // what the database then passes over.
    if (lines.isEmpty()) {
        QFile file(UploadQueuePath());
        if (file.remove() || !file.exists())
            return true;
        *error = file.errorString();
        return false;
    }
    QByteArray bytes;
    for (const QueueLine& line : lines)
        bytes += line.text + '\n';
    // Operator names and paths: for this computer's user only.
    return WriteFileAtomically(UploadQueuePath(), bytes, error,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The queue is read and rewritten whole: one process at a time (the window
// and a command line may share the application directory).
class QueueLock
{
public:
    QueueLock() : m_lock(UploadQueuePath() + QStringLiteral(".lock")) { m_locked = m_lock.tryLock(10000); }
    Q_DISABLE_COPY_MOVE(QueueLock)

    bool held(QString* error) const
    {
        if (!m_locked && error)
            *error = QCoreApplication::translate("UploadQueue",
                                                 "another program kept the queued upload history locked");
        return m_locked;
    }

private:
    QLockFile m_lock;
    bool m_locked = false;
};

// Appends a row (intentOf: as the note of an upload the process is about to
// make) to the queue; false with the reason when it cannot be written.
bool Enqueue(const UploadRecord& record, QString* error, qint64 intentOf = 0)
{
    const QueueLock lock;
    QList<QueueLine> lines;
    if (!lock.held(error) || !ReadQueue(&lines, error))
        return false;
    lines.append(QueueLine{LineOf(record, intentOf), record, intentOf != 0, intentOf});
    return WriteQueue(lines, error);
}

// Whether a process of this computer is still running.
bool Running(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// What an upload whose process stopped before its row was kept came to, as
// far as the device tells now: the configuration is there byte for byte, or
// it is not, or the device cannot be read (taken out).
UploadRecord Completed(UploadRecord r)
{
    // A settings text is a few hundred bytes: more is never the one written.
    constexpr qint64 kMostSettingsBytes = 64 * 1024;
    const QFileInfo info(r.targetPath);
    const QFileInfo folder(info.absolutePath());
    QFile file(r.targetPath);
    // A link in its place is not followed: it is not the file written.
    if (!info.isSymLink() && info.isFile() && file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.read(kMostSettingsBytes + 1);
        const bool same =
            bytes.size() <= kMostSettingsBytes &&
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) ==
                r.sha256;
        r.ok = same;
        r.outcome = same ? kUploadConfiguredAfterInterruption : kUploadInterruptedNotThere;
    } else {
        r.ok = false;
        r.outcome = folder.isDir() ? kUploadInterruptedNotThere : kUploadInterrupted;
    }
    return r;
}

} // namespace

QString UploadQueuePath()
{
    return AppFilePath(QStringLiteral("UploadQueue.jsonl"));
}

namespace {

// SendQueuedUploads; *waiting tells whether rows the database has not taken stay queued.
Result Send(const QSqlDatabase& db, int* sent, bool* waiting)
{
    *sent = 0;
    *waiting = false;
    const QueueLock lock;
    QList<QueueLine> lines;
    QString error;
    if (!lock.held(&error) || !ReadQueue(&lines, &error))
        return Result::Failure(
            QCoreApplication::translate("UploadQueue", "The queued upload history cannot be read."), error);
    QSet<QString> finished; // keys whose row itself is queued
    for (const QueueLine& line : std::as_const(lines)) {
        if (line.record && !line.intent)
            finished.insert(line.record->rowKey);
    }
    QList<QueueLine> left;
    QString refused;
    bool changed = false;
    // A shared server records an upload only in the name of the operator
    // signed in on the connection: the rows of another (kept while the server
    // was away, before that one signed out) wait for their operator to sign
    // in here again, and hold back nobody else's.
    const QString signedIn = ServerSessionOperator(db);
    for (const QueueLine& line : std::as_const(lines)) {
        // An upload still being made keeps its note; one whose row is queued
        // needs it no more.
        if (line.intent && (Running(line.pid) || finished.contains(line.record->rowKey))) {
            if (Running(line.pid))
                left.append(line);
            else
                changed = true;
            continue;
        }
        // A note whose process stopped becomes the row of what the device
        // holds; a row already kept under its key is passed over.
        const std::optional<UploadRecord> row =
            line.intent ? std::optional<UploadRecord>(Completed(*line.record)) : line.record;
        if (row && !signedIn.isEmpty() && row->userId != signedIn) {
            left.append(line);
            continue;
        }
        // Once one is refused the rest wait too, so the history keeps their order.
        if (!row || *waiting || !RecordUpload(db, *row, &refused)) {
            *waiting = *waiting || row.has_value();
            left.append(line);
            continue;
        }
        ++*sent;
    }
    if ((*sent > 0 || changed) && !WriteQueue(left, &error))
        return Result::Failure(
            QCoreApplication::translate("UploadQueue",
                                        "The queued upload history was sent, but the queue cannot be "
                                        "rewritten."),
            error);
    if (*waiting)
        return Result::Failure(QCoreApplication::translate(
                                   "UploadQueue", "The database does not take the queued upload history."),
                               refused);
    return Result::Success();
}

} // namespace

Result SendQueuedUploads(const QSqlDatabase& db, int* sent)
{
    int taken = 0;
    bool waiting = false;
    const Result result = Send(db, &taken, &waiting);
    if (sent)
        *sent = taken;
    return result;
}

KeptUpload KeepUpload(const QSqlDatabase& db, const UploadRecord& record)
{
    UploadRecord row = record;
    if (row.rowKey.isEmpty())
        row.rowKey = NewUploadRowKey();
    KeptUpload kept;
    // Rows still waiting go first: the new one then waits behind them.
    int sent = 0;
    bool waiting = false;
    const Result earlier = Send(db, &sent, &waiting);
    if (!waiting && RecordUpload(db, row, &kept.reason)) {
        kept.outcome = KeptUpload::Outcome::Recorded;
        return kept;
    }
    if (waiting)
        kept.reason = earlier.reason;
    QString error;
    if (!Enqueue(row, &error)) {
        kept.reason =
            QCoreApplication::translate(
                "UploadQueue", "the database did not take it (%1), and it cannot be kept on this computer "
                               "(%2)")
                .arg(kept.reason, error);
        return kept;
    }
    kept.outcome = KeptUpload::Outcome::Queued;
    return kept;
}

QList<UploadRecord> QueuedUploads(QString* error)
{
    QList<QueueLine> lines;
    QString reason;
    if (!ReadQueue(&lines, &reason)) {
        if (error)
            *error = reason;
        return {};
    }
    QList<UploadRecord> records;
    for (const QueueLine& line : std::as_const(lines)) {
        if (line.record)
            records.append(*line.record);
    }
    return records;
}

namespace {

// Removes the note of the upload with this key; one left behind is passed
// over when the queue is next sent, as its row is kept under the same key.
void ClearIntent(const QString& key)
{
    const QueueLock lock;
    QList<QueueLine> lines;
    QString error;
    if (!lock.held(&error) || !ReadQueue(&lines, &error))
        return;
    const qsizetype before = lines.size();
    lines.removeIf([&key](const QueueLine& line) { return line.intent && line.record->rowKey == key; });
    if (lines.size() != before)
        WriteQueue(lines, &error);
}

} // namespace

RecordedUpload RecordedWrite(const QSqlDatabase& db, const UploadWrite& write, const DriveInfo& drive,
                             const QString& profile, qint64 approvalId, const SignedInOperator& by)
{
    // Before the device is written, its row is noted on this computer,
    // synced, under the key the row will have: a process stopped at any
    // point after leaves the note, which the next send completes from what
    // the device then holds.
    UploadRecord intent = UploadRecordOf(UploadOutcome(), drive, profile, approvalId, by);
    intent.outcome = kUploadInterrupted;
    bool noted = false;
    const auto note = [&](const QString& path, const QString& sha256, QString* error) {
        intent.targetPath = path;
        intent.sha256 = sha256;
        if (!Enqueue(intent, error, QCoreApplication::applicationPid())) {
            *error = QCoreApplication::translate(
                         "UploadQueue", "The upload could not be noted in its history beforehand, so "
                                        "nothing was written: %1")
                         .arg(*error);
            return false;
        }
        noted = true;
        FaultPoint("upload-noted");
        return true;
    };
    RecordedUpload done;
    done.outcome = write(note);
    FaultPoint("upload-read-back");
    UploadRecord row = UploadRecordOf(done.outcome, drive, profile, approvalId, by);
    if (noted)
        row.rowKey = intent.rowKey;
    done.kept = KeepUpload(db, row);
    FaultPoint("upload-recorded");
    if (noted)
        ClearIntent(intent.rowKey);
    return done;
}

RecordedUpload UploadAndRecord(const QSqlDatabase& db, const TIndicatorSettings& settings,
                               const QString& directory, UploadTarget target, const DriveInfo& drive,
                               const QString& profile, qint64 approvalId, const SignedInOperator& by)
{
    return RecordedWrite(
        db,
        [&](const BeforeUploadWrite& before) {
            return UploadSettingsText(settings, directory, target, drive, before);
        },
        drive, profile, approvalId, by);
}

} // namespace paramconfig
