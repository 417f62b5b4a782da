#include "UploadHistory.h"

#include "accounts/Operator.h"
#include "accounts/ProfileApproval.h"
#include "base/Clock.h"
#include "settings/IndicatorSettings.h"
#include "store/DataModule.h"
#include "store/SqlDialect.h"
#include "store/SqliteRows.h"
#include "store/Statement.h"
#include "store/TrailChain.h"
#include "store/TrailWitnessHook.h"
#include "upload/RemovableDrives.h"
#include "upload/Upload.h"

#include <QCoreApplication>
#include <QHash>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>

namespace paramconfig {

namespace {

constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool Fail(QString* error, const QSqlDatabase& db, const QSqlQuery& query)
{
    return Fail(error, DescribeStatementFailure(db, query.lastError()));
}

// Whether a stored time has the shape "yyyy-MM-dd HH:mm:ss" (digits and the
// separators where they belong), checked on its UTF-8 without reading it as
// a time.
bool HasTimeShape(QByteArrayView text)
{
    constexpr char kShape[] = "0000-00-00 00:00:00";
    if (text.size() != qsizetype(sizeof(kShape) - 1))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (kShape[i] == '0' ? !(c >= '0' && c <= '9') : c != kShape[i])
            return false;
    }
    return true;
}

// One CSV field appended as UTF-8: the rule CsvField states. Every byte the
// rule looks at is ASCII, which UTF-8 never uses inside another character,
// so the bytes can be looked at without decoding them.
void AppendCsvField(QByteArray& out, QByteArrayView value)
{
    // What a spreadsheet would take for a formula: the four formula signs, and
    // a tab or carriage return, which it drops before reading the rest.
    bool formula = false;
    if (!value.isEmpty()) {
        switch (value.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            formula = true;
            break;
        default:
            break;
        }
    }
    bool quoted = false;
    for (const char c : value) {
        if (c == '"' || c == ',' || c == '\n' || c == '\r') {
            quoted = true;
            break;
        }
    }
    if (quoted)
        out += '"';
    if (formula)
        out += '\'';
    if (!quoted) {
        out += value;
        return;
    }
    // Each quote doubled: the text up to and with it, then the quote again.
    for (qsizetype quote = value.indexOf('"'); quote >= 0; quote = value.indexOf('"')) {
        out += value.first(quote + 1);
        out += '"';
        value = value.sliced(quote + 1);
    }
    out += value;
    out += '"';
}

// Where a row's columns are, found once for a whole read.
struct UploadColumns
{
    explicit UploadColumns(const QSqlRecord& row)
        : time(row.indexOf(QLatin1String("UploadTime"))), userId(row.indexOf(QLatin1String("UserId"))),
          userName(row.indexOf(QLatin1String("UserName"))), target(row.indexOf(QLatin1String("TargetPath"))),
          label(row.indexOf(QLatin1String("DriveLabel"))), fsId(row.indexOf(QLatin1String("FsId"))),
          profile(row.indexOf(QLatin1String("ProfilePath"))), ok(row.indexOf(QLatin1String("Ok"))),
          outcome(row.indexOf(QLatin1String("Outcome"))), sha256(row.indexOf(QLatin1String("Sha256"))),
          // A database from before keys has no such column, nor one from before approvals an ApprovalId.
          rowKey(row.indexOf(QLatin1String("RowKey"))), approvalId(row.indexOf(QLatin1String("ApprovalId")))
    {
    }
    int time, userId, userName, target, label, fsId, profile, ok, outcome, sha256, rowKey, approvalId;
};

UploadRecord RecordFrom(const QSqlQuery& query, const UploadColumns& at, bool parseTime)
{
    const auto text = [&](int column) { return column < 0 ? QString() : query.value(column).toString(); };
    UploadRecord r;
    if (parseTime)
        r.time = QDateTime::fromString(text(at.time), QLatin1String(kTimeFormat));
    r.userId = text(at.userId);
    r.userName = text(at.userName);
    r.targetPath = text(at.target);
    r.driveLabel = text(at.label);
    r.fsId = text(at.fsId);
    r.profilePath = text(at.profile);
    r.ok = query.value(at.ok).toInt() == 1;
    r.outcome = text(at.outcome);
    r.sha256 = text(at.sha256);
    r.rowKey = text(at.rowKey);
    if (at.approvalId >= 0)
        r.approvalId = query.value(at.approvalId).toLongLong();
    return r;
}

// How the approvals rows rely on read, all read before the rows are: a
// server connection reading rows one at a time takes no other statement
// meanwhile, and a site has few approvals. A row whose approval cannot be
// found keeps its number.
class ApprovalTexts
{
public:
    explicit ApprovalTexts(const QSqlDatabase& db)
    {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // A database without approvals (not brought up to date) names none.
        if (!query.exec(
                QStringLiteral("select Id, SignerId, SignerName, SignedAt, Meaning from ProfileApprovals")))
            return;
        while (query.next()) {
            ProfileApproval approval;
            approval.id = query.value(0).toLongLong();
            approval.signerId = query.value(1).toString();
            approval.signerName = query.value(2).toString();
            approval.signedAt = query.value(3).toString();
            approval.meaning = query.value(4).toString();
            m_described.insert(approval.id, DescribeApproval(approval));
        }
    }

    QString of(qint64 id) const
    {
        if (id == 0)
            return QString();
        return m_described.value(id, QStringLiteral("#%1").arg(id));
    }

private:
    QHash<qint64, QString> m_described;
};

bool ReadUploadRows(const QSqlDatabase& db, const UploadRange& range, bool parseTimes,
                    const std::function<bool(const UploadRecord&, const QString&)>& each, QString* error)
{
    if (!ReopenIfLost(db, error))
        return false;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QString sql = QStringLiteral("select * from UploadHistory");
    QVariantList values;
    // The stored text sorts as time does, so the date is compared as text in
    // the index of times, and the rows it finds are then read by Id. Asked
    // for in one condition, SQLite's planner reads the whole table backwards
    // by Id rather than sort the few rows of a recent date.
    if (range.since.isValid()) {
        sql += QStringLiteral(" where Id in (select Id from UploadHistory where UploadTime >= ?)");
        values << range.since.toString(QLatin1String(kTimeFormat));
    }
    sql += range.oldestFirst ? QStringLiteral(" order by Id") : QStringLiteral(" order by Id desc");
    // Without a limit, none: the server refuses a negative one.
    if (range.limit > 0) {
        sql += QStringLiteral(" limit ?");
        values << range.limit;
    }
    if (!query.prepare(sql)) {
        Fail(error, db, query);
        return false;
    }
    for (const QVariant& value : std::as_const(values))
        query.addBindValue(value);
    const ApprovalTexts approvals(db);
    if (!query.exec()) {
        Fail(error, db, query);
        return false;
    }
    const UploadColumns at(query.record());
    while (query.next()) {
        UploadRecord r = RecordFrom(query, at, parseTimes);
        r.approval = approvals.of(r.approvalId);
        if (!each(r, query.value(at.time).toString()))
            break;
    }
    if (query.lastError().isValid()) {
        Fail(error, db, query);
        return false;
    }
    return true;
}

} // namespace

QString NewUploadRowKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

UploadRecord UploadRecordOf(const UploadOutcome& outcome, const DriveInfo& drive, const QString& profile,
                            qint64 approvalId, const SignedInOperator& by)
{
    UploadRecord r;
    r.rowKey = NewUploadRowKey();
    r.time = NowLocal();
    r.userId = by.UserId;
    r.userName = by.UserName;
    r.targetPath = outcome.target;
    r.driveLabel = drive.label;
    r.fsId = drive.fsId;
    r.profilePath = profile;
    r.ok = outcome.ok;
    r.outcome = outcome.ok ? kUploadConfigured : outcome.reason;
    r.sha256 = outcome.sha256;
    r.approvalId = approvalId;
    return r;
}

QString UploadedProfile(const QString& loadedPath, const TIndicatorSettings& loaded,
                        const TIndicatorSettings& uploaded)
{
    if (loadedPath.isEmpty() || uploaded == loaded)
        return loadedPath;
    return loadedPath + QStringLiteral(" (changed)");
}

bool RecordUpload(const QSqlDatabase& db, const UploadRecord& r, QString* error)
{
    const TrailWriteScope witnessed(db);
    if (!ReopenIfLost(db, error))
        return false;
    // Never a null text: the columns hold empty texts where nothing is known.
    const auto text = [](const QString& value) { return value.isNull() ? QStringLiteral("") : value; };
    TrailValues values{{QStringLiteral("UploadTime"), r.time.toString(QLatin1String(kTimeFormat))}};
    values << TrailTimeValues(r.time);
    values << QPair<QString, QVariant>{QStringLiteral("UserId"), text(r.userId)}
           << QPair<QString, QVariant>{QStringLiteral("UserName"), text(r.userName)}
           << QPair<QString, QVariant>{QStringLiteral("TargetPath"), text(r.targetPath)}
           << QPair<QString, QVariant>{QStringLiteral("DriveLabel"), text(r.driveLabel)}
           << QPair<QString, QVariant>{QStringLiteral("FsId"), text(r.fsId)}
           << QPair<QString, QVariant>{QStringLiteral("ProfilePath"), text(r.profilePath)}
           << QPair<QString, QVariant>{QStringLiteral("Ok"), r.ok ? 1 : 0}
           << QPair<QString, QVariant>{QStringLiteral("Outcome"), text(r.outcome)}
           << QPair<QString, QVariant>{QStringLiteral("Sha256"), text(r.sha256)};
    // The approval the upload relied on; none is left out (NULL), so such a
    // row is also stored in a database that has no ApprovalId yet.
    if (r.approvalId != 0)
        values << QPair<QString, QVariant>{QStringLiteral("ApprovalId"), qlonglong(r.approvalId)};
    if (!r.rowKey.isEmpty())
        values << QPair<QString, QVariant>{QStringLiteral("RowKey"), r.rowKey};
    if (!BeginTrailWrite(db, error))
        return false;
    QSqlDatabase connection = db;
    // A row sent again (its first send stored, but not known to be) is passed
    // over; looked at under the write lock, so no other desk adds it meanwhile.
    QSqlQuery known(db);
    const bool looked = known.prepare(QStringLiteral("select 1 from UploadHistory where RowKey = ?"));
    known.addBindValue(r.rowKey.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(r.rowKey));
    if (!looked || !known.exec()) {
        Fail(error, db, known);
        connection.rollback();
        return false;
    }
    const bool stored = known.next();
    known.finish();
    if (stored ? connection.commit()
               : AppendTrailRow(db, TrailTables::Uploads, values, error) && connection.commit())
        return true;
    if (error && error->isEmpty())
        *error = connection.lastError().text();
    connection.rollback();
    return false;
}

QList<UploadRecord> RecentUploads(const QSqlDatabase& db, int limit, QString* error)
{
    QList<UploadRecord> records;
    const bool read = ReadUploads(
        db, UploadRange{limit, QDateTime(), false},
        [&records](const UploadRecord& r, const QString&) {
            records.append(r);
            return true;
        },
        error);
    return read ? records : QList<UploadRecord>();
}

bool ReadUploads(const QSqlDatabase& db, const UploadRange& range,
                 const std::function<bool(const UploadRecord&, const QString&)>& each, QString* error)
{
    return ReadUploadRows(db, range, true, each, error);
}

QString CsvField(const QString& value)
{
    QByteArray field;
    AppendCsvField(field, value.toUtf8());
    return QString::fromUtf8(field);
}

Result LogUploadHistoryExport(const QString& path, qint64 rows)
{
    return WriteOperationLog(kHistoryExportedTitle, QStringLiteral("CSV"),
                             QStringLiteral("%1; %2").arg(path, rows == 1
                                                                    ? QStringLiteral("1 row")
                                                                    : QStringLiteral("%1 rows").arg(rows)));
}

namespace {

// The lines of the export: a row's fields in the header's order, each by the
// field rule, collected a part at a time and written as each part fills.
class CsvLines
{
public:
    explicit CsvLines(QIODevice& file) : m_file(file)
    {
        m_part = QByteArrayLiteral("\xEF\xBB\xBF"
                                   "Time,Operator ID,Operator name,Target,Drive label,Filesystem ID,Profile,"
                                   "Result,SHA-256,Approval\r\n");
        m_part.reserve(kPart + 4096);
    }

    // The stored time first: one not in the stored shape is left empty.
    void beginRow(QByteArrayView storedTime)
    {
        AppendCsvField(m_part, HasTimeShape(storedTime) ? storedTime : QByteArrayView());
    }
    void field(QByteArrayView utf8)
    {
        m_part += ',';
        AppendCsvField(m_part, utf8);
    }
    // Ends the row; false once a write failed.
    bool endRow()
    {
        m_part += "\r\n";
        ++m_rows;
        return m_part.size() < kPart || flush();
    }
    bool flush()
    {
        m_failed = m_failed || m_file.write(m_part) != m_part.size();
        m_part.clear();
        return !m_failed;
    }
    qint64 rows() const { return m_rows; }

private:
    static constexpr qsizetype kPart = 256 * 1024;
    QIODevice& m_file;
    QByteArray m_part;
    qint64 m_rows = 0;
    bool m_failed = false;
};

// The rows straight from SQLite, each value as the bytes the file holds:
// Qt's driver would make a QVariant and a QString of every column of every
// row, which for a long history takes many times as long as the writing.
bool ExportSqliteRows(const QSqlDatabase& db, sqlite3* connection, CsvLines& lines, QString* error)
{
    const ApprovalTexts approvals(db);
    SqliteRows rows(connection);
    if (!rows.open(QStringLiteral("select * from UploadHistory order by Id"), {}, error))
        return false;
    const int time = rows.column(QStringLiteral("UploadTime"));
    const int fields[] = {
        rows.column(QStringLiteral("UserId")),     rows.column(QStringLiteral("UserName")),
        rows.column(QStringLiteral("TargetPath")), rows.column(QStringLiteral("DriveLabel")),
        rows.column(QStringLiteral("FsId")),       rows.column(QStringLiteral("ProfilePath")),
        rows.column(QStringLiteral("Outcome")),    rows.column(QStringLiteral("Sha256"))};
    // A database from before approvals has no such column.
    const int approvalId = rows.column(QStringLiteral("ApprovalId"));
    QByteArray scratch;
    QHash<qint64, QByteArray> approvalTexts;
    while (rows.next()) {
        lines.beginRow(time < 0 ? QByteArrayView() : rows.utf8(time, &scratch));
        for (const int column : fields)
            lines.field(column < 0 ? QByteArrayView() : rows.utf8(column, &scratch));
        const qint64 approval = approvalId < 0 ? 0 : rows.toLongLong(approvalId);
        if (approval == 0) {
            lines.field(QByteArrayView());
        } else {
            auto text = approvalTexts.find(approval);
            if (text == approvalTexts.end())
                text = approvalTexts.insert(approval, approvals.of(approval).toUtf8());
            lines.field(*text);
        }
        if (!lines.endRow())
            return true; // the write's failure is the file's to say
    }
    if (rows.failed())
        return Fail(error, rows.error());
    return true;
}

} // namespace

bool ExportUploadHistoryCsv(const QSqlDatabase& db, const QString& path, QString* error, qint64* rows)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(error, file.errorString());
    // Written as the rows are read, a part at a time: the file's size, not the
    // history's, never sits in memory. Times are written as stored, with no
    // conversion to and from local time for each row. Oldest first, as a log reads.
    CsvLines lines(file);
    QString readError;
    bool read = false;
    if (sqlite3* connection = SqliteConnection(db)) {
        read = ExportSqliteRows(db, connection, lines, &readError);
    } else {
        read = ReadUploadRows(
            db, UploadRange{0, QDateTime(), true}, false,
            [&lines](const UploadRecord& r, const QString& storedTime) {
                lines.beginRow(storedTime.toUtf8());
                for (const QString* value : {&r.userId, &r.userName, &r.targetPath, &r.driveLabel, &r.fsId,
                                             &r.profilePath, &r.outcome, &r.sha256, &r.approval})
                    lines.field(value->toUtf8());
                return lines.endRow();
            },
            &readError);
    }
    if (!read)
        return Fail(error, readError);
    if (!lines.flush() || !file.commit())
        return Fail(error, file.errorString());
    if (rows)
        *rows = lines.rows();
    return true;
}

} // namespace paramconfig
