#pragma once

#include "settings/IndicatorSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

enum class WorkbookVariant { Full, TemperatureOnly };

// The template that lies in the application directory.
inline constexpr const char* kWorkbookTemplateName = "Thermal indicator settings, USER.xlsx";

enum class WorkbookResult {
    Saved,    // the workbook was written
    Declined, // the user chose not to replace an existing file; nothing written, no error
    Failed,   // a message has been shown; the calling operation ends silently
};

// Whether the full variant still asks before replacing an existing file.
enum class WorkbookReplace {
    Ask,
    Confirmed, // the caller has asked already
};

// The question before replacing existing files: for one file the text the
// workbook has always asked with, for two one question naming both.
QString ReplaceFilesQuestion(const QStringList& paths);

// Fills a copy of the template with the configuration and saves it at path.
// Shows its own messages (replace question, failures); failureNote, when
// given, ends the detail of every failure message.
WorkbookResult WriteSettingsWorkbook(const TIndicatorSettings& settings, const QString& path,
                                     WorkbookVariant variant, WorkbookReplace replace = WorkbookReplace::Ask,
                                     const QString& failureNote = QString());
