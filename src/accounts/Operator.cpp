/*
 * Keeps the signed-in operator as one value shared by the whole process and turns it into log rows
 * that name that operator. It also holds the administrator actions that unlock an ID or reset a
 * password, and it builds the remarks those rows carry: file hashes, quoted reasons and lists of
 * changed fields. The checks run before anything reaches OperatorStore. The log builders return
 * closures, which the store calls with the account or limits as it read them inside its own
 * transaction, so each row describes what was really there before the change.
 */
#include "Operator.h"

#include "accounts/OperatorStore.h"
#include "base/Clock.h"
#include "base/Text.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

namespace paramconfig {

SignedInOperator& CurrentOperator()
{
    // A function-local static, made on first use; every caller gets the same object, so an
    // assignment through the returned reference is what MakeLogEntry and the administrator checks
    // see afterwards.
    static SignedInOperator current;
    return current;
}

SignedInOperator OperatorFromRecord(const OperatorRecord& account)
{
    SignedInOperator op;
    // Each text is trimmed first and then cut to its limit by LeftWhole, so blanks do not use up
    // the limit; Mobile is not carried over.
    op.UserId = LeftWhole(TrimAsciiBlanks(account.UserId), OperatorLimits::UserId);
    op.UserName = LeftWhole(TrimAsciiBlanks(account.UserName), OperatorLimits::UserName);
    op.DepId = LeftWhole(TrimAsciiBlanks(account.DepId), OperatorLimits::DepId);
    op.DepName = LeftWhole(TrimAsciiBlanks(account.DepName), OperatorLimits::DepName);
    op.RoleType = account.RoleType;
    return op;
}

namespace {

// A row in CurrentOperator's name, every value trimmed.
LogEntry MakeLogEntry(const QString& operTitle, const QString& operType, const QString& operMem,
                      const QDateTime& local)
{
    // The operator is read when the row is made; for the closures below that is when the store
    // calls them, not when they were built.
    const SignedInOperator& op = CurrentOperator();
    LogEntry entry;
    entry.UserId = TrimAsciiBlanks(op.UserId);
    entry.UserName = TrimAsciiBlanks(op.UserName);
    entry.OperTitle = TrimAsciiBlanks(operTitle);
    entry.OperType = TrimAsciiBlanks(operType);
    entry.OperMem = TrimAsciiBlanks(operMem);
    entry.At = local;
    // At keeps the QDateTime itself; OperTime is the same local moment as text, to the second.
    entry.OperTime = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return entry;
}

// A value as the remark shows it: quoted, a quote inside doubled.
QString Quoted(const QString& value)
{
    QString text = value;
    // Doubling keeps the value's end unambiguous: a"b becomes "a""b".
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

} // namespace

Result WriteOperationLog(const QString& operTitle, const QString& operType, const QString& operMem,
                         const QString& subjectId)
{
    LogEntry entry = MakeLogEntry(operTitle, operType, operMem, NowLocal());
    entry.SubjectId = TrimAsciiBlanks(subjectId);
    QString error;
    // A store failure gives a failed Result whose detail is the store's own message.
    if (!OperatorStore().appendLog(entry, &error))
        return Result::Failure(QCoreApplication::translate("Operator", "插入日志时失败!"), error);
    return {};
}

namespace {

QString FileSha256(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A file that cannot be opened or read gives the word unreadable in place of a hash, so the
    // remark is still made.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QStringLiteral("unreadable");
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

QString ProfileSavedRemark(const QString& settingsPath, const QString& workbookPath)
{
    // For example a.ini with no workbook gives "a.ini; settings SHA-256 " followed by the hex
    // digest; a workbook adds its own path and digest.
    QString remark = QStringLiteral("%1; settings SHA-256 %2").arg(settingsPath, FileSha256(settingsPath));
    if (!workbookPath.isEmpty())
        remark +=
            QStringLiteral("; workbook %1; workbook SHA-256 %2").arg(workbookPath, FileSha256(workbookPath));
    return remark;
}

QString FailedSignInRemark(const QString& id, bool known)
{
    if (known)
        return id;
    // For an unknown ID only its length is kept, not what was typed: "abc" gives "unknown ID, 3
    // characters".
    return id.size() == 1 ? QStringLiteral("unknown ID, 1 character")
                          : QStringLiteral("unknown ID, %1 characters").arg(id.size());
}

QString NextOperatorId(QString* error)
{
    QString id;
    if (!OperatorStore().nextOperatorId(&id, error))
        return QString();
    return id;
}

Result UnlockOperator(const QString& id, const QString& reason, const QDateTime& nowUtc, OperatorStore store)
{
    const SignedInOperator& op = CurrentOperator();
    // The refusals come in a fixed order: a RoleType other than 1, then the operator's own ID,
    // then a blank reason. Only after all three pass is the store touched.
    if (op.RoleType != 1)
        return Result::Failure(
            QCoreApplication::translate("Operator", "Only an administrator can unlock an operator ID."));
    if (TrimAsciiBlanks(id) == TrimAsciiBlanks(op.UserId))
        return Result::Failure(QCoreApplication::translate(
            "Operator", "You cannot unlock your own operator ID. Another administrator can unlock it, or "
                        "it unlocks itself when the lock runs out."));
    if (TrimAsciiBlanks(reason).isEmpty())
        return Result::Failure(ReasonMissingText());
    // The row is made before the store call but written only if a lock was really cleared. Its
    // time is nowUtc in local time, the same moment the store uses to decide whether the lock is
    // still running.
    LogEntry entry = MakeLogEntry(kAccountUnlockedTitle, kAccountUnlockedTitle,
                                  ReasonRemark(TrimAsciiBlanks(id), reason), nowUtc.toLocalTime());
    entry.SubjectId = TrimAsciiBlanks(id);
    bool wasLocked = false;
    QString error;
    if (!store.unlock(id, nowUtc, entry, &wasLocked, &error))
        return Result::Failure(QCoreApplication::translate("Operator", "Failed to unlock the operator ID!"),
                               error);
    // No lock found counts as success: either it had run out or there never was one, and no log
    // row is written.
    if (!wasLocked)
        return Result::Success(
            QCoreApplication::translate("Operator", "Operator ID %1 is no longer locked: there is nothing to "
                                                    "unlock.")
                .arg(TrimAsciiBlanks(id)));
    return Result::Success(
        QCoreApplication::translate("Operator", "Operator ID %1 is unlocked.").arg(TrimAsciiBlanks(id)));
}

Result ResetOperatorPassword(const QString& id, const QString& reason, OperatorStore store)
{
    const SignedInOperator& op = CurrentOperator();
    const QString shown = TrimAsciiBlanks(id);
    if (op.RoleType != 1)
        return Result::Failure(
            QCoreApplication::translate("Operator", "Only an administrator can reset a password."));
    if (shown == TrimAsciiBlanks(op.UserId))
        return Result::Failure(QCoreApplication::translate(
            "Operator", "You cannot reset your own password. Please change it with the old one instead."));
    if (TrimAsciiBlanks(reason).isEmpty())
        return Result::Failure(ReasonMissingText());
    bool found = false;
    QString error;
    // No record after the change is passed, so the remark holds only the ID and the quoted reason.
    // When found is false, no account was changed and no row was written.
    if (!store.resetPassword(id, AccountChangeLog(kPasswordResetTitle, reason), &found, &error))
        return Result::Failure(QCoreApplication::translate("Operator", "Failed to reset the password!"),
                               error);
    if (!found)
        return Result::Failure(
            QCoreApplication::translate("Operator", "Operator ID %1 does not exist.").arg(shown));
    return Result::Success(
        QCoreApplication::translate("Operator", "The password of operator ID %1 is the default password "
                                                "again; its holder must choose a new one at the next "
                                                "sign-in.")
            .arg(shown));
}

QString ReasonMissingText()
{
    return QCoreApplication::translate("Operator", "Please enter the reason for this change!");
}

QString OperatorChanges(const OperatorRecord& before, const OperatorRecord& after)
{
    struct Field
    {
        const char* name;
        QString old;
        QString now;
    };
    // Values are compared trimmed, so a change in blanks alone is not listed; RoleType is compared
    // as its number.
    const Field fields[] = {
        {"UserName", TrimAsciiBlanks(before.UserName), TrimAsciiBlanks(after.UserName)},
        {"DepId", TrimAsciiBlanks(before.DepId), TrimAsciiBlanks(after.DepId)},
        {"DepName", TrimAsciiBlanks(before.DepName), TrimAsciiBlanks(after.DepName)},
        {"Mobile", TrimAsciiBlanks(before.Mobile), TrimAsciiBlanks(after.Mobile)},
        {"RoleType", QString::number(before.RoleType), QString::number(after.RoleType)},
    };
    QStringList changes;
    for (const Field& field : fields) {
        // Only changed fields appear, always in this order: a UserName going from Li to Lee gives
        // UserName: "Li" -> "Lee". No change at all gives an empty string.
        if (field.old != field.now)
            changes << QStringLiteral("%1: %2 -> %3")
                           .arg(QLatin1String(field.name), Quoted(field.old), Quoted(field.now));
    }
    return changes.join(QStringLiteral(", "));
}

QString ReasonRemark(const QString& id, const QString& reason, const QString& changes)
{
    // Quoted, so that no reason can pass for the list of fields changed after it.
    QString remark =
        QStringLiteral("%1; reason: %2").arg(TrimAsciiBlanks(id), Quoted(TrimAsciiBlanks(reason)));
    if (!changes.isEmpty())
        remark += QStringLiteral("; ") + changes;
    return remark;
}

Result LogWrongPassword(const SignInResult& check, const QString& id, const QString& where)
{
    // Only a wrong password is logged here; every other outcome, an unknown ID included, gives
    // success and writes nothing.
    if (check.outcome != SignInResult::Outcome::WrongPassword)
        return Result::Success();
    const QString subject = TrimAsciiBlanks(id);
    const Result failed = WriteOperationLog(kLoginFailedTitle, where, subject, subject);
    // The lock row is written only after the failure row succeeded and only when this very attempt
    // set the lock; the first failure to write is the Result returned.
    if (!failed.ok || !check.lockedNow)
        return failed;
    return WriteOperationLog(kAccountLockedTitle, where, subject, subject);
}

OperatorStore::AccountLog AccountAddedLog()
{
    return [](const OperatorRecord& added) {
        // The ID stays unquoted as the remark's head and the texts are quoted. RoleType is filled
        // by a second arg because it is an int.
        const QString details =
            QStringLiteral("%1; UserName: %2, DepId: %3, DepName: %4, Mobile: %5, RoleType: %6")
                .arg(TrimAsciiBlanks(added.UserId), Quoted(TrimAsciiBlanks(added.UserName)),
                     Quoted(TrimAsciiBlanks(added.DepId)), Quoted(TrimAsciiBlanks(added.DepName)),
                     Quoted(TrimAsciiBlanks(added.Mobile)))
                .arg(added.RoleType);
        LogEntry entry = MakeLogEntry(kOperatorAddedTitle, kOperatorAddedTitle, details, NowLocal());
        entry.SubjectId = TrimAsciiBlanks(added.UserId);
        return entry;
    };
}

OperatorStore::PolicyLog LoginLimitsLog(const LoginPolicy& after)
{
    // after is captured by value. before comes from the store, which reads it in the same
    // transaction as the save, so the list names only what this save changed.
    return [after](const LoginPolicy& before) {
        const std::pair<const char*, std::pair<int, int>> values[] = {
            {"MaxFailedLogins", {before.MaxFailures, after.MaxFailures}},
            {"FailureWindowMinutes", {before.WindowMinutes, after.WindowMinutes}},
            {"LockMinutes", {before.LockMinutes, after.LockMinutes}},
            {"IdleMinutes", {before.IdleMinutes, after.IdleMinutes}},
            {"MinPasswordLength", {before.MinPasswordLength, after.MinPasswordLength}},
        };
        QStringList changes;
        for (const auto& [name, change] : values) {
            if (change.first != change.second)
                changes << QStringLiteral("%1: %2 -> %3")
                               .arg(QLatin1String(name))
                               .arg(change.first)
                               .arg(change.second);
        }
        // A save that changed nothing is still logged, with "no value changed".
        return MakeLogEntry(kLoginLimitsTitle, kLoginLimitsTitle,
                            changes.isEmpty() ? QStringLiteral("no value changed")
                                              : changes.join(QStringLiteral(", ")),
                            NowLocal());
    };
}

OperatorStore::AccountLog AccountChangeLog(const QString& title, const QString& reason,
                                           const std::optional<OperatorRecord>& after)
{
    // before is the account as the store found it. Without after, no change list is made, as for a
    // password reset; the subject is the trimmed ID from before.
    return [title, reason, after](const OperatorRecord& before) {
        const QString changes = after ? OperatorChanges(before, *after) : QString();
        LogEntry entry = MakeLogEntry(title, title, ReasonRemark(before.UserId, reason, changes), NowLocal());
        entry.SubjectId = TrimAsciiBlanks(before.UserId);
        return entry;
    };
}

} // namespace paramconfig
