/*
 * Holds the signed-in operator as one process-wide object, builds operator values from query rows,
 * writes operation log rows and proposes the next operator id. Text taken from the database passes
 * through TrimAsciiBlanks and is cut to the OperatorLimits capacities. A log row names whoever
 * CurrentOperator holds at the time of the call.
 */
#include "Operator.h"

#include "app/Clock.h"
#include "app/Prompt.h"
#include "data/DataModule.h"
#include "data/Shared.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

// A column missing from the row yields an empty, non-null text rather than a failure; a present
// value is trimmed, then cut to capacity characters.
QString Field(const QSqlRecord& row, const char* name, int capacity)
{
    const int index = row.indexOf(QLatin1String(name));
    if (index < 0)
        return QStringLiteral("");
    return TrimAsciiBlanks(row.value(index).toString()).left(capacity);
}

} // namespace

TCurrentOperator& CurrentOperator()
{
    // A function-local static, created on the first call and shared by every caller.
    static TCurrentOperator current;
    return current;
}

TCurrentOperator OperatorFromRecord(const QSqlRecord& row, const QString& typedPassword)
{
    TCurrentOperator op;
    op.UserId = Field(row, "UserId", OperatorLimits::UserId);
    op.UserName = Field(row, "UserName", OperatorLimits::UserName);
    op.DepId = Field(row, "DepId", OperatorLimits::DepId);
    op.DepName = Field(row, "DepName", OperatorLimits::DepName);
    const int role = row.indexOf(QLatin1String("RoleType"));
    // A missing RoleType column gives role 0.
    op.RoleType = role < 0 ? 0 : row.value(role).toInt();
    // The password comes from the typed text, not from the row, and is trimmed and cut like the
    // other fields.
    op.PassWord = TrimAsciiBlanks(typedPassword).left(OperatorLimits::PassWord);
    return op;
}

void WriteOperationLog(const QString& operTitle, const QString& operType, const QString& operMem)
{
    const TCurrentOperator& op = CurrentOperator();
    QSqlQuery query(ZConnection());
    // The values are bound to placeholders, so quotes in the texts need no escaping.
    bool ok = query.prepare(QStringLiteral(
        "Insert Into LogOper(UserId,UserName,OperTitle,OperType,OperMem,OperTime) values(?,?,?,?,?,?)"));
    if (ok) {
        query.addBindValue(TrimAsciiBlanks(op.UserId));
        query.addBindValue(TrimAsciiBlanks(op.UserName));
        query.addBindValue(TrimAsciiBlanks(operTitle));
        query.addBindValue(TrimAsciiBlanks(operType));
        query.addBindValue(TrimAsciiBlanks(operMem));
        query.addBindValue(NowLocal().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        ok = query.exec();
    }
    // A failed prepare or exec shows the driver's error text in an error prompt; the caller gets
    // no result either way.
    if (!ok)
        ShowPrompt(QStringLiteral("插入日志时失败!") + query.lastError().text(), QStringLiteral("提示"),
                   MsgError);
}

QString NextOperatorId(QString* error)
{
    // Numeric, not text order: "1000" sorts below "999" as text.
    QSqlQuery query(ZConnection());
    if (!query.exec(QStringLiteral("select max(cast(UserId as integer)) from Operators"))) {
        if (error)
            *error = query.lastError().text();
        return QString();
    }
    // An empty table gives a null max, so the first id is 001.
    if (!query.next() || query.value(0).isNull())
        return QStringLiteral("001");
    const qlonglong next = query.value(0).toLongLong() + 1;
    // The id is padded to at least three digits: a max of 41 gives 042, and a max of 999 gives
    // 1000.
    return QString::number(next).rightJustified(3, QLatin1Char('0'));
}
