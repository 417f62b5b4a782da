// Verifying the trail's chain over 1,000,000 operation log rows (target:
// under 2 s), on SQLite and on a private PostgreSQL server, and the quiet
// check of the last 1,000 rows the program runs at every start.
#include "ChainedLog.h"
#include "EngineDatabase.h"
#include "FixtureDatabase.h"
#include "store/TrailChain.h"

#include <QtTest>

#include <algorithm>
#include <memory>

namespace {
constexpr qint64 kRows = 1000000;
constexpr int kRuns = 5;
} // namespace

class BenchTrail : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<EnginePair> m_engines;

private slots:
    void initTestCase()
    {
        m_engines = std::make_unique<EnginePair>(QStringLiteral("bench"));
        QVERIFY2(m_engines->ok(), qPrintable(m_engines->error()));
        QString error;
        for (const Engine engine : {Engine::Sqlite, Engine::PostgreSql})
            QVERIFY2(FillChainedLog(m_engines->fixture(engine).connection(), kRows, &error),
                     qPrintable(error));
    }
    void cleanupTestCase() { m_engines.reset(); }

    void verifyWholeChain_data() { AddEngineRows(); }
    void verifyWholeChain()
    {
        QFETCH(Engine, engine);
        // Several runs, the median reported: one run on a shared machine
        // says as much about the other work as about the check.
        QList<double> seconds;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer clock;
            clock.start();
            const TrailVerification result = VerifyTrail(m_engines->fixture(engine).connection());
            seconds << double(clock.nsecsElapsed()) / 1e9;
            qInfo().noquote() << QStringLiteral("  run %1: %2 s").arg(run + 1).arg(seconds.last(), 0, 'f', 3);
            QVERIFY2(result.ok, qPrintable(result.reason));
            QCOMPARE(result.chains.value(0).checked, kRows);
        }
        std::sort(seconds.begin(), seconds.end());
        qInfo().noquote() << QStringLiteral("%1: %2 rows verified in %3 s (median of %4 runs; fastest %5 s, "
                                            "slowest %6 s)")
                                 .arg(EngineName(engine))
                                 .arg(kRows)
                                 .arg(seconds[kRuns / 2], 0, 'f', 3)
                                 .arg(kRuns)
                                 .arg(seconds.first(), 0, 'f', 3)
                                 .arg(seconds.last(), 0, 'f', 3);
    }

    void verifyLastRowsAtStart_data() { AddEngineRows(); }
    void verifyLastRowsAtStart()
    {
        QFETCH(Engine, engine);
        TrailVerification result;
        QBENCHMARK
        {
            result = VerifyTrail(m_engines->fixture(engine).connection(), {}, 1000);
        }
        QVERIFY2(result.ok, qPrintable(result.reason));
    }
};

QTEST_GUILESS_MAIN(BenchTrail)
#include "bench_trailchain.moc"
