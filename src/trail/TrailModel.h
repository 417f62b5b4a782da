#pragma once

// The trail as a list model that reads its rows as they are shown.

#include "trail/Trail.h"

#include <QAbstractTableModel>
#include <QSqlDatabase>

#include <memory>

namespace paramconfig {

// The rows of one filter, read a page at a time as the view scrolls
// (canFetchMore/fetchMore); never the whole trail at once. A page that cannot
// be read ends the list there and is told by readFailed; setFilter starts
// over.
class TrailModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrailModel)

public:
    enum Column { TimeColumn, KindColumn, OperatorColumn, ActionColumn, DetailsColumn, ColumnCount };
    static constexpr int kPageRows = 200;

    TrailModel(const QSqlDatabase& db, QObject* parent);
    ~TrailModel() override;

    // Shows the rows of this filter, from the newest: the first page is read
    // at once. Fails with the reason when it cannot be read (the list empty).
    Result setFilter(const TrailFilter& filter);
    const TrailFilter& filter() const { return m_filter; }
    // The row shown at this place; nullptr outside the rows.
    const TrailEntry* entryAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    void readFailed(const paramconfig::Result& result);

private:
    QSqlDatabase m_db;
    TrailFilter m_filter;
    std::unique_ptr<TrailReader> m_reader;
    QList<TrailEntry> m_rows;
    bool m_failed = false;
};

} // namespace paramconfig
