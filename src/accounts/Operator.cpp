#include "Operator.h"

#include "accounts/OperatorStore.h"
#include "base/Clock.h"
#include "base/Text.h"

#include <QCoreApplication>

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
    entry.OperTime = NowLocal().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString error;
    if (!TOperatorStore().appendLog(entry, &error))
        return TResult::Failure(QCoreApplication::translate("Operator", "插入日志时失败!"), error);
    return {};
}

QString NextOperatorId(QString* error)
{
    QString id;
    if (!TOperatorStore().nextOperatorId(&id, error))
        return QString();
    return id;
}
