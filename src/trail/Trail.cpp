/*
 * Reads the operation log and the upload history as one newest-first list. BuildPageQuery turns a
 * TrailFilter and the last row taken from a table into a keyset-paged select. TrailReader::fill
 * keeps each table's pending list topped up with such pages, and next merges the two lists by
 * time. ExportTrailCsv drains a reader page by page into a QSaveFile that is committed only when
 * every write succeeded, and LogTrailExport records that export in the log.
 * TrailVerificationForReport checks both chains against the heads the desks signed and words the
 * outcome for a report.
 */
#include "Trail.h"

#include "accounts/Operator.h"
#include "accounts/OperatorStore.h"
#include "accounts/ProfileApproval.h"
#include "store/DataModule.h"
#include "store/SqlDialect.h"
#include "store/TrailChain.h"
#include "trail/Witness.h"
#include "upload/UploadHistory.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace paramconfig {

namespace {

// Gives this file's free functions tr() under the Trail context, so their texts are translated as
// Trail's.
struct Words
{
    Q_DECLARE_TR_FUNCTIONS(Trail)
};

// Fixed-width with the largest unit first, so comparing two stored times as text orders them by
// time; the paging condition and the merge in next both rely on this.
constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";
// Rows asked of the reader in each round of the CSV export; each round's lines go to the file in
// one write.
constexpr int kExportPage = 2000;

// The titles of the log rows of each kind. A title the program does not write
// (or no longer does) is shown as Other.
struct KindTitles
{
    TrailKind kind;
    QStringList titles;
};

// TrailKindOfTitle returns the first kind whose list holds a title, so a title listed under two
// kinds would always count as the earlier one.
const QList<KindTitles>& AllKindTitles()
{
    static const QList<KindTitles> titles = {
        {TrailKind::SignIn, {kLoginSystemTitle}},
        {TrailKind::FailedSignIn, {kLoginFailedTitle}},
        {TrailKind::IdleSignOut, {kIdleSignOutTitle}},
        {TrailKind::Lock, {kAccountLockedTitle}},
        {TrailKind::Unlock, {kAccountUnlockedTitle}},
        // The password change, and an administrator's changes to an operator.
        {TrailKind::AccountChange,
         {QStringLiteral("修改密码"), kOperatorAddedTitle, kOperatorModifiedTitle, kOperatorDeletedTitle}},
        {TrailKind::ProfileSave, {kProfileSavedTitle}},
        {TrailKind::ProfileApproval, {kProfileApprovedTitle}},
        {TrailKind::SiteSetting, {kSiteSettingTitle, kLoginLimitsTitle}},
        {TrailKind::UploadRefused, {kUploadRefusedTitle}},
        {TrailKind::Export, {kTrailExportedTitle, kHistoryExportedTitle}},
        {TrailKind::TrailCheck, {kTrailCheckFailedTitle}},
    };
    return titles;
}

// Every title listed above; the Other filter selects log rows whose title is none of these.
QStringList KnownTitles()
{
    QStringList all;
    for (const KindTitles& k : AllKindTitles())
        all += k.titles;
    return all;
}

// Upload and Other have no entry and yield an empty list; BuildPageQuery builds Other's condition
// from KnownTitles instead, and with Upload the log is never queried.
QStringList TitlesOf(TrailKind kind)
{
    for (const KindTitles& k : AllKindTitles()) {
        if (k.kind == kind)
            return k.titles;
    }
    return {};
}

// A pattern for LIKE ... ESCAPE '\' that finds the text as it is typed.
QString ContainsPattern(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// count 3 gives "?, ?, ?"; count 0 gives an empty string.
QString Placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// The statement reading a page of one table and the values it binds.
struct PageQuery
{
    QString sql;
    QVariantList values;
};

// What differs between the two tables.
struct TableShape
{
    QString table;
    QString time;    // the time column
    QString key;     // the row's place, as a text column named TrailKey
    QString keyAsOf; // a bound key as the key column's type
    // What rows are ordered by after time; on the server the key is selected as text but ordered
    // by ctid itself, so the order follows the row address rather than its text.
    QString keyOrder;
    QStringList searched;
    bool subject = false; // rows name the operator they are about (SubjectId)
};

TableShape LogShape(const QSqlDatabase& db, bool subject)
{
    // The log has no row number of its own: SQLite's rowid, the server's
    // row address (rows are only ever added, never updated, so it grows with
    // the order they were written in).
    const bool server = IsPostgreSql(db);
    // On the server the row address is read as text so that TrailEntry::key can hold it, and
    // keyAsOf casts it back to tid when it is bound for the next page.
    return {QStringLiteral("LogOper"),
            QStringLiteral("OperTime"),
            server ? QStringLiteral("ctid::text") : QStringLiteral("rowid"),
            server ? QStringLiteral("cast(? as tid)") : QStringLiteral("?"),
            server ? QStringLiteral("ctid") : QStringLiteral("rowid"),
            {QStringLiteral("UserId"), QStringLiteral("UserName"), QStringLiteral("OperTitle"),
             QStringLiteral("OperType"), QStringLiteral("OperMem"), QStringLiteral("OperTime")},
            subject};
}

// UploadHistory has its own Id, so one expression serves both engines; its rows name no subject,
// so the operator filter matches UserId alone.
TableShape UploadShape()
{
    return {QStringLiteral("UploadHistory"),
            QStringLiteral("UploadTime"),
            QStringLiteral("Id"),
            QStringLiteral("?"),
            QStringLiteral("Id"),
            {QStringLiteral("UserId"), QStringLiteral("UserName"), QStringLiteral("TargetPath"),
             QStringLiteral("DriveLabel"), QStringLiteral("FsId"), QStringLiteral("ProfilePath"),
             QStringLiteral("Outcome"), QStringLiteral("Sha256"), QStringLiteral("UploadTime")},
            false};
}

// Each condition is appended together with its values in the order of its ? marks, because the
// query binds them by position; the conditions are joined with and.
PageQuery BuildPageQuery(const TableShape& shape, const TrailFilter& filter, bool upload,
                         const QString& lastTime, const QString& lastKey, int count)
{
    PageQuery page;
    // A row with no time (the program writes none) has no place in the order
    // to read on after: it is left out rather than let it end the list early.
    QStringList where{shape.time + QStringLiteral(" is not null")};
    if (filter.from.isValid()) {
        where << shape.time + QStringLiteral(" >= ?");
        // The bound is the start of the day as stored text, so the test on the time column is a
        // text comparison in local time.
        page.values << filter.from.startOfDay().toString(QLatin1String(kTimeFormat));
    }
    if (filter.to.isValid()) {
        where << shape.time + QStringLiteral(" < ?");
        // The bound is exclusive and one day later, so every row of the last day, up to its final
        // second, is kept.
        page.values << filter.to.addDays(1).startOfDay().toString(QLatin1String(kTimeFormat));
    }
    // An ID of spaces only sets no filter; otherwise the ID is matched trimmed.
    if (!filter.userId.trimmed().isEmpty()) {
        // The log's rows about the operator too (a failed sign-in, a lock, an account change).
        if (shape.subject) {
            where << QStringLiteral("(UserId = ? or SubjectId = ?)");
            page.values << filter.userId.trimmed() << filter.userId.trimmed();
        } else {
            where << QStringLiteral("UserId = ?");
            page.values << filter.userId.trimmed();
        }
    }
    if (filter.kind && !upload) {
        // Other is the complement of the known titles, with null titles added because not in never
        // holds for a null.
        const bool other = *filter.kind == TrailKind::Other;
        const QStringList titles = other ? KnownTitles() : TitlesOf(*filter.kind);
        where << (other ? QStringLiteral("(OperTitle is null or OperTitle not in (%1))")
                        : QStringLiteral("OperTitle in (%1)"))
                     .arg(Placeholders(titles.size()));
        for (const QString& title : titles)
            page.values << title;
    }
    // Each searched column binds its own copy of the pattern, so a search adds six values for the
    // log and nine for the uploads.
    if (!filter.search.isEmpty()) {
        QStringList any;
        for (const QString& column : shape.searched) {
            any << QStringLiteral("lower(%1) like lower(?) escape '\\'").arg(column);
            page.values << ContainsPattern(filter.search);
        }
        where << QLatin1Char('(') + any.join(QStringLiteral(" or ")) + QLatin1Char(')');
    }
    // After a row at time T with key K, the page holds rows before T, or at T with a key below K;
    // the extra time <= T repeats the first test for the index, which is why lastTime is bound
    // twice.
    if (!lastTime.isNull()) {
        // Written so that both engines read it off the time index.
        where << QStringLiteral("%1 <= ? and (%1 < ? or %2 < %3)")
                     .arg(shape.time, shape.keyOrder, shape.keyAsOf);
        page.values << lastTime << lastTime;
        // Upload Ids are bound as numbers so they compare as numbers; the log's key stays text,
        // cast by keyAsOf on the server.
        if (upload)
            page.values << lastKey.toLongLong();
        else
            page.values << lastKey;
    }
    // The key expression comes first under the alias TrailKey, then every column, so EntryFrom can
    // take the key out and keep the rest as fields.
    page.sql = QStringLiteral("select %1 as TrailKey, * from %2").arg(shape.key, shape.table);
    page.sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    // Time then key, both descending, gives a total order that matches the continuation condition
    // above, so no row is skipped or read twice between pages.
    page.sql +=
        QStringLiteral(" order by %1 desc, %2 desc limit %3").arg(shape.time, shape.keyOrder).arg(count);
    return page;
}

// Every column but TrailKey goes into fields under its stored name for the detail pane; the
// summary texts are then picked by column name, a missing column giving an empty text.
TrailEntry EntryFrom(const QSqlQuery& query, bool upload)
{
    const QSqlRecord row = query.record();
    TrailEntry entry;
    entry.table = upload ? QStringLiteral("UploadHistory") : QStringLiteral("LogOper");
    for (int i = 0; i < row.count(); ++i) {
        const QString name = row.fieldName(i);
        // NULL is no value (a NULL number would read as 0 on the server).
        const QString value = query.isNull(i) ? QString() : query.value(i).toString();
        if (name.compare(QLatin1String("TrailKey"), Qt::CaseInsensitive) == 0) {
            entry.key = value;
            continue;
        }
        entry.fields.append({name, value});
    }
    const auto text = [&](const char* column) {
        const int at = row.indexOf(QLatin1String(column));
        return at < 0 ? QString() : query.value(at).toString();
    };
    entry.userId = text("UserId").trimmed();
    entry.userName = text("UserName").trimmed();
    // An upload row is always of kind Upload; a log row's kind comes from its trimmed title.
    if (upload) {
        entry.kind = TrailKind::Upload;
        entry.time = text("UploadTime");
        entry.action = text("TargetPath");
        entry.details = text("Outcome");
    } else {
        entry.time = text("OperTime");
        entry.action = text("OperTitle").trimmed();
        entry.details = text("OperMem").trimmed();
        entry.kind = TrailKindOfTitle(entry.action);
    }
    return entry;
}

// The value of a field by column name (any case); empty where the row has none.
QString FieldValue(const TrailEntry& entry, const char* column)
{
    for (const TrailField& field : entry.fields) {
        if (field.name.compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
            return field.value;
    }
    return {};
}

} // namespace

const QList<TrailKind>& TrailKinds()
{
    static const QList<TrailKind> kinds = {TrailKind::SignIn,        TrailKind::FailedSignIn,
                                           TrailKind::IdleSignOut,   TrailKind::Lock,
                                           TrailKind::Unlock,        TrailKind::AccountChange,
                                           TrailKind::ProfileSave,   TrailKind::ProfileApproval,
                                           TrailKind::SiteSetting,   TrailKind::Upload,
                                           TrailKind::UploadRefused, TrailKind::Export,
                                           TrailKind::TrailCheck,    TrailKind::Other};
    return kinds;
}

// Every enumerator has a case; Other, and any value outside the enum, fall through to Other's
// name.
QString TrailKindName(TrailKind kind)
{
    switch (kind) {
    case TrailKind::SignIn:
        return Words::tr("Sign-in");
    case TrailKind::FailedSignIn:
        return Words::tr("Failed sign-in");
    case TrailKind::IdleSignOut:
        return Words::tr("Idle sign-out");
    case TrailKind::Lock:
        return Words::tr("Lock");
    case TrailKind::Unlock:
        return Words::tr("Unlock");
    case TrailKind::AccountChange:
        return Words::tr("Account change");
    case TrailKind::ProfileSave:
        return Words::tr("Profile save");
    case TrailKind::ProfileApproval:
        return Words::tr("Profile approval");
    case TrailKind::SiteSetting:
        return Words::tr("Site setting");
    case TrailKind::Upload:
        return Words::tr("Upload");
    case TrailKind::UploadRefused:
        return Words::tr("Upload refused");
    case TrailKind::Export:
        return Words::tr("Trail export");
    case TrailKind::TrailCheck:
        return Words::tr("Trail check failed");
    case TrailKind::Other:
        break;
    }
    return Words::tr("Other");
}

// Surrounding spaces are ignored; a title found under no kind, an empty one included, gives Other.
TrailKind TrailKindOfTitle(const QString& operTitle)
{
    const QString title = operTitle.trimmed();
    for (const KindTitles& k : AllKindTitles()) {
        if (k.titles.contains(title))
            return k.kind;
    }
    return TrailKind::Other;
}

// Example: only a start day and the search abc set gives "Period: <day> to any; Operator: any;
// Kind: any; Search: "abc"", days in ISO form.
QString TrailFilter::describe() const
{
    const QString any = Words::tr("any");
    const QString first = from.isValid() ? from.toString(Qt::ISODate) : any;
    const QString last = to.isValid() ? to.toString(Qt::ISODate) : any;
    QStringList parts;
    parts << Words::tr("Period: %1 to %2").arg(first, last);
    parts << Words::tr("Operator: %1").arg(userId.trimmed().isEmpty() ? any : userId.trimmed());
    parts << Words::tr("Kind: %1").arg(kind ? TrailKindName(*kind) : any);
    parts
        << Words::tr("Search: %1").arg(search.isEmpty() ? any : QLatin1Char('"') + search + QLatin1Char('"'));
    return parts.join(QStringLiteral("; "));
}

// The filter is held as a copy, so every page is read with the filter the reader was made with.
TrailReader::TrailReader(const QSqlDatabase& db, const TrailFilter& filter) : m_db(db), m_filter(filter)
{
    m_uploads.upload = true;
    // A kind of the one table leaves the other one out.
    if (filter.kind) {
        if (*filter.kind == TrailKind::Upload)
            m_log.exhausted = true;
        else
            m_uploads.exhausted = true;
    }
    // A database not brought up to date has no such column.
    m_logSubject =
        !m_log.exhausted && TableColumns(db, QStringLiteral("LogOper")).contains(QStringLiteral("SubjectId"));
}

// Tops pending up to count with one query for the shortfall, read on after lastTime and lastKey; a
// page shorter than asked marks the table exhausted. Example: count 100 with 30 pending asks for
// 70, and 50 returned ends the table.
bool TrailReader::fill(Source& source, int count, QString* error)
{
    if (source.exhausted || source.pending.size() >= count)
        return true;
    const int wanted = count - int(source.pending.size());
    const TableShape shape = source.upload ? UploadShape() : LogShape(m_db, m_logSubject);
    const PageQuery page =
        BuildPageQuery(shape, m_filter, source.upload, source.lastTime, source.lastKey, wanted);
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const bool prepared = query.prepare(page.sql);
    for (const QVariant& value : page.values)
        query.addBindValue(value);
    // The error is the lost-connection text when there is one, else the driver's, else a fixed
    // message; nothing is added to pending.
    if (!prepared || !query.exec()) {
        const QString lost = ForgetLostConnection(m_db, query.lastError());
        *error = lost.isEmpty() ? query.lastError().text() : lost;
        if (error->isEmpty())
            *error = Words::tr("the database is not connected");
        return false;
    }
    int read = 0;
    while (query.next()) {
        TrailEntry entry = EntryFrom(query, source.upload);
        // The last row read, not the last taken, fixes where the next page begins, since pending
        // already holds every row up to it.
        source.lastTime = entry.time;
        source.lastKey = entry.key;
        source.pending.append(std::move(entry));
        ++read;
    }
    if (read < wanted)
        source.exhausted = true;
    return true;
}

// Both tables are topped up before any row is merged, so a failure leaves rows empty; rows a
// successful first fill read stay pending for the next call.
Result TrailReader::next(int count, QList<TrailEntry>* rows)
{
    rows->clear();
    QString error;
    if (!ReopenIfLost(m_db, &error) || !fill(m_log, count, &error) || !fill(m_uploads, count, &error))
        return Result::Failure(Words::tr("The trail could not be read."), error);
    // Each table holds at least count rows read (or all it has left), so
    // the merge never runs dry before either end.
    while (rows->size() < count && !(m_log.pending.isEmpty() && m_uploads.pending.isEmpty())) {
        // Ties go to the upload, and times compare as text, which orders them because of the fixed
        // format.
        const bool takeUpload =
            m_log.pending.isEmpty() ||
            (!m_uploads.pending.isEmpty() && m_uploads.pending.front().time >= m_log.pending.front().time);
        Source& from = takeUpload ? m_uploads : m_log;
        rows->append(from.pending.takeFirst());
    }
    return Result::Success();
}

// True only once both tables returned a short page and every row read was taken; a table ending
// exactly on a page boundary needs one more next, returning no rows, to reach this.
bool TrailReader::atEnd() const
{
    return m_log.exhausted && m_uploads.exhausted && m_log.pending.isEmpty() && m_uploads.pending.isEmpty();
}

// On failure the list stays empty; only the local query sorts by UserId, the server's rows come in
// the order its function gives them.
Result TrailOperators(const QSqlDatabase& db, QList<TrailField>* operators)
{
    operators->clear();
    QString error;
    if (!ReopenIfLost(db, &error))
        return Result::Failure(Words::tr("The operators could not be read."), error);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // A server that keeps the accounts lets a desk read them only through its functions.
    if (!query.exec(AccountsOnServer(db)
                        ? QStringLiteral("select UserId, UserName from paramconfig_api.list_operators()")
                        : QStringLiteral("select UserId, UserName from Operators order by UserId"))) {
        const QString lost = ForgetLostConnection(db, query.lastError());
        return Result::Failure(Words::tr("The operators could not be read."),
                               lost.isEmpty() ? query.lastError().text() : lost);
    }
    while (query.next())
        operators->append({query.value(0).toString().trimmed(), query.value(1).toString().trimmed()});
    return Result::Success();
}

// The header goes out before any row is read; every return before commit leaves the QSaveFile
// uncommitted, so it is discarded, and with the direct-write fallback off the target is never
// written in place.
Result ExportTrailCsv(const QSqlDatabase& db, const TrailFilter& filter, const QString& path, qint64* rows)
{
    const QString failed = Words::tr("The trail could not be exported.");
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return Result::Failure(failed, file.errorString());
    const auto write = [&file](const QString& text) {
        const QByteArray bytes = text.toUtf8();
        return file.write(bytes) == bytes.size();
    };
    // The UTF-8 byte-order mark as three raw bytes, then the header; each write must take its
    // whole length, and the first short one ends the loop and skips the commit.
    bool written = file.write("\xEF\xBB\xBF") == 3 &&
                   write(QStringLiteral("Time,Kind,Operator ID,Operator name,Action,Details,Type,Profile,"
                                        "Drive label,Filesystem ID,SHA-256,UTC time,Zone offset,Approval,"
                                        "Subject ID\r\n"));
    TrailReader reader(db, filter);
    qint64 count = 0;
    QList<TrailEntry> page;
    while (written && !reader.atEnd()) {
        const Result read = reader.next(kExportPage, &page);
        if (!read.ok)
            return Result::Failure(failed, read.reason); // the file is left as it was
        QString lines;
        for (const TrailEntry& e : std::as_const(page)) {
            // Fifteen values in the header's order; a column the row's table lacks gives an empty
            // cell.
            const QStringList fields = {e.time,
                                        TrailKindName(e.kind),
                                        e.userId,
                                        e.userName,
                                        e.action,
                                        e.details,
                                        FieldValue(e, "OperType"),
                                        FieldValue(e, "ProfilePath"),
                                        FieldValue(e, "DriveLabel"),
                                        FieldValue(e, "FsId"),
                                        FieldValue(e, "Sha256"),
                                        FieldValue(e, "UtcTime"),
                                        FieldValue(e, "ZoneOffset"),
                                        FieldValue(e, "ApprovalId"),
                                        FieldValue(e, "SubjectId")};
            QStringList quoted;
            for (const QString& f : fields)
                quoted << CsvField(f);
            lines += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        }
        // count grows before the page's write is checked, but rows is set only on success.
        count += page.size();
        written = write(lines);
    }
    if (!written || !file.commit())
        return Result::Failure(failed, file.errorString());
    if (rows)
        *rows = count;
    return Result::Success();
}

// Example: rows 1 gives "<path>; <filters>; 1 row", rows 0 gives "0 rows"; the export's name goes
// in as the log row's type.
Result LogTrailExport(const QString& exportName, const QString& path, const TrailFilter& filter, qint64 rows)
{
    return WriteOperationLog(
        kTrailExportedTitle, exportName,
        QStringLiteral("%1; %2; %3")
            .arg(path, filter.describe(),
                 rows == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(rows)));
}

QString TrailVerifiedText()
{
    return Words::tr("verified, every row follows its chain");
}

// A failure to read the recorded heads or desks becomes one more problem, not an abort, so the
// chains are still checked against this desk's own heads; all problems go to AddTrailFindings.
TrailReportCheck TrailVerificationForReport(const QSqlDatabase& db)
{
    // Held to the heads the desks signed: those on record and this desk's journal.
    QStringList problems;
    QStringList known = OwnWitnessedHeads(db, &problems);
    WitnessJournal recorded;
    QList<WitnessDesk> desks;
    QString error;
    QStringList signedHeads;
    if (ReadRecordedHeads(db, &recorded, &error) && ReadWitnessDesks(db, &desks, &error)) {
        signedHeads = KnownHeadsOf(recorded.heads, desks);
        problems << recorded.problems;
    } else {
        problems << error;
    }
    known << signedHeads;
    TrailVerification verified = VerifyTrail(db, known);
    AddTrailFindings(&verified, problems);
    QStringList heads;
    // Each chain reads as table, sequence and chain value, with - for an empty value; the chains
    // are joined with "; ".
    for (const ChainCheck& check : verified.chains)
        heads << QStringLiteral("%1 %2 %3")
                     .arg(check.table)
                     .arg(check.head.seq)
                     .arg(check.head.chain.isEmpty() ? QStringLiteral("-") : check.head.chain);
    if (verified.ok)
        return {TrailVerifiedText(), heads.join(QStringLiteral("; ")), signedHeads};
    // The reason follows the message only when there is one, and trimming keeps an empty message
    // from leaving a stray space.
    const QString why =
        verified.reason.isEmpty() ? verified.message : verified.message + u' ' + verified.reason;
    return {Words::tr("NOT verified: %1").arg(why.trimmed()), heads.join(QStringLiteral("; ")), signedHeads};
}

} // namespace paramconfig
