#pragma once

#include "base/Result.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace paramconfig {

// The statements that empty the tables of the SQL Server (or Data.mdb)
// database on the ODBC connection ADOConnect (store/DataModule.h). They run one
// by one, each committed on its own: a run that fails part-way leaves the
// statements before the failing one done. Nothing here shows a message; the
// maintenance dialogs do.

// One statement and the progress positions the bar shows after it.
struct MaintenanceStep
{
    QString sql;
    QList<int> positions;
};

// The data initialisation, in its order; the bar's maximum is
// kDataInitProgressMaximum and a complete run leaves it at 120.
const QList<MaintenanceStep>& DataInitSteps();
constexpr int kDataInitProgressMaximum = 170;

// The deletion of the measurement data (the connection settings dialog), in
// its order.
const QStringList& DeleteMeasurementStatements();

// What a run of statements did; reason: the database's message when one
// failed. The windows word the message.
struct MaintenanceResult : Result
{
    int failedStep = -1; // index of the statement that failed
};

// Reports each progress position as it is reached.
using ProgressFn = std::function<void(int position)>;

// Runs the steps in order on db and stops at the first that fails. A
// connection that is not open fails at the first step.
MaintenanceResult RunMaintenanceSteps(const QSqlDatabase& db, const QList<MaintenanceStep>& steps,
                                      const ProgressFn& progress = {});

// DataInitSteps() and DeleteMeasurementStatements() on db.
MaintenanceResult InitialiseData(const QSqlDatabase& db, const ProgressFn& progress = {});
MaintenanceResult DeleteMeasurementData(const QSqlDatabase& db);

} // namespace paramconfig
