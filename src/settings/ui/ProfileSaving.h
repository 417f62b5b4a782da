#pragma once

// Saving a profile from an editor: the settings text and its workbook, with the questions asked first.

#include "settings/IndicatorSettings.h"
#include "settings/Workbook.h"

#include <QString>

class QWidget;

class ConfigEditor;

// The saving flows the configuration windows share; each window passes its
// own workbook variant.

// Today's date as the proposed file names carry it, "ddMMyyyy".
QString FileDateStamp();

// A profile or workbook never replaces one of the program's own files (its
// settings, its database, the workbook template, the program itself): true,
// after telling the operator, when path is one of them.
bool RefusedAsProgramFile(const QString& path);

// Writes the workbook of the variant at path, replacing a file that is there,
// and tells the operator of a failure: a template that cannot be used as an
// error, any other failure as "Save failed!", each with its reason as the
// detail, which failureNote, when given, ends. Returns whether it was written.
bool SaveWorkbook(const paramconfig::TIndicatorSettings& settings, const QString& path,
                  paramconfig::WorkbookVariant variant, const QString& failureNote = QString());

// Writes the operation log's row of a profile saved by the signed-in
// operator: the settings text's path and SHA-256, and the workbook's when it
// was written (an empty bookPath: it was not).
void LogProfileSaved(const QString& textPath, const QString& bookPath);

// One question before a profile and its workbook are written over files that
// are there (No is the default; an approved profile's question says that the
// approval is lost): true to go on, also when neither file is there.
bool ConfirmReplacing(const QString& textPath, const QString& bookPath);

// "Save As Profile": the check with the given incomplete-parameter message,
// a name for the settings text and one for the workbook of the variant, then,
// when either file exists, one question before anything is written (No writes
// neither), the text, the workbook, the log row (LogProfileSaved), "Save successed!". A cancelled dialog ends
// the flow with nothing written; the writers report their failures, and a
// failed workbook's message says that the text was written.
void SaveEditorAsProfile(QWidget* parent, ConfigEditor& editor, const QString& incompleteMessage,
                         paramconfig::WorkbookVariant variant);

// "Save As Excel": proposes "Thermal indicator settings, USER-" + date +
// ".xlsx" (a bare name, no folder) and, when confirmed, writes the workbook of
// the variant; the full workbook asks before it replaces a file. It checks
// nothing and reports no success.
void SaveAsExcel(QWidget* parent, const paramconfig::TIndicatorSettings& settings,
                 paramconfig::WorkbookVariant variant);
