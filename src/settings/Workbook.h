#pragma once

// The workbook saved with a profile: the template filled with the configuration's values.

#include "base/Result.h"
#include "settings/IndicatorSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace paramconfig {

enum class WorkbookVariant { Full, TemperatureOnly };

// The template that lies in the application directory.
inline constexpr const char* kWorkbookTemplateName = "Thermal indicator settings, USER.xlsx";

// What WriteSettingsWorkbook did. A failure's message is "Save failed!", or,
// for a template that cannot be used, the message the program has always
// shown for it ("Unable to connect to Microsoft Excel. ..."), which the window
// shows as an error; the reason says why in plain words. Success has no message.
struct WorkbookResult : Result
{
    bool templateUnusable = false;
};

// The question before replacing existing files: for one file the text the
// workbook has always asked with, for two one question naming both. The
// window asks it before it writes.
QString ReplaceFilesQuestion(const QStringList& paths);

// Fills a copy of the template with the configuration and saves it at path,
// replacing a file that is there. Shows nothing.
WorkbookResult WriteSettingsWorkbook(const TIndicatorSettings& settings, const QString& path,
                                     WorkbookVariant variant);

} // namespace paramconfig
