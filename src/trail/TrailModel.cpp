/*
 * Presents the trail rows that match one filter as a five-column table, read page by page from a
 * TrailReader. setFilter resets the model, replaces the reader and reads the first page. The view
 * then calls canFetchMore and fetchMore to append further pages of kPageRows. A failed read sets
 * m_failed, which stops further fetching until the next setFilter.
 */
#include "TrailModel.h"

#include <QCoreApplication>

namespace paramconfig {

TrailModel::TrailModel(const QSqlDatabase& db, QObject* parent) : QAbstractTableModel(parent), m_db(db) {}

TrailModel::~TrailModel() = default;

Result TrailModel::setFilter(const TrailFilter& filter)
{
    // The whole replacement sits inside one reset, so views drop the old rows and see the first
    // page in a single step. Clearing m_failed lets a new filter fetch again after an earlier
    // failure.
    beginResetModel();
    m_filter = filter;
    m_reader = std::make_unique<TrailReader>(m_db, filter);
    m_rows.clear();
    m_failed = false;
    const Result first = m_reader->next(kPageRows, &m_rows);
    m_failed = !first.ok;
    endResetModel();
    return first;
}

const TrailEntry* TrailModel::entryAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

int TrailModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TrailModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrailModel::data(const QModelIndex& index, int role) const
{
    const TrailEntry* entry = entryAt(index.row());
    // Tooltips show the same text as the cell; every other role gets an empty value.
    if (!entry || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    switch (index.column()) {
    case TimeColumn:
        return entry->time;
    case KindColumn:
        return TrailKindName(entry->kind);
    case OperatorColumn:
        // Gives the id alone when no name is known; otherwise it gives the id, a space and the
        // name.
        return entry->userName.isEmpty() ? entry->userId : entry->userId + QLatin1Char(' ') + entry->userName;
    case ActionColumn:
        return entry->action;
    case DetailsColumn:
        return entry->details;
    default:
        return {};
    }
}

QVariant TrailModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn:
        return QCoreApplication::translate("Trail", "Time");
    case KindColumn:
        return QCoreApplication::translate("Trail", "Kind");
    case OperatorColumn:
        return QCoreApplication::translate("Trail", "Operator");
    case ActionColumn:
        return QCoreApplication::translate("Trail", "Action");
    case DetailsColumn:
        return QCoreApplication::translate("Trail", "Details");
    default:
        return {};
    }
}

bool TrailModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_reader && !m_failed && !m_reader->atEnd();
}

void TrailModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    QList<TrailEntry> page;
    const Result read = m_reader->next(kPageRows, &page);
    if (!read.ok) {
        // Not tried again on every scroll; a new search starts over.
        m_failed = true;
        emit readFailed(read);
        return;
    }
    if (page.isEmpty())
        return;
    // New rows go after the current ones: with 200 rows and a full page of 200, the inserted range
    // is 200 to 399.
    beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + page.size() - 1));
    m_rows += page;
    endInsertRows();
}

} // namespace paramconfig
