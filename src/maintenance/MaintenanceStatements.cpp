/*
 * Holds two fixed statement lists and runs either one through RunMaintenanceSteps. That function
 * executes each statement on its own query, reports the step's progress positions once the
 * statement succeeds, and stops at the first failure. InitialiseData passes a progress callback.
 * DeleteMeasurementData turns its plain statements into steps without positions, so it reports no
 * progress.
 */
#include "MaintenanceStatements.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace paramconfig {

const QList<MaintenanceStep>& DataInitSteps()
{
    // Built once, on the first call. A step with two positions, such as the LogOper one, moves the
    // bar to 100 and then to 110.
    static const QList<MaintenanceStep> steps = {
        {QStringLiteral("Delete From dbo.DetBatch"), {10}},
        {QStringLiteral("Delete From dbo.DetRes"), {50}},
        {QStringLiteral("TRUNCATE TABLE dbo.DetWrite"), {70}},
        {QStringLiteral("Delete From dbo.LogOper"), {100, 110}},
        {QStringLiteral("Delete From dbo.ParaSets"), {120}},
    };
    return steps;
}

const QStringList& DeleteMeasurementStatements()
{
    static const QStringList statements = {
        QStringLiteral("DELETE FROM DetBatch WHERE 1=1"),
        QStringLiteral("DELETE FROM DetRes WHERE 1=1"),
        QStringLiteral("DELETE FROM DetRec WHERE 1=1"),
        QStringLiteral("DELETE FROM LogOper WHERE 1=1"),
    };
    return statements;
}

MaintenanceResult RunMaintenanceSteps(const QSqlDatabase& db, const QList<MaintenanceStep>& steps,
                                      const ProgressFn& progress)
{
    MaintenanceResult result;
    // A closed connection runs no statement and blames the first step, index 0, even when the list
    // is empty.
    if (!db.isOpen()) {
        result.ok = false;
        result.failedStep = 0;
        result.reason = QCoreApplication::translate(
            "MaintenanceStatements", "There is no open connection to the SQL Server or Data.mdb database.");
        return result;
    }
    for (int i = 0; i < steps.size(); ++i) {
        QSqlQuery query(db);
        if (!query.exec(steps[i].sql)) {
            result.ok = false;
            result.failedStep = i;
            result.reason = query.lastError().text();
            return result;
        }
        // Positions are reported only after the statement has succeeded, so a failure leaves the
        // bar at the last completed step.
        for (int position : steps[i].positions) {
            if (progress)
                progress(position);
        }
    }
    return result;
}

MaintenanceResult InitialiseData(const QSqlDatabase& db, const ProgressFn& progress)
{
    return RunMaintenanceSteps(db, DataInitSteps(), progress);
}

MaintenanceResult DeleteMeasurementData(const QSqlDatabase& db)
{
    QList<MaintenanceStep> steps;
    for (const QString& sql : DeleteMeasurementStatements())
        steps.append({sql, {}});
    return RunMaintenanceSteps(db, steps);
}

} // namespace paramconfig
