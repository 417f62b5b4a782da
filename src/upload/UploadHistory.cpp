#include "UploadHistory.h"

#include "accounts/Operator.h"
#include "accounts/ProfileApproval.h"
#include "base/Clock.h"
#include "settings/IndicatorSettings.h"
#include "store/DataModule.h"
#include "store/SqlDialect.h"
#include "store/TrailChain.h"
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

namespace {

constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Why a statement failed; a lost server connection is closed here, so that
// the next statement opens it again.
bool Fail(QString* error, const QSqlDatabase& db, const QSqlQuery& query)
{
    // A connection that is gone fails its statements without a message of its own.
    const QString lost = ForgetLostConnection(db, query.lastError());
    const QString text = lost.isEmpty() ? query.lastError().text() : lost;
    return Fail(error, text.isEmpty()
                           ? QCoreApplication::translate("UploadHistory", "the database is not connected")
                           : text);
}

UploadRecord RecordFrom(const QSqlQuery& query)
{
    const QSqlRecord row = query.record();
    const auto text = [&](const char* column) {
        return query.value(row.indexOf(QLatin1String(column))).toString();
    };
    UploadRecord r;
    r.time = QDateTime::fromString(text("UploadTime"), QLatin1String(kTimeFormat));
    r.userId = text("UserId");
    r.userName = text("UserName");
    r.targetPath = text("TargetPath");
    r.driveLabel = text("DriveLabel");
    r.fsId = text("FsId");
    r.profilePath = text("ProfilePath");
    r.ok = query.value(row.indexOf(QStringLiteral("Ok"))).toInt() == 1;
    r.outcome = text("Outcome");
    r.sha256 = text("Sha256");
    // A database from before keys has no such column.
    if (row.indexOf(QLatin1String("RowKey")) >= 0)
        r.rowKey = text("RowKey");
    // Nor one from before approvals an ApprovalId.
    if (const int approval = row.indexOf(QLatin1String("ApprovalId")); approval >= 0)
        r.approvalId = query.value(approval).toLongLong();
    return r;
}

// Fills in how each row's approval reads; a row whose approval cannot be
// found keeps its number.
void DescribeApprovals(const QSqlDatabase& db, QList<UploadRecord>* records)
{
    QHash<qint64, QString> described;
    for (UploadRecord& r : *records) {
        if (r.approvalId == 0)
            continue;
        if (!described.contains(r.approvalId)) {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            QString text = QStringLiteral("#%1").arg(r.approvalId);
            if (query.prepare(QStringLiteral("select Id, SignerId, SignerName, SignedAt, Meaning from "
                                             "ProfileApprovals where Id = ?"))) {
                query.addBindValue(r.approvalId);
                if (query.exec() && query.next()) {
                    TProfileApproval approval;
                    approval.id = query.value(0).toLongLong();
                    approval.signerId = query.value(1).toString();
                    approval.signerName = query.value(2).toString();
                    approval.signedAt = query.value(3).toString();
                    approval.meaning = query.value(4).toString();
                    text = DescribeApproval(approval);
                }
            }
            described.insert(r.approvalId, text);
        }
        r.approval = described.value(r.approvalId);
    }
}

} // namespace

QString NewUploadRowKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

UploadRecord UploadRecordOf(const UploadOutcome& outcome, const DriveInfo& drive, const QString& profile,
                            qint64 approvalId, const TCurrentOperator& by)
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
    if (!ReopenIfLost(db, error))
        return false;
    // Never a null text: the columns hold empty texts where nothing is known.
    const auto text = [](const QString& value) { return value.isNull() ? QStringLiteral("") : value; };
    TTrailValues values{{QStringLiteral("UploadTime"), r.time.toString(QLatin1String(kTimeFormat))}};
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
    if (!ReopenIfLost(db, error))
        return {};
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Without a limit, none: the server refuses a negative one.
    const QString sql = QStringLiteral("select * from UploadHistory order by Id desc");
    if (!query.prepare(limit > 0 ? sql + QStringLiteral(" limit ?") : sql)) {
        Fail(error, db, query);
        return {};
    }
    if (limit > 0)
        query.addBindValue(limit);
    if (!query.exec()) {
        Fail(error, db, query);
        return {};
    }
    QList<UploadRecord> records;
    while (query.next())
        records.append(RecordFrom(query));
    DescribeApprovals(db, &records);
    return records;
}

QString CsvField(const QString& value)
{
    QString field = value;
    // What a spreadsheet would take for a formula: the four formula signs, and
    // a tab or carriage return, which it drops before reading the rest.
    if (!field.isEmpty() && QStringLiteral("=+-@\t\r").contains(field.front()))
        field.prepend(QLatin1Char('\''));
    if (field.contains(QLatin1Char('"')) || field.contains(QLatin1Char(',')) ||
        field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'))) {
        field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

TResult LogUploadHistoryExport(const QString& path, qint64 rows)
{
    return WriteOperationLog(kHistoryExportedTitle, QStringLiteral("CSV"),
                             QStringLiteral("%1; %2").arg(path, rows == 1
                                                                    ? QStringLiteral("1 row")
                                                                    : QStringLiteral("%1 rows").arg(rows)));
}

bool ExportUploadHistoryCsv(const QSqlDatabase& db, const QString& path, QString* error, qint64* rows)
{
    QString readError;
    const QList<UploadRecord> records = RecentUploads(db, 0, &readError);
    if (!readError.isEmpty())
        return Fail(error, readError);
    QString csv = QStringLiteral("Time,Operator ID,Operator name,Target,Drive label,Filesystem ID,Profile,"
                                 "Result,SHA-256,Approval\r\n");
    // Oldest first, as a log reads.
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        const UploadRecord& r = records[i];
        const QStringList fields = {r.time.toString(QLatin1String(kTimeFormat)),
                                    r.userId,
                                    r.userName,
                                    r.targetPath,
                                    r.driveLabel,
                                    r.fsId,
                                    r.profilePath,
                                    r.outcome,
                                    r.sha256,
                                    r.approval};
        QStringList quoted;
        for (const QString& f : fields)
            quoted << CsvField(f);
        csv += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(error, file.errorString());
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + csv.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return Fail(error, file.errorString());
    if (rows)
        *rows = records.size();
    return true;
}
