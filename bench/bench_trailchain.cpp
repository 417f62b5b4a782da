// Verifying the trail's chain over 1,000,000 operation log rows on SQLite
// (target: under 2 s), and the quiet check of the last 1,000 rows the
// program runs at every start.
#include "ChainedLog.h"
#include "FixtureDatabase.h"
#include "store/TrailChain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
constexpr qint64 kRows = 1000000;
}

class BenchTrail : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<FixtureDatabase> m_db;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<FixtureDatabase>(m_dir.filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
        QString error;
        QVERIFY2(FillChainedLog(m_db->connection(), kRows, &error), qPrintable(error));
    }

    void verifyWholeChain()
    {
        TTrailVerification result;
        QBENCHMARK_ONCE
        {
            result = VerifyTrail(m_db->connection());
        }
        QVERIFY2(result.ok, qPrintable(result.reason));
        QCOMPARE(result.chains.value(0).checked, kRows);
    }

    void verifyLastRowsAtStart()
    {
        TTrailVerification result;
        QBENCHMARK
        {
            result = VerifyTrail(m_db->connection(), {}, 1000);
        }
        QVERIFY2(result.ok, qPrintable(result.reason));
    }
};

QTEST_GUILESS_MAIN(BenchTrail)
#include "bench_trailchain.moc"
