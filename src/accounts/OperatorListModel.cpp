/*
 * Fills the operators grid from one query on the model's connection. Where the server keeps the
 * accounts, its list function gives the rows as they are; on a desk's database, Operators is read
 * with each account's lock still in force joined beside it. reload must run before the rows mean
 * anything. lockedUntilAt reads the stored seconds back as UTC, data shows them as local time, and
 * operatorAt turns a row into an OperatorRecord.
 */
#include "OperatorListModel.h"

#include "accounts/AccountDetail.h"
#include "base/Clock.h"
#include "store/Statement.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace paramconfig {

using namespace AccountDetail;

OperatorListModel::OperatorListModel(const QSqlDatabase& db, QObject* parent)
    : QSqlQueryModel(parent), m_db(db)
{
}

OperatorListModel::~OperatorListModel() = default;

bool OperatorListModel::reload(QString* error)
{
    // The server's function gives every column itself, so no join or guard check is made here.
    if (AccountsOnServer(m_db)) {
        QSqlQuery query(m_db);
        if (!RunStatement(m_db, query, QStringLiteral("select * from paramconfig_api.list_operators()"), {},
                          error)) {
            // Cleared so that a failed reading never leaves the rows of an earlier one on show
            // beside the error.
            clear();
            return false;
        }
        setQuery(std::move(query));
        return true;
    }
    // The locks in force now, beside each account; a database whose guard
    // tables are missing (not brought up to date) has none to show.
    QSqlQuery query(m_db);
    const bool guard = m_db.tables().contains(QStringLiteral("LoginLocks"), Qt::CaseInsensitive);
    QStringList own;
    // Each column is taken from o and named back as itself ("o.UserId as UserId"), since
    // LoginLocks has a UserId too; RecordFrom then finds the names it reads.
    for (const QString& column : OperatorColumns(m_db).split(QStringLiteral(", ")))
        own << QStringLiteral("o.%1 as %1").arg(column);
    const QString sql =
        guard ? QStringLiteral(
                    "select %1, l.LockedUntil as LockedUntil from Operators o left join LoginLocks l "
                    "on l.UserId = o.UserId and l.LockedUntil > ? order by o.UserId")
                    .arg(own.join(QStringLiteral(", ")))
              : QStringLiteral("select %1, null as LockedUntil from Operators order by UserId")
                    .arg(OperatorColumns(m_db));
    // The one bound value is now in seconds since the epoch, so only a lock ending after now
    // joins; an ID whose lock ran out gets NULL, as every ID does without the guard tables.
    if (!RunStatement(m_db, query, sql, guard ? QVariantList{NowUtc().toSecsSinceEpoch()} : QVariantList{},
                      error)) {
        clear();
        return false;
    }
    setQuery(std::move(query));
    // setQuery can meet an error of its own while taking the query's rows; it is told like a
    // failed statement.
    if (lastError().isValid()) {
        Fail(error, DescribeStatementFailure(m_db, lastError()));
        return false;
    }
    return true;
}

QDateTime OperatorListModel::lockedUntilAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const QVariant end = record(row).value(QStringLiteral("LockedUntil"));
    // A NULL means no lock was in force when the grid was read; otherwise the value is seconds
    // since the epoch, read as UTC.
    return end.isNull() ? QDateTime() : QDateTime::fromSecsSinceEpoch(end.toLongLong(), Qt::UTC);
}

QVariant OperatorListModel::data(const QModelIndex& item, int role) const
{
    // Only the display of the LockedUntil column is rewritten; every other role, and every other
    // column, gives the stored value.
    if (role == Qt::DisplayRole && item.isValid() &&
        item.column() == record().indexOf(QStringLiteral("LockedUntil"))) {
        const QDateTime end = lockedUntilAt(item.row());
        return end.isValid() ? end.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
    }
    return QSqlQueryModel::data(item, role);
}

OperatorRecord OperatorListModel::operatorAt(int row) const
{
    // Outside the rows the record is default: empty texts, RoleType 0.
    if (row < 0 || row >= rowCount())
        return OperatorRecord{};
    return RecordFrom(record(row));
}

} // namespace paramconfig
