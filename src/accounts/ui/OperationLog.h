#pragma once

#include <QString>

// The operation log as the windows write it.

// Appends a LogOper row (WriteOperationLog) and tells the operator when that
// fails: "插入日志时失败!" followed by the database's message, caption "提示",
// error icon. The caller carries on either way.
// subjectId: the operator the row is about, where it is one.
void LogOperation(const QString& operTitle, const QString& operType, const QString& operMem,
                  const QString& subjectId = QString());
