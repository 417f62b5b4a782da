#pragma once

// The signed-in operator of this run and the operation log rows written in their name.

#include "accounts/OperatorStore.h"
#include "base/Result.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace paramconfig {

// The operator logged in for this run; empty until a login succeeds and never
// cleared afterwards. Texts are trimmed and cut to the capacity noted.
// The password is not kept: whatever needs it is checked against the stored
// hash (OperatorStore::checkPassword).
struct SignedInOperator
{
    int RoleType = 0; // 1 = administrator, 2 = operator
    QString UserId;   // 8
    QString UserName; // 20
    QString DepId;    // 8
    QString DepName;  // 8
    QString LocalIP;  // 16
};

namespace OperatorLimits {
constexpr int UserId = 8;
constexpr int UserName = 20;
constexpr int PassWord = kLongestPassword; // the most characters a password has
// What a password field holds: more than a password has, so that a longer
// one typed or pasted is refused with a message instead of being cut.
constexpr int PassWordField = 64;
constexpr int DepId = 8;
constexpr int DepName = 8;
constexpr int LocalIP = 16;
} // namespace OperatorLimits

// The process-wide record.
SignedInOperator& CurrentOperator();

// The record for a signed-in account; LocalIP is left empty.
SignedInOperator OperatorFromRecord(const OperatorRecord& account);

// Appends a LogOper row for CurrentOperator with the local time, every value
// trimmed and bound (an empty remark is stored as empty text, not NULL).
// A failure returns the message "插入日志时失败!" with the database's
// message as its reason (see LogOperation, which tells it) and goes no
// further: the caller carries on.
Result WriteOperationLog(const QString& operTitle, const QString& operType, const QString& operMem,
                         const QString& subjectId = QString());

// The operation log's trail of sign-ins (title and type alike): a sign-in,
// a failed one and the lock a failure brought. The remark of a failed one
// holds the ID typed when it is an operator's (FailedSignInRemark).
inline const QString kLoginSystemTitle = QStringLiteral("Login system");
inline const QString kLoginFailedTitle = QStringLiteral("Login failed");
inline const QString kAccountLockedTitle = QStringLiteral("Account locked");
// An administrator gave an account the default password back
// (ResetOperatorPassword); the remark names the ID and the reason.
inline const QString kPasswordResetTitle = QStringLiteral("Password reset");
// An administrator ended a lock early (UnlockOperator); the remark names the ID.
inline const QString kAccountUnlockedTitle = QStringLiteral("Account unlocked");
// The program signed out for want of input (the idle lock).
inline const QString kIdleSignOutTitle = QStringLiteral("Idle sign-out");
// The trail's quiet check at start did not verify, as an administrator was
// told at sign-in; the remark holds what it found.
inline const QString kTrailCheckFailedTitle = QStringLiteral("Trail check failed");
// A profile was saved; the remark names the path and the SHA-256 of the
// settings text and of the workbook (ProfileSavedRemark).
inline const QString kProfileSavedTitle = QStringLiteral("Profile saved");
// "<settings path>; settings SHA-256 <hex>; workbook <path>; workbook SHA-256
// <hex>", each SHA-256 of the file as it now is on disk ("unreadable" for a
// file that cannot be read); an empty workbook path leaves out the workbook.
QString ProfileSavedRemark(const QString& settingsPath, const QString& workbookPath);
// Where a password typed again was checked, as the OperType of the rows a
// wrong one leaves (LogWrongPassword).
inline const QString kPasswordChangeCheck = QStringLiteral("Password change");
inline const QString kAdministratorCheck = QStringLiteral("Administrator check");
inline const QString kProfileApprovalCheck = QStringLiteral("Profile approval");

// Logs a wrong password given to a check of the signed-in operator's own
// password outside the login (where: kPasswordChangeCheck, ...), as the
// login logs it: a "Login failed" row naming the ID, and an "Account locked"
// row when that wrong password locked it, each with `where` as its OperType.
// Nothing for any other outcome.
Result LogWrongPassword(const SignInResult& check, const QString& id, const QString& where);

// The remark of a failed sign-in: the ID, or only its length where no operator
// has it, as whatever was typed as the ID may be a password typed into the wrong field.
QString FailedSignInRemark(const QString& id, bool known);

// An administrator's change to an account (TFormManger's Add, Modify and Delete).
inline const QString kOperatorAddedTitle = QStringLiteral("Operator added");
inline const QString kOperatorModifiedTitle = QStringLiteral("Operator modified");
inline const QString kOperatorDeletedTitle = QStringLiteral("Operator deleted");
// An administrator saved the lock-out limits and the idle sign-out period;
// the remark names each value changed, `MaxFailedLogins: 5 -> 3`.
inline const QString kLoginLimitsTitle = QStringLiteral("Sign-in limits saved");

// What an administrator must give to modify or delete an operator or to
// unlock an ID, kept in the log row: refused when empty (blanks trimmed).
QString ReasonMissingText();

// The fields of an account that differ, each with its old and new value, as
// `UserName: "old" -> "new"`, joined by ", "; empty when none differ. Only
// the details the record holds: never a password.
QString OperatorChanges(const OperatorRecord& before, const OperatorRecord& after);

// The remark of an account change: the ID, the reason, then what changed
// when there is something to say ("002; reason: ...; UserName: ...").
QString ReasonRemark(const QString& id, const QString& reason, const QString& changes = QString());

// The log row of an administrator's change to an account, made when the
// store has read the account as it was: in CurrentOperator's name at the
// local time, titled `title`, its remark naming the ID and the reason and,
// for a modification (`after` given), every field that changed.
OperatorStore::AccountLog AccountChangeLog(const QString& title, const QString& reason,
                                           const std::optional<OperatorRecord>& after = std::nullopt);

// The log row of an operator added, in CurrentOperator's name at the local
// time: the ID it got and every detail it was given, `003; UserName: "Jane",
// DepId: "", DepName: "", Mobile: "", RoleType: 2` (never the password).
OperatorStore::AccountLog AccountAddedLog();

// The log row of the sign-in limits saved, in CurrentOperator's name at the
// local time, naming each value that changed from the limits before
// ("MaxFailedLogins: 5 -> 3, IdleMinutes: 15 -> 10"; "no value changed").
OperatorStore::PolicyLog LoginLimitsLog(const LoginPolicy& after);

// Ends the lock of an operator ID before its time, for the signed-in
// administrator: the lock and the wrong passwords counted for it are cleared
// and an "Account unlocked" row naming the ID and the reason given
// (ReasonRemark; an empty reason is refused) is logged in the
// administrator's name, in one transaction. Refused for anyone but an
// administrator, and for the administrator's own ID: a lock set while signed
// in (wrong passwords typed on another desk, or in the password change here)
// is there to stop guessing at this very account, so another administrator
// ends it, or time does. An ID no longer locked at nowUtc is told as such
// (ok, nothing written).
Result UnlockOperator(const QString& id, const QString& reason, const QDateTime& nowUtc,
                      OperatorStore store = OperatorStore());

// Gives another operator's account the default password back, for the
// signed-in administrator, with the reason (refused when empty): its holder
// must choose a new password at the next sign-in, as a new operator does,
// and a lock on the ID ends. Logged ("Password reset", the ID and the
// reason) in one transaction with the change. Refused for anyone but an
// administrator, and for the administrator's own ID (changed with the old
// password instead).
Result ResetOperatorPassword(const QString& id, const QString& reason, OperatorStore store = OperatorStore());

// The ID proposed for a new operator: one above the highest numeric UserId
// ever given (OperatorStore::nextOperatorId), zero-padded to three digits ("001" for an empty table, "1000"
// after "999"). Returns an empty text and sets error when the database cannot be read.
QString NextOperatorId(QString* error = nullptr);

} // namespace paramconfig
