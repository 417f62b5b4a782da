#pragma once

#include <QSqlDriver>
#include <QStringList>

// A database driver that records every statement it is given and runs none;
// the statement set with failOn fails with the message "refused by the
// test". It stands in for SQL Server where a run must get past statements
// that no real driver here accepts (TRUNCATE TABLE).
class RecordingSqlDriver final : public QSqlDriver
{
public:
    RecordingSqlDriver() = default;

    QStringList statements;
    QString failOn;

    bool hasFeature(DriverFeature) const override { return false; }
    bool open(const QString&, const QString&, const QString&, const QString&, int, const QString&) override;
    void close() override;
    QSqlResult* createResult() const override;
};

// Opens ADOConnect (store/DataModule.h) on a new recording driver, which the
// connection owns until CloseDatabase().
RecordingSqlDriver* OpenRecordingAdoConnect();
