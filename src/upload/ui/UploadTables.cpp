/*
 * Shared pieces of the upload window's lists: a table builder, a row appender and the time format
 * both lists show.
 */
#include "UploadTables.h"

#include <QHeaderView>
#include <QTableWidget>

QTableWidget* MakeUploadTable(QWidget* parent, const char* name, const QStringList& headers)
{
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setObjectName(QLatin1String(name));
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return table;
}

void AppendUploadRow(QTableWidget* table, const QStringList& cells, bool ok)
{
    const int row = table->rowCount();
    table->insertRow(row);
    // Cells fill the columns left to right from index 0; each item set on the table belongs to it
    // afterwards.
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        item->setToolTip(cells[column]);
        if (!ok)
            item->setForeground(Qt::darkRed);
        table->setItem(row, column, item);
    }
}

QString UploadTimeText(const QDateTime& time)
{
    // Zero-padded fields from year down to second on a 24-hour clock, so the text sorts in time
    // order.
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
