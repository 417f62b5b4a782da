/*
 * Implements the recording driver and its result. Each statement reaches RecordingResult::reset,
 * which appends it to the driver's list. The statement then succeeds, or fails when it equals
 * failOn. No result ever has rows. OpenRecordingAdoConnect replaces whatever connection holds the
 * ADOConnect name with one on a new driver, and opens it.
 */
#include "RecordingSqlDriver.h"

#include "store/DataModule.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVariant>

using namespace paramconfig;

namespace {

class RecordingResult final : public QSqlResult
{
public:
    explicit RecordingResult(const RecordingSqlDriver* driver) : QSqlResult(driver), m_driver(driver) {}

protected:
    // Results never carry rows: there is no data, every value is null, every fetch fails, and the
    // size is unknown (-1).
    QVariant data(int) override { return {}; }
    bool isNull(int) override { return true; }
    bool reset(const QString& sql) override
    {
        // The list lives on the driver, which the result holds only as const, so the cast is
        // needed to record into it.
        auto* driver = const_cast<RecordingSqlDriver*>(m_driver);
        driver->statements << sql;
        // The statement is recorded before this check, so a refused statement still shows in
        // statements.
        if (sql == driver->failOn) {
            setLastError(
                QSqlError(QStringLiteral("refused by the test"), QString(), QSqlError::StatementError));
            return false;
        }
        // Marked active and not a select, so the caller sees a finished command.
        setSelect(false);
        setActive(true);
        return true;
    }
    bool fetch(int) override { return false; }
    bool fetchFirst() override { return false; }
    bool fetchLast() override { return false; }
    int size() override { return -1; }
    int numRowsAffected() override { return 0; }
    QSqlRecord record() const override { return {}; }

private:
    const RecordingSqlDriver* m_driver;
};

} // namespace

// Opens without connecting anywhere; every connection argument is ignored.
bool RecordingSqlDriver::open(const QString&, const QString&, const QString&, const QString&, int,
                              const QString&)
{
    setOpen(true);
    setOpenError(false);
    return true;
}

void RecordingSqlDriver::close()
{
    setOpen(false);
}

QSqlResult* RecordingSqlDriver::createResult() const
{
    return new RecordingResult(this);
}

RecordingSqlDriver* OpenRecordingAdoConnect()
{
    // Closes and removes an earlier connection of the same name first, so addDatabase gets a free
    // name.
    if (QSqlDatabase::contains(kAdoConnectName)) {
        QSqlDatabase::database(kAdoConnectName, false).close();
        QSqlDatabase::removeDatabase(kAdoConnectName);
    }
    auto* driver = new RecordingSqlDriver;
    // The connection takes the driver; the returned pointer is usable only while that connection
    // exists.
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, kAdoConnectName);
    db.open();
    return driver;
}
