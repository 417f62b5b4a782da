#pragma once

#include <QString>
#include <QStringList>

namespace paramconfig {

// Splits SQL text into its statements at the semicolons that are outside
// quotes, PostgreSQL's dollar quotes and comments. Blank statements are left
// out.
QStringList SplitSqlScript(const QString& script);

} // namespace paramconfig
