/*
 * Records administrators' approvals of profile files by the SHA-256 of their bytes, keeps the
 * database-wide site settings, and decides whether an upload may go ahead. Signing hashes the
 * file, checks the retyped password through OperatorStore, then writes the approval row and its
 * log row either by one server function (when AccountsOnServer) or inside one local transaction
 * opened by BeginTrailWrite and ended by Commit or Abandon. Site settings take the same two paths
 * through WriteSiteSetting. ProfileApprovalStanding walks a fixed order of checks, and
 * ApproveUpload turns its result into an allowed upload or a logged refusal. A process-wide copy
 * of the "only approved" setting stands in whenever the database cannot be read.
 */
#include "ProfileApproval.h"

#include "accounts/Operator.h"
#include "base/Clock.h"
#include "base/Text.h"
#include "store/DataModule.h"
#include "store/SiteConfig.h"
#include "store/SqlDialect.h"
#include "store/Statement.h"
#include "store/TrailChain.h"
#include "store/TrailWitnessHook.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace paramconfig {

namespace {

struct Words
{
    // Gives tr() the translation context "ProfileApproval", the same context RefusalText marks its
    // texts with, so Refuse finds their translations.
    Q_DECLARE_TR_FUNCTIONS(ProfileApproval)
};

const QString kOnlyApprovedName = QStringLiteral("OnlyApprovedProfiles");
const QString kSiteNameName = QStringLiteral("SiteName");
const QString kApprovalColumns =
    QStringLiteral("Id, SignerId, SignerName, SignedAt, SignedUtc, Meaning, ProfilePath, Sha256");

// The value of the site setting this run last read, for a moment the database cannot be read.
std::optional<bool>& LastKnownOnlyApproved()
{
    // One value for the whole process; empty until OnlyApprovedProfiles reads the setting or
    // SetOnlyApprovedProfiles writes it.
    static std::optional<bool> known;
    return known;
}

bool TableExists(const QSqlDatabase& db, const QString& table, bool* exists, QString* error)
{
    QStringList present;
    // A failure to list tables is passed on as false with ExistingTables' error; *exists is then
    // left untouched.
    if (!ExistingTables(db, {table}, &present, error))
        return false;
    *exists = !present.isEmpty();
    return true;
}

ProfileApproval ApprovalFrom(const QSqlQuery& query)
{
    const QSqlRecord row = query.record();
    // Columns are found by name in the row, so the order of kApprovalColumns does not matter.
    const auto text = [&](const char* column) {
        return query.value(row.indexOf(QLatin1String(column))).toString();
    };
    ProfileApproval approval;
    approval.id = query.value(row.indexOf(QLatin1String("Id"))).toLongLong();
    approval.signerId = text("SignerId");
    approval.signerName = text("SignerName");
    approval.signedAt = text("SignedAt");
    approval.signedUtc = text("SignedUtc");
    approval.meaning = text("Meaning");
    approval.profilePath = text("ProfilePath");
    approval.sha256 = text("Sha256");
    return approval;
}

bool Commit(const QSqlDatabase& db, QString* error)
{
    // The copy is a handle to the same connection; it is needed only because commit() is not
    // const.
    QSqlDatabase connection = db;
    if (connection.commit())
        return true;
    if (error)
        *error = DescribeStatementFailure(db, connection.lastError());
    return false;
}

void Abandon(const QSqlDatabase& db)
{
    QSqlDatabase connection = db;
    connection.rollback();
}

LogEntry MakeLogEntry(const QString& title, const QString& remark, const QDateTime& nowUtc)
{
    const SignedInOperator& op = CurrentOperator();
    LogEntry entry;
    entry.UserId = TrimAsciiBlanks(op.UserId);
    entry.UserName = TrimAsciiBlanks(op.UserName);
    entry.OperTitle = title;
    // The title doubles as the type, as the header's rows say.
    entry.OperType = title;
    entry.OperMem = remark;
    // The log keeps local time while nowUtc arrives in UTC; SignProfile stores both forms on the
    // approval itself.
    entry.OperTime = nowUtc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return entry;
}

// The refusal the site setting makes, logged in the name of the signed-in
// operator; the log keeps the program's own words in every language.
UploadApproval Refuse(const char* text, const QString& profilePath, const QString& reason = QString())
{
    UploadApproval refused;
    refused.ok = false;
    refused.message = Words::tr(text);
    refused.reason = reason;
    const QString logged = QString::fromLatin1(text);
    // The remark reads "path: text", or the text alone when no profile is loaded.
    const QString remark = profilePath.isEmpty() ? logged : profilePath + QStringLiteral(": ") + logged;
    // The refusal stands whether or not its row could be written.
    static_cast<void>(WriteOperationLog(kUploadRefusedTitle, kUploadRefusedTitle, remark));
    return refused;
}

} // namespace

QString DescribeApproval(const ProfileApproval& approval)
{
    // For id 3 signed by 001 Admin this gives "#3 approved by 001 Admin " followed by the local
    // time; while the id is still 0 it starts "#0".
    return QStringLiteral("#%1 %2 by %3 %4 %5")
        .arg(approval.id)
        .arg(approval.meaning, approval.signerId, approval.signerName, approval.signedAt);
}

Result ProfileSha256(const QString& path, QString* sha256)
{
    // Every failure carries this same message, with the detail as its reason.
    const QString cannotRead = Words::tr("The profile cannot be read.");
    const QFileInfo info(path);
    // An empty path is treated as a file that does not exist.
    if (path.isEmpty() || !info.exists())
        return Result::Failure(cannotRead, Words::tr("%1 does not exist").arg(path));
    if (!info.isFile())
        return Result::Failure(cannotRead, Words::tr("%1 is not a file").arg(path));
    if (info.size() > kMaxApprovedProfileBytes)
        return Result::Failure(cannotRead, Words::tr("%1 is too large to be a profile").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result::Failure(cannotRead, file.errorString());
    // One byte past the limit is read so that a file that grew after the size check above is still
    // caught: a result longer than kMaxApprovedProfileBytes means it is too large.
    const QByteArray bytes = file.read(kMaxApprovedProfileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return Result::Failure(cannotRead, file.errorString());
    if (bytes.size() > kMaxApprovedProfileBytes)
        return Result::Failure(cannotRead, Words::tr("%1 is too large to be a profile").arg(path));
    *sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    return {};
}

Result SignProfile(const QSqlDatabase& db, const QString& path, const QString& password,
                   const QDateTime& nowUtc, ProfileApproval* made, const QString& shownSha256)
{
    using Outcome = SignInResult::Outcome;
    const TrailWriteScope witnessed(db);
    const QString failed = Words::tr("The profile was not signed.");
    const SignedInOperator& op = CurrentOperator();
    // Any role other than 1, or an operator with no ID, is refused before the file is read or the
    // password checked.
    if (op.RoleType != 1 || op.UserId.isEmpty())
        return Result::Failure(Words::tr("Only an administrator can approve a profile."));
    QString sha256;
    if (const Result hashed = ProfileSha256(path, &sha256); !hashed.ok)
        return Result::Failure(failed, hashed.message + u' ' + hashed.reason);
    // This comes before the password check, so a changed file costs no counted password attempt.
    if (!shownSha256.isEmpty() && sha256 != shownSha256)
        return Result::Failure(failed,
                               Words::tr("The profile file was changed after it was loaded. Please load "
                                         "it again and check it before approving it."));

    // The password typed again, counted as a sign-in is.
    OperatorStore store(db);
    // The trimmed ID is the one checked, logged and stored as the signer.
    const QString id = TrimAsciiBlanks(op.UserId);
    const SignInResult check = store.checkPassword(id, password, nowUtc);
    // Every outcome but SignedIn returns; only a wrong password is logged here, and it may have
    // locked the ID just now.
    switch (check.outcome) {
    case Outcome::SignedIn:
        break;
    case Outcome::WrongPassword:
        static_cast<void>(LogWrongPassword(check, id, kProfileApprovalCheck));
        if (check.lockedNow)
            return Result::Failure(LockedOutText(id, check.lockedUntil));
        return Result::Failure(Words::tr("Wrong password: the profile was not signed."));
    case Outcome::Locked:
        return Result::Failure(LockedOutText(id, check.lockedUntil));
    case Outcome::NotRecorded:
        return Result::Failure(NotRecordedText(check), check.reason);
    case Outcome::UnknownId:
    case Outcome::Failed:
        return Result::Failure(failed, check.reason);
    }

    ProfileApproval approval;
    approval.signerId = id;
    approval.signerName = TrimAsciiBlanks(op.UserName);
    approval.signedAt = nowUtc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Stored with a literal T and Z, for example "2025-01-31T09:05:00Z".
    approval.signedUtc = nowUtc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    approval.meaning = kApprovedMeaning;
    approval.profilePath = path;
    approval.sha256 = sha256;

    QString error;
    // On a server one function call writes the approval and its log row, so no local transaction
    // is opened.
    if (AccountsOnServer(db)) {
        MarkTrailWritten(db);
        // The server writes both in the name of its session's administrator,
        // and numbers the approval where the row's words name it.
        QSqlQuery call(db);
        // The id is still 0, so the remark begins "#0"; those two characters become "#" and the
        // character U+0001, marking where the approval's number belongs.
        const LogEntry log = MakeLogEntry(kProfileApprovedTitle,
                                          QStringLiteral("%1 %2 SHA-256 %3")
                                              .arg(DescribeApproval(approval), approval.profilePath, sha256)
                                              .replace(0, 2, QStringLiteral("#") + QChar(1)),
                                          nowUtc);
        if (!RunStatement(db, call,
                          QStringLiteral("select paramconfig_api.approve_profile(?, ?, ?, ?, ?::jsonb)"),
                          {approval.profilePath, approval.sha256, approval.signedAt, approval.signedUtc,
                           LogWordsJson(log)},
                          &error) ||
            !call.next())
            return Result::Failure(failed, error);
        // The server's first column is the new approval's id.
        approval.id = call.value(0).toLongLong();
        if (made)
            *made = approval;
        return Result::Success(Words::tr("The profile is approved (%1).").arg(DescribeApproval(approval)));
    }
    // The approval and its log row are one: no signature goes unlogged.
    if (!BeginTrailWrite(db, &error))
        return Result::Failure(failed, error);
    QSqlQuery insert(db);
    bool written =
        RunStatement(db, insert,
                     QStringLiteral(
                         "insert into ProfileApprovals (SignerId, SignerName, SignedAt, SignedUtc, Meaning, "
                         "ProfilePath, Sha256) values (?, ?, ?, ?, ?, ?, ?) returning Id"),
                     {approval.signerId, approval.signerName, approval.signedAt, approval.signedUtc,
                      approval.meaning, approval.profilePath, approval.sha256},
                     &error) &&
        insert.next();
    // The id is taken only from a row the insert really returned; otherwise it stays 0 and the
    // write is abandoned below.
    if (written)
        approval.id = insert.value(0).toLongLong();
    // Done with the insert's result before the log row's statement runs on the same connection.
    insert.finish();
    // Short-circuiting keeps the order: the log row is appended only after the insert succeeded,
    // and the commit is tried only after both.
    written = written &&
              store.appendLogInTransaction(
                  MakeLogEntry(kProfileApprovedTitle,
                               QStringLiteral("%1 %2 SHA-256 %3")
                                   .arg(DescribeApproval(approval), approval.profilePath, sha256),
                               nowUtc),
                  &error) &&
              Commit(db, &error);
    if (!written) {
        // Rolls back so that neither the approval nor its log row remains; *made is left
        // untouched.
        Abandon(db);
        return Result::Failure(failed, error);
    }
    if (made)
        *made = approval;
    return Result::Success(Words::tr("The profile is approved (%1).").arg(DescribeApproval(approval)));
}

bool FindApproval(const QSqlDatabase& db, const QString& sha256, std::optional<ProfileApproval>* found,
                  QString* error)
{
    // Cleared first, so a failure or a missing table leaves no stale approval in *found.
    found->reset();
    bool exists = false;
    if (!TableExists(db, QStringLiteral("ProfileApprovals"), &exists, error))
        return false;
    // A database without the table has no approvals: true, with nothing found.
    if (!exists)
        return true;
    QSqlQuery query(db);
    // The same bytes may have been signed more than once; the row with the highest Id is returned.
    if (!RunStatement(db, query,
                      QStringLiteral(
                          "select %1 from ProfileApprovals where Sha256 = ? and Meaning = ? order by Id desc "
                          "limit 1")
                          .arg(kApprovalColumns),
                      {sha256, kApprovedMeaning}, error))
        return false;
    if (query.next())
        *found = ApprovalFrom(query);
    return true;
}

// Counts rows of this path whatever their bytes or meaning, so any earlier signature of the path
// counts.
bool PathWasApproved(const QSqlDatabase& db, const QString& path, bool* approved, QString* error)
{
    *approved = false;
    bool exists = false;
    if (!TableExists(db, QStringLiteral("ProfileApprovals"), &exists, error))
        return false;
    if (!exists)
        return true;
    QSqlQuery query(db);
    if (!RunStatement(db, query,
                      QStringLiteral("select count(*) from ProfileApprovals where ProfilePath = ?"), {path},
                      error))
        return false;
    *approved = query.next() && query.value(0).toLongLong() > 0;
    return true;
}

bool OnlyApprovedProfiles(const QSqlDatabase& db, bool* on, QString* error)
{
    *on = false;
    bool exists = false;
    if (!TableExists(db, QStringLiteral("SiteSettings"), &exists, error))
        return false;
    if (exists) {
        QSqlQuery query(db);
        if (!RunStatement(db, query, QStringLiteral("select Value from SiteSettings where Name = ?"),
                          {kOnlyApprovedName}, error))
            return false;
        *on = query.next() && query.value(0).toString() == QLatin1String("1");
    }
    // Remembered only after a successful read, including "off" for a missing table;
    // ProfileApprovalStanding falls back on it.
    LastKnownOnlyApproved() = *on;
    return true;
}

namespace {

// Writes one site setting with the log row that tells it, in one
// transaction (on a server, by its function, which logs it itself).
bool WriteSiteSetting(const QSqlDatabase& db, const QString& name, const QString& value, const LogEntry& log,
                      QString* error)
{
    // Inserts the row or, when the name already exists, replaces its value; the log row and commit
    // follow only if that worked, else both are rolled back.
    const TrailWriteScope witnessed(db);
    if (AccountsOnServer(db)) {
        MarkTrailWritten(db);
        QSqlQuery call(db);
        return RunStatement(db, call,
                            QStringLiteral("select paramconfig_api.set_site_setting(?, ?, ?::jsonb)"),
                            {name, value, LogWordsJson(log)}, error);
    }
    if (!BeginTrailWrite(db, error))
        return false;
    QSqlQuery query(db);
    const bool written =
        RunStatement(db, query,
                     QStringLiteral(
                         "insert into SiteSettings (Name, Value) values (?, ?) on conflict (Name) do update "
                         "set Value = excluded.Value"),
                     {name, value}, error) &&
        OperatorStore(db).appendLogInTransaction(log, error) && Commit(db, error);
    if (!written)
        Abandon(db);
    return written;
}

QString QuotedText(const QString& text)
{
    QString quoted = text;
    // Inner quotes are doubled, so the name a"b is shown as "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

Result SetOnlyApprovedProfiles(const QSqlDatabase& db, bool on)
{
    const QString failed = Words::tr("The site setting could not be saved.");
    // Only role 1 may change settings; others are refused before anything is written.
    if (CurrentOperator().RoleType != 1)
        return Result::Failure(Words::tr("Only an administrator can change the site settings."));
    QString error;
    const LogEntry log = MakeLogEntry(kSiteSettingTitle,
                                      on ? QStringLiteral("Only approved profiles: on")
                                         : QStringLiteral("Only approved profiles: off"),
                                      NowUtc());
    if (!WriteSiteSetting(db, kOnlyApprovedName, on ? QStringLiteral("1") : QStringLiteral("0"), log, &error))
        return Result::Failure(failed, error);
    // Updated only after the write succeeded, so a failed save leaves the last read value.
    LastKnownOnlyApproved() = on;
    return {};
}

bool SiteNameSetting(const QSqlDatabase& db, QString* name, QString* error)
{
    name->clear();
    bool exists = false;
    if (!TableExists(db, QStringLiteral("SiteSettings"), &exists, error))
        return false;
    if (!exists)
        return true;
    QSqlQuery query(db);
    if (!RunStatement(db, query, QStringLiteral("select Value from SiteSettings where Name = ?"),
                      {kSiteNameName}, error))
        return false;
    if (query.next())
        *name = query.value(0).toString();
    return true;
}

QString ReportSiteName(const QSqlDatabase& db)
{
    QString name;
    QString ignored;
    // Any read failure is ignored and, like an empty setting, falls back to SiteName().
    if (SiteNameSetting(db, &name, &ignored) && !name.isEmpty())
        return name;
    return SiteName();
}

Result SetSiteName(const QSqlDatabase& db, const QString& typed)
{
    const QString failed = Words::tr("The site name could not be saved.");
    if (CurrentOperator().RoleType != 1)
        return Result::Failure(Words::tr("Only an administrator can change the site settings."));
    // The length is counted in UTF-16 code units after trimming; 101 of them are refused, and an
    // empty name clears the setting.
    const QString name = TrimAsciiBlanks(typed);
    if (name.size() > kLongestSiteName)
        return Result::Failure(Words::tr("A site name has at most %1 characters; the one typed has %2.")
                                   .arg(kLongestSiteName)
                                   .arg(name.size()));
    // Control and format characters and the Unicode line and paragraph separators are refused, so
    // a report's header stays on one line.
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return Result::Failure(Words::tr("A site name cannot hold control characters or line breaks."));
    }
    QString before;
    QString error;
    // The current value is read first, both to skip an unchanged name and to log the old value
    // beside the new one.
    if (!SiteNameSetting(db, &before, &error))
        return Result::Failure(failed, error);
    // The same name writes nothing and logs nothing.
    if (before == name)
        return {};
    const LogEntry log = MakeLogEntry(
        kSiteSettingTitle, QStringLiteral("Site name: %1 -> %2").arg(QuotedText(before), QuotedText(name)),
        NowUtc());
    if (!WriteSiteSetting(db, kSiteNameName, name, log, &error))
        return Result::Failure(failed, error);
    return {};
}

ApprovalStanding ProfileApprovalStanding(const QSqlDatabase& db, const QString& profilePath, bool changed,
                                         const QString& loadedSha256)
{
    using Status = ApprovalStanding::Status;
    ApprovalStanding standing;
    QString error;
    // When the setting cannot be read now, the last value this process knew holds, else off.
    if (!OnlyApprovedProfiles(db, &standing.required, &error))
        standing.required = LastKnownOnlyApproved().value_or(false);
    // The first check that matches decides; for example an edited configuration is Edited even if
    // its file also changed.
    if (profilePath.isEmpty()) {
        standing.status = Status::NoProfile;
        return standing;
    }
    if (changed) {
        standing.status = Status::Edited;
        return standing;
    }
    QString sha256;
    if (const Result hashed = ProfileSha256(profilePath, &sha256); !hashed.ok) {
        standing.status = Status::Unreadable;
        standing.reason = hashed.reason;
        return standing;
    }
    // An empty loadedSha256 skips this check; the bytes on disk are then the ones looked up.
    if (!loadedSha256.isEmpty() && sha256 != loadedSha256) {
        standing.status = Status::FileChanged;
        return standing;
    }
    // A failed lookup is Unknown, which ApproveUpload refuses when the setting is on.
    if (!FindApproval(db, sha256, &standing.approval, &error)) {
        standing.status = Status::Unknown;
        standing.reason = error;
        return standing;
    }
    if (standing.approval) {
        standing.status = Status::Approved;
        return standing;
    }
    bool earlier = false;
    QString ignored;
    // A failed path lookup is treated as no earlier approval, giving NotApproved.
    standing.status = PathWasApproved(db, profilePath, &earlier, &ignored) && earlier
                          ? Status::ChangedSinceApproval
                          : Status::NotApproved;
    return standing;
}

QString ApprovalStanding::describe() const
{
    QString text;
    switch (status) {
    case Status::Approved:
        text = Words::tr("Approval: %1").arg(DescribeApproval(*approval));
        break;
    case Status::NoProfile:
        text = Words::tr("Approval: no profile is loaded.");
        break;
    case Status::Edited:
        text =
            Words::tr("Approval: none for this configuration; it was changed after the profile was loaded.");
        break;
    case Status::Unreadable:
        text = Words::tr("Approval: unknown; the profile cannot be read.");
        break;
    case Status::FileChanged:
        text = Words::tr("Approval: unknown; the profile file was changed after it was loaded.");
        break;
    case Status::Unknown:
        text = Words::tr("Approval: unknown; the approvals cannot be read.");
        break;
    case Status::NotApproved:
        text = Words::tr("Approval: none; this profile is not approved.");
        break;
    case Status::ChangedSinceApproval:
        text = Words::tr("Approval: none; the profile was changed after it was approved.");
        break;
    }
    // The note is added for every status but Approved while the setting is on.
    if (required && status != Status::Approved)
        text += QLatin1Char(' ') + Words::tr("Only approved profiles may be uploaded.");
    return text;
}

namespace {

// Why an upload is refused under "only approved profiles", in the log's words.
const char* RefusalText(ApprovalStanding::Status status)
{
    using Status = ApprovalStanding::Status;
    // QT_TRANSLATE_NOOP only marks each text for translation and returns it unchanged, so Refuse
    // can log the source text and show the translated one.
    switch (status) {
    case Status::NoProfile:
        return QT_TRANSLATE_NOOP(
            "ProfileApproval",
            "Only approved profiles may be uploaded: please load an approved profile first.");
    case Status::Edited:
        return QT_TRANSLATE_NOOP(
            "ProfileApproval",
            "Only approved profiles may be uploaded: the configuration was changed after the "
            "profile was loaded, so it is not the approved one.");
    case Status::Unreadable:
        return QT_TRANSLATE_NOOP(
            "ProfileApproval",
            "Only approved profiles may be uploaded: the profile cannot be read to check its "
            "approval.");
    case Status::FileChanged:
        return QT_TRANSLATE_NOOP(
            "ProfileApproval",
            "Only approved profiles may be uploaded: the profile file was changed after it "
            "was loaded. Please load it again.");
    case Status::Unknown:
        return QT_TRANSLATE_NOOP("ProfileApproval",
                                 "Only approved profiles may be uploaded: the approvals cannot be read.");
    case Status::ChangedSinceApproval:
        return QT_TRANSLATE_NOOP(
            "ProfileApproval",
            "Only approved profiles may be uploaded: this profile was changed after it was "
            "approved, so its approval no longer holds.");
    // NotApproved shares the closing text; Approved never reaches here, since ApproveUpload allows
    // it before asking.
    case Status::NotApproved:
    case Status::Approved:
        break;
    }
    return QT_TRANSLATE_NOOP("ProfileApproval",
                             "Only approved profiles may be uploaded: this profile is not approved.");
}

} // namespace

UploadApproval ApproveUpload(const QSqlDatabase& db, const QString& profilePath, bool changed,
                             const QString& loadedSha256)
{
    const ApprovalStanding standing = ProfileApprovalStanding(db, profilePath, changed, loadedSha256);
    // Allowed when the bytes are approved or the setting is off; the approval is passed on when
    // there is one, and nullopt otherwise.
    if (standing.status == ApprovalStanding::Status::Approved || !standing.required) {
        UploadApproval allowed;
        allowed.approval = standing.approval;
        return allowed;
    }
    // The standing's reason (an unreadable file or failed lookup) goes with the refusal, which
    // Refuse logs.
    return Refuse(RefusalText(standing.status), profilePath, standing.reason);
}

} // namespace paramconfig
