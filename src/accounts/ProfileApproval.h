#pragma once

// Approved profiles: an administrator signs a saved profile with the password typed again, and a site may
// let only profiles approved as they stand reach a logger.
//
// An approval is a row of ProfileApprovals (store/Schema.cpp) holding the
// signer's ID and name, the time (local and UTC), the meaning "approved", the
// profile's path and the SHA-256 of its bytes. It holds for those bytes only:
// a profile changed afterwards hashes differently and has no approval, and a
// copy of an approved profile under another name (the same bytes) has the
// one its bytes were given. Rows are only ever added.
//
// Whether only approved profiles may be uploaded is a setting of the whole
// database (table SiteSettings), not of Config.ini: it binds every desk that
// shares the database, and an operator who can edit their own Config.ini
// cannot turn it off. An administrator sets it in the operators window.

#include "accounts/OperatorStore.h"
#include "base/Result.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace paramconfig {

// The meaning every approval states.
inline const QString kApprovedMeaning = QStringLiteral("approved");

// The operation log's rows of this part (title and type alike): a profile
// signed (the remark names the approval, the profile and its SHA-256), an
// upload or an automatic upload refused for want of an approval (the remark
// names the profile and why), and the site setting changed.
inline const QString kProfileApprovedTitle = QStringLiteral("Profile approved");
inline const QString kUploadRefusedTitle = QStringLiteral("Upload refused");
inline const QString kSiteSettingTitle = QStringLiteral("Site setting changed");

// A profile is a few kilobytes; anything past this is not one and is not read.
inline constexpr qint64 kMaxApprovedProfileBytes = 1024 * 1024;

// One row of ProfileApprovals.
struct ProfileApproval
{
    qint64 id = 0;
    QString signerId;
    QString signerName;
    QString signedAt;  // local "yyyy-MM-dd HH:mm:ss"
    QString signedUtc; // "yyyy-MM-ddTHH:mm:ssZ"
    QString meaning;   // kApprovedMeaning
    QString profilePath;
    QString sha256; // hex, of the profile's bytes when it was signed
};

// How an approval is named in the upload history and its export: "#<id>
// approved by <signer ID> <signer name> <local time>".
QString DescribeApproval(const ProfileApproval& approval);

// The hex SHA-256 of a profile's bytes as they are now. Refused, with the
// reason, for anything that is not a regular file, one larger than
// kMaxApprovedProfileBytes, or one that cannot be read.
Result ProfileSha256(const QString& path, QString* sha256);

// Signs the profile at path as approved, for the signed-in operator
// (CurrentOperator) with the password typed again. Refused for anyone but an
// administrator. The password is checked through the sign-in guard
// (OperatorStore::checkPassword), so a wrong one is counted and may lock
// the ID as at sign-in (the lock is logged as "Account locked"). The approval
// row and its "Profile approved" log row are written in one transaction.
// *made, when given, receives the row. With shownSha256, the hash of the bytes
// the administrator was shown (the profile as a window loaded it), a file
// changed since is refused before the password is checked: nobody signs
// bytes they have not seen.
Result SignProfile(const QSqlDatabase& db, const QString& path, const QString& password,
                   const QDateTime& nowUtc, ProfileApproval* made = nullptr,
                   const QString& shownSha256 = QString());

// The latest approval of exactly these bytes (by their SHA-256); nullopt in
// *found when there is none.
bool FindApproval(const QSqlDatabase& db, const QString& sha256, std::optional<ProfileApproval>* found,
                  QString* error);
// Whether any approval was given for a profile of this path (with other bytes
// or these), so that a refusal can say "changed since it was approved".
bool PathWasApproved(const QSqlDatabase& db, const QString& path, bool* approved, QString* error);

// The site setting "only approved profiles": off by default (no row, or a
// database not yet brought up to date).
bool OnlyApprovedProfiles(const QSqlDatabase& db, bool* on, QString* error);
// Sets it, for an administrator only, and logs the change ("Site setting
// changed", the remark "Only approved profiles: on" or "off") in one transaction.
Result SetOnlyApprovedProfiles(const QSqlDatabase& db, bool on);

// The site's name, printed at the head of the trail's reports: a site setting
// of the database (SiteSettings, SiteName), so every desk of a shared
// database prints the same, set by an administrator and logged. Empty when
// none is set (or the database is not yet brought up to date).
inline constexpr int kLongestSiteName = 100;
bool SiteNameSetting(const QSqlDatabase& db, QString* name, QString* error);
// The name a report prints: the setting, else the [Site] Name of the site's
// configuration (store/SiteConfig.h) an earlier version used.
QString ReportSiteName(const QSqlDatabase& db);
// Sets it (trimmed; empty clears it), for an administrator only: at most
// kLongestSiteName characters, no control characters. The change is logged
// ("Site setting changed", the remark `Site name: "old" -> "new"`) in the same
// transaction.
Result SetSiteName(const QSqlDatabase& db, const QString& name);

// Where a profile stands with its approval, as the upload window shows it
// before an upload (ProfileApprovalStanding).
struct ApprovalStanding
{
    enum class Status {
        NoProfile,            // no profile loaded
        Edited,               // the configuration was changed after loading
        Unreadable,           // the profile file cannot be read (reason)
        FileChanged,          // the file's bytes are not those loaded
        Unknown,              // the approvals cannot be read (reason)
        NotApproved,          // never approved
        ChangedSinceApproval, // approved once, with other bytes
        Approved              // approval holds the approval of these bytes
    };
    Status status = Status::NoProfile;
    // The site setting "only approved profiles", as ApproveUpload reads it.
    bool required = false;
    std::optional<ProfileApproval> approval;
    QString reason;

    // In a line: "Approval: #3 approved by 001 Admin 2026-12-13 10:00:00",
    // or why there is none, with "Only approved profiles may be uploaded."
    // where the site requires one.
    QString describe() const;
};

// The same checks as ApproveUpload below, without refusing or logging.
ApprovalStanding ProfileApprovalStanding(const QSqlDatabase& db, const QString& profilePath, bool changed,
                                         const QString& loadedSha256 = QString());

// What an upload of a profile may rely on.
struct UploadApproval : Result
{
    UploadApproval() : Result{true, {}, {}} {}
    // The approval the upload relies on; nullopt when there is none (allowed
    // only with the site setting off).
    std::optional<ProfileApproval> approval;
};

// Decides whether a configuration loaded from profilePath may be uploaded.
// `changed` says that what is to be written is no longer what the profile
// held (edited after loading); `loadedSha256`, where not empty, is the hash of
// the bytes the configuration was loaded from, so that a file changed on the
// disk since then is seen as changed too.
//
// With "only approved profiles" off, every upload is allowed; it names the
// approval of the profile's bytes where there is one and the profile is
// unchanged. With it on, an upload with no profile, of a changed or
// unreadable one, or of one whose bytes have no approval is refused with a
// message that says which, and the refusal is logged ("Upload refused") in
// the name of the signed-in operator. Where the setting cannot be read now
// (the database gone meanwhile), the value this run last read holds, else
// its default: an upload whose history row waits for the database still
// goes ahead. With it on, an approval that cannot be looked up refuses.
UploadApproval ApproveUpload(const QSqlDatabase& db, const QString& profilePath, bool changed,
                             const QString& loadedSha256 = QString());

} // namespace paramconfig
