#include "OperationLog.h"

#include "accounts/Operator.h"
#include "base/Prompt.h"

#include <QCoreApplication>

using namespace paramconfig;

void LogOperation(const QString& operTitle, const QString& operType, const QString& operMem,
                  const QString& subjectId)
{
    const Result result = WriteOperationLog(operTitle, operType, operMem, subjectId);
    // The box has always carried the database's message in its text.
    if (!result.ok)
        ShowPrompt(result.message + result.reason, QCoreApplication::translate("OperationLog", "提示"),
                   MsgError);
}
