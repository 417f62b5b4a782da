#pragma once

// The lists of the upload window: the loggers of the automatic upload and the upload history.

#include <QDateTime>
#include <QStringList>

class QTableWidget;
class QWidget;

// A read-only list with one column a header, whole rows selected, the last
// column stretched.
QTableWidget* MakeUploadTable(QWidget* parent, const char* name, const QStringList& headers);
// Appends a row, each cell's text also its tool tip; a row that did not work is dark red.
void AppendUploadRow(QTableWidget* table, const QStringList& cells, bool ok);
// A time as the lists show it.
QString UploadTimeText(const QDateTime& time);
