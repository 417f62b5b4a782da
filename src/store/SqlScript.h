#pragma once

#include <QString>
#include <QStringList>

// Splits SQL text into its statements at the semicolons that are outside
// quotes and comments. Blank statements are left out.
QStringList SplitSqlScript(const QString& script);
