#pragma once

#include "accounts/OperatorStore.h"

#include <QSqlDatabase>
#include <QSqlQueryModel>

namespace paramconfig {

// The grid of the operators window: every account, by ID, with the columns
// UserId, UserName, DepId, DepName, Mobile and RoleType (no password), and
// LockedUntil: for an ID locked when the grid was read, the end of its lock
// as local time "yyyy-MM-dd HH:mm"; empty otherwise.
class OperatorListModel final : public QSqlQueryModel
{
    Q_DISABLE_COPY_MOVE(OperatorListModel)

public:
    OperatorListModel(const QSqlDatabase& db, QObject* parent);
    ~OperatorListModel() override;

    // Reads the table again; false, with the reason, when it cannot be read.
    bool reload(QString* error);
    // The account shown in a row (an empty record outside the rows).
    OperatorRecord operatorAt(int row) const;
    // Until when the row's ID was locked when the grid was read (UTC); an
    // invalid time when it was not, or outside the rows.
    QDateTime lockedUntilAt(int row) const;

    QVariant data(const QModelIndex& item, int role) const override;

private:
    QSqlDatabase m_db;
};

} // namespace paramconfig
