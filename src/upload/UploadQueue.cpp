#include "UploadQueue.h"

#include "base/AppDir.h"
#include "base/AtomicFile.h"
#include "upload/Upload.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace {

constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

// One line of the queue as read: the row, where it is one.
struct TQueueLine
{
    QByteArray text; // without its line end
    std::optional<UploadRecord> record;
};

QByteArray LineOf(const UploadRecord& r)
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
bool ReadQueue(QList<TQueueLine>* lines, QString* error)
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
        lines->append(TQueueLine{line, RecordOf(line)});
    }
    return true;
}

bool WriteQueue(const QList<TQueueLine>& lines, QString* error)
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
    for (const TQueueLine& line : lines)
        bytes += line.text + '\n';
    // Operator names and paths: for this computer's user only.
    return WriteFileAtomically(UploadQueuePath(), bytes, error,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Appends a row to the queue; false with the reason when it cannot be written.
bool Enqueue(const UploadRecord& record, QString* error)
{
    QList<TQueueLine> lines;
    if (!ReadQueue(&lines, error))
        return false;
    lines.append(TQueueLine{LineOf(record), record});
    return WriteQueue(lines, error);
}

} // namespace

QString UploadQueuePath()
{
    return AppFilePath(QStringLiteral("UploadQueue.jsonl"));
}

namespace {

// SendQueuedUploads; *waiting tells whether rows the database has not taken stay queued.
TResult Send(const QSqlDatabase& db, int* sent, bool* waiting)
{
    *sent = 0;
    *waiting = false;
    QList<TQueueLine> lines;
    QString error;
    if (!ReadQueue(&lines, &error))
        return TResult::Failure(
            QCoreApplication::translate("UploadQueue", "The queued upload history cannot be read."), error);
    QList<TQueueLine> left;
    QString refused;
    for (const TQueueLine& line : std::as_const(lines)) {
        // Once one is refused the rest wait too, so the history keeps their order.
        if (!line.record || *waiting || !RecordUpload(db, *line.record, &refused)) {
            *waiting = *waiting || line.record.has_value();
            left.append(line);
            continue;
        }
        ++*sent;
    }
    if (*sent > 0 && !WriteQueue(left, &error))
        return TResult::Failure(
            QCoreApplication::translate("UploadQueue",
                                        "The queued upload history was sent, but the queue cannot be "
                                        "rewritten."),
            error);
    if (*waiting)
        return TResult::Failure(QCoreApplication::translate(
                                    "UploadQueue", "The database does not take the queued upload history."),
                                refused);
    return TResult::Success();
}

} // namespace

TResult SendQueuedUploads(const QSqlDatabase& db, int* sent)
{
    int taken = 0;
    bool waiting = false;
    const TResult result = Send(db, &taken, &waiting);
    if (sent)
        *sent = taken;
    return result;
}

TKeptUpload KeepUpload(const QSqlDatabase& db, const UploadRecord& record)
{
    UploadRecord row = record;
    if (row.rowKey.isEmpty())
        row.rowKey = NewUploadRowKey();
    TKeptUpload kept;
    // Rows still waiting go first: the new one then waits behind them.
    int sent = 0;
    bool waiting = false;
    const TResult earlier = Send(db, &sent, &waiting);
    if (!waiting && RecordUpload(db, row, &kept.reason)) {
        kept.outcome = TKeptUpload::Outcome::Recorded;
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
    kept.outcome = TKeptUpload::Outcome::Queued;
    return kept;
}

QList<UploadRecord> QueuedUploads(QString* error)
{
    QList<TQueueLine> lines;
    QString reason;
    if (!ReadQueue(&lines, &reason)) {
        if (error)
            *error = reason;
        return {};
    }
    QList<UploadRecord> records;
    for (const TQueueLine& line : std::as_const(lines)) {
        if (line.record)
            records.append(*line.record);
    }
    return records;
}

RecordedUpload UploadAndRecord(const QSqlDatabase& db, const TIndicatorSettings& settings,
                               const QString& directory, UploadTarget target, const DriveInfo& drive,
                               const QString& profile, qint64 approvalId, const TCurrentOperator& by)
{
    RecordedUpload done;
    done.outcome = UploadSettingsText(settings, directory, target);
    done.kept = KeepUpload(db, UploadRecordOf(done.outcome, drive, profile, approvalId, by));
    return done;
}
