#include "Operator.h"

#include "accounts/OperatorStore.h"
#include "base/Clock.h"
#include "base/Text.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

TCurrentOperator& CurrentOperator()
{
    static TCurrentOperator current;
    return current;
}

TCurrentOperator OperatorFromRecord(const TOperatorRecord& account)
{
    TCurrentOperator op;
    op.UserId = TrimAsciiBlanks(account.UserId).left(OperatorLimits::UserId);
    op.UserName = TrimAsciiBlanks(account.UserName).left(OperatorLimits::UserName);
    op.DepId = TrimAsciiBlanks(account.DepId).left(OperatorLimits::DepId);
    op.DepName = TrimAsciiBlanks(account.DepName).left(OperatorLimits::DepName);
    op.RoleType = account.RoleType;
    return op;
}

TResult WriteOperationLog(const QString& operTitle, const QString& operType, const QString& operMem)
{
    const TCurrentOperator& op = CurrentOperator();
    TLogEntry entry;
    entry.UserId = TrimAsciiBlanks(op.UserId);
    entry.UserName = TrimAsciiBlanks(op.UserName);
    entry.OperTitle = TrimAsciiBlanks(operTitle);
    entry.OperType = TrimAsciiBlanks(operType);
    entry.OperMem = TrimAsciiBlanks(operMem);
    entry.At = NowLocal();
    entry.OperTime = entry.At.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString error;
    if (!TOperatorStore().appendLog(entry, &error))
        return TResult::Failure(QCoreApplication::translate("Operator", "插入日志时失败!"), error);
    return {};
}

namespace {

QString FileSha256(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QStringLiteral("unreadable");
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

QString ProfileSavedRemark(const QString& settingsPath, const QString& workbookPath)
{
    QString remark = QStringLiteral("%1; settings SHA-256 %2").arg(settingsPath, FileSha256(settingsPath));
    if (!workbookPath.isEmpty())
        remark +=
            QStringLiteral("; workbook %1; workbook SHA-256 %2").arg(workbookPath, FileSha256(workbookPath));
    return remark;
}

QString FailedSignInRemark(const QString& id, bool known)
{
    return known ? id : QStringLiteral("unknown ID, %1 characters").arg(id.size());
}

QString NextOperatorId(QString* error)
{
    QString id;
    if (!TOperatorStore().nextOperatorId(&id, error))
        return QString();
    return id;
}

TResult UnlockOperator(const QString& id, const QDateTime& nowUtc, TOperatorStore store)
{
    const TCurrentOperator& op = CurrentOperator();
    if (op.RoleType != 1)
        return TResult::Failure(
            QCoreApplication::translate("Operator", "Only an administrator can unlock an operator ID."));
    if (TrimAsciiBlanks(id) == TrimAsciiBlanks(op.UserId))
        return TResult::Failure(QCoreApplication::translate(
            "Operator", "You cannot unlock your own operator ID. Another administrator can unlock it, or "
                        "it unlocks itself when the lock runs out."));
    TLogEntry entry;
    entry.UserId = TrimAsciiBlanks(op.UserId);
    entry.UserName = TrimAsciiBlanks(op.UserName);
    entry.OperTitle = kAccountUnlockedTitle;
    entry.OperType = kAccountUnlockedTitle;
    entry.OperMem = TrimAsciiBlanks(id);
    entry.At = nowUtc.toLocalTime();
    entry.OperTime = entry.At.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    bool wasLocked = false;
    QString error;
    if (!store.unlock(id, nowUtc, entry, &wasLocked, &error))
        return TResult::Failure(QCoreApplication::translate("Operator", "Failed to unlock the operator ID!"),
                                error);
    if (!wasLocked)
        return TResult::Success(
            QCoreApplication::translate("Operator", "Operator ID %1 is no longer locked: there is nothing to "
                                                    "unlock.")
                .arg(TrimAsciiBlanks(id)));
    return TResult::Success(
        QCoreApplication::translate("Operator", "Operator ID %1 is unlocked.").arg(TrimAsciiBlanks(id)));
}
