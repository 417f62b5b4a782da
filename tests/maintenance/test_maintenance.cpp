/*
 * Tests the maintenance routines: the ordered data initialisation, the deletion of measurement
 * data, and the barcode.ini print settings. The database tests run against a SQLite database
 * opened through the ODBC driver (`MaintenanceDatabase`) or against a `RecordingSqlDriver` that
 * logs each statement and refuses a chosen one. Each test gets a fresh `TestAppDir` in `init`, and
 * `cleanup` releases the test database, then the program's connection, then the directory.
 * Data-driven rows fix the expected failed step, the progress positions passed to the callback,
 * the reason text and the per-table counts from `RowCounts`.
 */
#include "MaintenanceDatabase.h"
#include "RecordingSqlDriver.h"
#include "TestAppDir.h"
#include "TestFiles.h"
#include "base/IniFile.h"
#include "maintenance/MaintenanceStatements.h"
#include "maintenance/PrintSettings.h"
#include "store/DataModule.h"

#include <QDir>
#include <QtTest>

#include <memory>

using namespace paramconfig;

namespace {

// The statements `InitialiseData` is expected to send, in order. `dataInitRunsStatementsInOrder`
// indexes this list to choose the refused statement and slices it to compare what was sent.
const QStringList kDataInitStatements = {
    QStringLiteral("Delete From dbo.DetBatch"),    QStringLiteral("Delete From dbo.DetRes"),
    QStringLiteral("TRUNCATE TABLE dbo.DetWrite"), QStringLiteral("Delete From dbo.LogOper"),
    QStringLiteral("Delete From dbo.ParaSets"),
};

// Tables in the order of MaintenanceDatabase::tables(): DetBatch, DetRes,
// DetRec, DetWrite, ParaSets, LogOper. -1: the table is missing.
using Counts = QList<int>;

} // namespace

class TestMaintenance : public QObject
{
    Q_OBJECT

private slots:
    // Every test starts in a new application directory, so files written by one test never reach
    // the next.
    void init() { m_dir = std::make_unique<TestAppDir>(); }
    // The directory is released last, after the test database and the program's connection, which
    // may both use its files.
    void cleanup()
    {
        m_db.reset();
        CloseDatabase();
        m_dir.reset();
    }

    // --- the data initialisation

    // On a real ODBC driver: the statements run in order, each position is
    // reached after its statement, and the run stops at the first statement
    // the database refuses. SQLite refuses TRUNCATE, so a run over complete
    // tables stops there.
    void dataInitOnOdbcDriver_data()
    {
        QTest::addColumn<QString>("arrange");
        QTest::addColumn<int>("failedStep");
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<QString>("errorNames");
        QTest::addColumn<Counts>("counts");
        // No arrangement: the two deletes succeed, reporting 10 and 50, and then step 2 fails.
        // DetBatch and DetRes end empty, and the tables after the failure keep their two rows.
        QTest::newRow("stops at TRUNCATE")
            << QString() << 2 << QList<int>{10, 50} << "TRUNCATE" << Counts{0, 0, 2, 2, 2, 2};
        // Deleting from tables that are already empty still succeeds, so the run reaches TRUNCATE
        // exactly as in the row above.
        QTest::newRow("empty tables are no failure")
            << "delete from DetBatch; delete from DetRes" << 2 << QList<int>{10, 50} << "TRUNCATE"
            << Counts{0, 0, 2, 2, 2, 2};
        // With DetBatch dropped, step 0 fails before any position is reported. Its count is -1 and
        // every other table is untouched.
        QTest::newRow("first table missing")
            << "drop table DetBatch" << 0 << QList<int>{} << "DetBatch" << Counts{-1, 2, 2, 2, 2, 2};
        QTest::newRow("second table missing")
            << "drop table DetRes" << 1 << QList<int>{10} << "DetRes" << Counts{0, -1, 2, 2, 2, 2};
    }
    void dataInitOnOdbcDriver()
    {
        QFETCH(QString, arrange);
        QFETCH(int, failedStep);
        QFETCH(QList<int>, positions);
        QFETCH(QString, errorNames);
        QFETCH(Counts, counts);
        openOdbcDatabase(arrange);
        // A failed `QVERIFY` inside `openOdbcDatabase` returns only from that helper, so this
        // check stops the test after a failed arrangement.
        if (QTest::currentTestFailed())
            return;

        QList<int> seen;
        // The callback records every progress position in the order it is reported.
        const MaintenanceResult result = InitialiseData(ADOConnect(), [&](int p) { seen << p; });
        QVERIFY(!result.ok);
        QCOMPARE(result.failedStep, failedStep);
        QVERIFY2(result.reason.contains(errorNames), qPrintable(result.reason));
        QCOMPARE(seen, positions);
        // Besides the result fields, the row counts show which statements actually took effect.
        QCOMPARE(RowCounts(*m_db), counts);
    }

    // Where every statement is accepted (a stand-in for SQL Server), the
    // five run in order with all their positions; where one is refused, the
    // run ends with it.
    void dataInitRunsStatementsInOrder_data()
    {
        QTest::addColumn<int>("failing"); // index into kDataInitStatements, -1 none
        QTest::addColumn<QList<int>>("positions");
        // Five statements give six positions, and a refused statement adds none of its own.
        // Refusing index 4 therefore leaves 10, 50, 70, 100 and 110, all reached before ParaSets.
        QTest::newRow("all accepted") << -1 << QList<int>{10, 50, 70, 100, 110, 120};
        QTest::newRow("first refused") << 0 << QList<int>{};
        QTest::newRow("TRUNCATE refused") << 2 << QList<int>{10, 50};
        QTest::newRow("LogOper refused") << 3 << QList<int>{10, 50, 70};
        QTest::newRow("last refused") << 4 << QList<int>{10, 50, 70, 100, 110};
    }
    void dataInitRunsStatementsInOrder()
    {
        QFETCH(int, failing);
        QFETCH(QList<int>, positions);
        // The driver logs every statement sent through `ADOConnect`, and `failOn` names the one
        // statement it refuses.
        RecordingSqlDriver* driver = OpenRecordingAdoConnect();
        if (failing >= 0)
            driver->failOn = kDataInitStatements[failing];

        QList<int> seen;
        const MaintenanceResult result = InitialiseData(ADOConnect(), [&](int p) { seen << p; });
        QCOMPARE(result.ok, failing < 0);
        QCOMPARE(result.failedStep, failing);
        // The refused statement is itself logged, so for failing 2 the log holds the first three
        // statements: `mid(0, 3)`.
        QCOMPARE(driver->statements,
                 failing < 0 ? kDataInitStatements : kDataInitStatements.mid(0, failing + 1));
        QCOMPARE(seen, positions);
        // The progress maximum is pinned at 170, above the last position (120) that the callback
        // ever receives.
        QCOMPARE(kDataInitProgressMaximum, 170);
    }

    // Mode "2" opens no ODBC connection: both runs fail at their first
    // statement and say why.
    void withoutOdbcConnectionFirstStatementFails()
    {
        // Nothing here opens the ODBC database, so `ADOConnect` has no usable connection and each
        // run fails at its first statement.
        QList<int> seen;
        const MaintenanceResult init = InitialiseData(ADOConnect(), [&](int p) { seen << p; });
        QVERIFY(!init.ok);
        QCOMPARE(init.failedStep, 0);
        QVERIFY(!init.reason.isEmpty());
        QVERIFY(seen.isEmpty());
        const MaintenanceResult deletion = DeleteMeasurementData(ADOConnect());
        QVERIFY(!deletion.ok);
        QCOMPARE(deletion.failedStep, 0);
    }

    // --- the deletion of measurement data

    void deleteMeasurementDataOnOdbcDriver_data()
    {
        QTest::addColumn<QString>("arrange");
        QTest::addColumn<int>("failedStep");
        QTest::addColumn<Counts>("counts");
        // The deletion empties DetBatch, DetRes, DetRec and LogOper, and leaves DetWrite and
        // ParaSets at two rows each.
        QTest::newRow("four tables emptied") << QString() << -1 << Counts{0, 0, 0, 2, 2, 0};
        QTest::newRow("already empty") << "delete from DetBatch; delete from DetRes; delete from DetRec" << -1
                                       << Counts{0, 0, 0, 2, 2, 0};
        // With DetRec missing, step 2 fails after DetBatch and DetRes are emptied, and LogOper
        // keeps its two rows because nothing after the failure runs.
        QTest::newRow("third table missing") << "drop table DetRec" << 2 << Counts{0, 0, -1, 2, 2, 2};
    }
    void deleteMeasurementDataOnOdbcDriver()
    {
        QFETCH(QString, arrange);
        QFETCH(int, failedStep);
        QFETCH(Counts, counts);
        openOdbcDatabase(arrange);
        if (QTest::currentTestFailed())
            return;

        const MaintenanceResult result = DeleteMeasurementData(ADOConnect());
        QCOMPARE(result.ok, failedStep < 0);
        QCOMPARE(result.failedStep, failedStep);
        if (failedStep >= 0)
            QVERIFY2(result.reason.contains(QLatin1String("DetRec")), qPrintable(result.reason));
        QCOMPARE(RowCounts(*m_db), counts);
    }

    // --- barcode.ini

    void readsStoredValuesAndDefaults_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file
        QTest::addColumn<QStringList>("expected");
        // With no file, each field falls back to its default: height 60, XPoint 220, YPoint 280.
        QTest::newRow("no file") << QByteArray() << QStringList{"60", "220", "280"};
        QTest::newRow("all keys") << QByteArray("[style]\r\nheight=45.5\r\nXPoint=100\r\nYPoint=7\r\n")
                                  << QStringList{"45.5", "100", "7"};
        // Section and key names are matched without regard to case, and only the missing XPoint
        // falls back to its default.
        QTest::newRow("names in another case, one key missing")
            << QByteArray("[STYLE]\r\nHEIGHT=30\r\nypoint=12\r\n") << QStringList{"30", "220", "12"};
        // A key that is present but empty reads as empty, not as the default.
        QTest::newRow("empty value is kept empty")
            << QByteArray("[style]\r\nheight=\r\n") << QStringList{"", "220", "280"};
    }
    void readsStoredValuesAndDefaults()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expected);
        // An empty byte array in the data marks the row with no file on disk.
        if (!file.isEmpty())
            QVERIFY(m_dir->writeFile(QStringLiteral("barcode.ini"), file));
        const PrintSettings settings = ReadPrintSettings();
        QCOMPARE((QStringList{settings.height, settings.xPoint, settings.yPoint}), expected);
    }

    void writeKeepsTheRestOfTheFile()
    {
        // Besides [style], the file holds a comment, another section, a key (`font`) the settings
        // do not own, and a `height` key in a later section. Only the three [style] values may
        // change, in place, with the order, the CRLF line ends and [other] kept.
        const QByteArray before = "; label printer\r\n[printer]\r\nname=Zebra\r\n"
                                  "[style]\r\nheight=60\r\nfont=3\r\nXPoint=220\r\nYPoint=280\r\n"
                                  "[other]\r\nheight=1\r\n";
        QVERIFY(m_dir->writeFile(QStringLiteral("barcode.ini"), before));
        PrintSettings settings;
        settings.height = QStringLiteral("45.5");
        settings.xPoint = QStringLiteral("96");
        settings.yPoint = QStringLiteral("0");
        QString error;
        QVERIFY2(WritePrintSettings(settings, &error), qPrintable(error));
        QCOMPARE(ReadAll(BarcodeIniPath()),
                 QByteArray("; label printer\r\n[printer]\r\nname=Zebra\r\n"
                            "[style]\r\nheight=45.5\r\nfont=3\r\nXPoint=96\r\nYPoint=0\r\n"
                            "[other]\r\nheight=1\r\n"));
    }

    // Only height is set, yet the file also gets XPoint 220 and YPoint 280.
    void firstWriteCreatesTheFile()
    {
        PrintSettings settings;
        settings.height = QStringLiteral("50");
        QVERIFY(WritePrintSettings(settings));
        const IniFile ini(BarcodeIniPath());
        QCOMPARE(ini.readString(QStringLiteral("style"), QStringLiteral("height"), QString()),
                 QStringLiteral("50"));
        QCOMPARE(ini.readString(QStringLiteral("style"), QStringLiteral("XPoint"), QString()),
                 QStringLiteral("220"));
        QCOMPARE(ini.readString(QStringLiteral("style"), QStringLiteral("YPoint"), QString()),
                 QStringLiteral("280"));
    }

    void unwritableFileIsReported()
    {
        // A directory at the file's path makes the write fail, and the error text must name that
        // path.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("barcode.ini")));
        QString error;
        QVERIFY(!WritePrintSettings(PrintSettings(), &error));
        QVERIFY2(error.contains(BarcodeIniPath()), qPrintable(error));
    }

    void heightMustBeADecimalNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("whole") << "60" << true;
        QTest::newRow("decimal") << "60.25" << true;
        // `IsDecimalNumber` accepts a sign, an exponent and a missing digit run on one side of the
        // point. It rejects a lone point, surrounding blanks, a comma, letters and "inf".
        QTest::newRow("no digit before the point") << ".5" << true;
        QTest::newRow("no digit after the point") << "6." << true;
        QTest::newRow("signed") << "-1" << true;
        QTest::newRow("exponent") << "1e2" << true;
        QTest::newRow("lone point") << "." << false;
        QTest::newRow("two points") << "1.2.3" << false;
        QTest::newRow("blank before") << " 60" << false;
        QTest::newRow("blank after") << "60 " << false;
        QTest::newRow("comma") << "60,5" << false;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("infinity") << "inf" << false;
    }
    void heightMustBeADecimalNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(IsDecimalNumber(text), valid);
    }

    void checksInOrder_data()
    {
        QTest::addColumn<QStringList>("fields"); // height, XPoint, YPoint
        QTest::addColumn<int>("problem");
        // Height is checked first, so an all-empty form reports `HeightEmpty`. A height made only
        // of blanks counts as empty, while blanks before a number make it invalid. The offsets are
        // checked only after a valid height, and a blank offset counts as empty.
        QTest::newRow("all empty") << QStringList{"", "", ""} << int(PrintSettingsProblem::HeightEmpty);
        QTest::newRow("blank height")
            << QStringList{"  ", "1", "1"} << int(PrintSettingsProblem::HeightEmpty);
        QTest::newRow("lone point before empty offsets")
            << QStringList{".", "", ""} << int(PrintSettingsProblem::HeightInvalid);
        QTest::newRow("blank before the height")
            << QStringList{" 60", "1", "1"} << int(PrintSettingsProblem::HeightInvalid);
        QTest::newRow("X offset blank")
            << QStringList{"60", " ", ""} << int(PrintSettingsProblem::XPointEmpty);
        QTest::newRow("Y offset empty")
            << QStringList{"60", "1", ""} << int(PrintSettingsProblem::YPointEmpty);
        QTest::newRow("complete") << QStringList{"60.5", "0", "0"} << int(PrintSettingsProblem::None);
    }
    void checksInOrder()
    {
        QFETCH(QStringList, fields);
        QFETCH(int, problem);
        PrintSettings settings;
        settings.height = fields[0];
        settings.xPoint = fields[1];
        settings.yPoint = fields[2];
        // The enum is compared as an int, the same type the data column stores.
        QCOMPARE(int(CheckPrintSettings(settings)), problem);
    }

private:
    // The database on the ODBC driver, two rows in each table, then the
    // statements of `arrange` (separated by ';') run on it.
    void openOdbcDatabase(const QString& arrange)
    {
        // A fresh `MaintenanceDatabase` in the test directory. Every table must start with two
        // rows, so each expected count is measured against 2.
        m_db = std::make_unique<MaintenanceDatabase>(m_dir->path());
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
        QCOMPARE(RowCounts(*m_db), (Counts{2, 2, 2, 2, 2, 2}));
        // `SkipEmptyParts` makes an empty arrangement run nothing. "delete from DetBatch; delete
        // from DetRes" runs two statements, the second with its leading blank.
        for (const QString& sql : arrange.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            QVERIFY2(m_db->exec(sql), qPrintable(m_db->error()));
    }

    std::unique_ptr<TestAppDir> m_dir;
    std::unique_ptr<MaintenanceDatabase> m_db;
};

QTEST_GUILESS_MAIN(TestMaintenance)
#include "test_maintenance.moc"
