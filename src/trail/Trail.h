#pragma once

// The trail an inspector reads: the operation log (LogOper) and the upload
// history (UploadHistory) as one list, newest first, filtered in the database
// and read page by page, so that a trail of a million rows opens as fast as
// one of ten.

#include "base/Result.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace paramconfig {

// What a row of the trail records, told by its table and, for a log row, its
// OperTitle (TrailKindOfTitle).
enum class TrailKind {
    SignIn,
    FailedSignIn,
    IdleSignOut,
    Lock,
    Unlock,
    AccountChange,
    ProfileSave,
    ProfileApproval,
    SiteSetting,
    Upload,
    UploadRefused,
    Export,
    TrailCheck,
    Other
};

// Every kind, in the order the window offers them.
const QList<TrailKind>& TrailKinds();
// The kind's name as the window and the exports show it.
QString TrailKindName(TrailKind kind);
// The kind of a LogOper row with this title; Other for a title of none.
TrailKind TrailKindOfTitle(const QString& operTitle);

// The title of the log row an export of the trail leaves; its OperType says
// which export ("CSV", "PDF"), its remark the file and the filters.
inline const QString kTrailExportedTitle = QStringLiteral("Trail exported");

// Which rows to show; an empty or unset part lets every row through.
struct TrailFilter
{
    QDate from; // first day shown (local time); invalid: from the first row
    QDate to;   // last day shown, whole; invalid: up to the last row
    QString userId;
    std::optional<TrailKind> kind;
    // Found anywhere in a row's texts, ignoring case for the letters A to Z;
    // % _ and \ are found as themselves.
    QString search;

    // The filters in a line for a report or a log remark.
    QString describe() const;
};

// One field of a row, as the detail pane shows it.
struct TrailField
{
    QString name;
    QString value;
};

// One row of the trail. The summary columns are the list's; fields hold every
// column of the row as stored, by the column's name, for the detail pane.
struct TrailEntry
{
    TrailKind kind = TrailKind::Other;
    QString table;    // "LogOper" or "UploadHistory"
    QString time;     // local "yyyy-MM-dd HH:mm:ss" as stored
    QString userId;   // trimmed
    QString userName; // trimmed
    QString action;   // the log row's title; for an upload the logger's target
    QString details;  // the log row's remark; for an upload its outcome
    QList<TrailField> fields;
    // The row's place in its table for reading on after it (SQLite's rowid,
    // the server's row address, UploadHistory's Id).
    QString key;
};

// The trail under one filter, read newest first a page at a time. Each table
// is read after the last row taken from it (its time, then its place), so a
// page costs the same at the millionth row as at the first; the two tables'
// pages are merged by time, an upload before a log row of the same second.
// A log row without a time (never written by the program) is not read.
class TrailReader
{
public:
    TrailReader(const QSqlDatabase& db, const TrailFilter& filter);

    // The next rows, at most count of them; fewer only at the end of the
    // trail. Fails with the database's reason (nothing taken).
    Result next(int count, QList<TrailEntry>* rows);
    // Whether every row has been taken.
    bool atEnd() const;

private:
    struct Source
    {
        bool upload = false;
        bool exhausted = false;
        QString lastTime; // the last row read from the table
        QString lastKey;
        QList<TrailEntry> pending; // read, not yet taken
    };
    bool fill(Source& source, int count, QString* error);

    QSqlDatabase m_db;
    TrailFilter m_filter;
    // Whether the log names the operator a row is about (SubjectId): looked
    // up once, not for every page.
    bool m_logSubject = false;
    Source m_log;
    Source m_uploads;
};

// The operators the operator filter offers: every account, by ID, as
// "ID name" (the trimmed texts). An ID that belongs to no account any more is
// typed.
Result TrailOperators(const QSqlDatabase& db, QList<TrailField>* operators);

// The filtered trail as CSV (UTF-8 with a byte-order mark, fields guarded
// against formulas as the upload history's), newest first, written
// atomically; *rows tells how many rows it holds.
Result ExportTrailCsv(const QSqlDatabase& db, const TrailFilter& filter, const QString& path,
                      qint64* rows = nullptr);

// What an export leaves in the operation log, in the signed-in operator's
// name: kTrailExportedTitle, the export's name as type, and a remark naming
// the file, the filters and the number of rows.
Result LogTrailExport(const QString& exportName, const QString& path, const TrailFilter& filter, qint64 rows);

// What the reports say about the trail's integrity: the outcome of checking
// the chain of the log and the upload history, and the chain's last value.
// What a report says of the trail: the outcome of checking both chains from
// their anchors (store/TrailChain.h VerifyTrail) and their heads, so that a
// later check can be given them and rows removed from the end are found.
struct TrailReportCheck
{
    QString outcome; // verified, or not and why
    QString head;    // each chain's table, place and chain value; empty when unknown
    // The latest head each desk signed, as the database keeps them, with
    // the desk, the time and the key's fingerprint (trail/Witness.h).
    QStringList signedHeads;
};
TrailReportCheck TrailVerificationForReport(const QSqlDatabase& db);
// How the outcome of a trail that verified begins.
QString TrailVerifiedText();

} // namespace paramconfig
