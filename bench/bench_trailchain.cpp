// Verifying the trail's chain over 1,000,000 operation log rows (target:
// under 2 s), on SQLite and on a private PostgreSQL server, alone and held
// to 10,000 heads signed by as many desks (their signatures checked too),
// and the quiet check of the last 1,000 rows the program runs at every start.
#include "ChainedLog.h"
#include "EngineDatabase.h"
#include "FixtureDatabase.h"
#include "store/TrailChain.h"
#include "trail/Witness.h"

#include <QSqlQuery>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace paramconfig;

namespace {
// The number of rows FillChainedLog writes into each engine's log in initTestCase, and the count
// verifyWholeChain expects the first chain to have checked.
constexpr qint64 kRows = 1000000;
// With five runs sorted, seconds[kRuns / 2] is seconds[2], the third of five and so the median.
constexpr int kRuns = 5;
constexpr int kSignedHeads = 10000;
} // namespace

class BenchTrail : public QObject
{
    Q_OBJECT

private:
    // Holds both fixtures for every test; released in cleanupTestCase so both databases are closed
    // before the program ends.
    std::unique_ptr<EnginePair> m_engines;

private slots:
    // Fills both engines once, before any test, since a million rows per engine is the slow part;
    // the tests only read that log, apart from the witness heads.
    void initTestCase()
    {
        m_engines = std::make_unique<EnginePair>(QStringLiteral("bench"));
        QVERIFY2(m_engines->ok(), qPrintable(m_engines->error()));
        QString error;
        // One error string serves both engines; QVERIFY2 returns at the first failed fill, so the
        // server is not filled after the SQLite log fails.
        for (const Engine engine : {Engine::Sqlite, Engine::PostgreSql})
            QVERIFY2(FillChainedLog(m_engines->fixture(engine).connection(), kRows, &error),
                     qPrintable(error));
    }
    void cleanupTestCase() { m_engines.reset(); }

    void verifyWholeChain_data() { AddEngineRows(); }
    void verifyWholeChain()
    {
        // Each test here has its own _data rows, so the engine is fetched with QFETCH rather than
        // QFETCH_GLOBAL.
        QFETCH(Engine, engine);
        // Several runs, the median reported: one run on a shared machine
        // says as much about the other work as about the check.
        QList<double> seconds;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer clock;
            clock.start();
            // The clock reads before the checks and the printing, so each time covers VerifyTrail
            // alone.
            const TrailVerification result = VerifyTrail(m_engines->fixture(engine).connection());
            seconds << double(clock.nsecsElapsed()) / 1e9;
            qInfo().noquote() << QStringLiteral("  run %1: %2 s").arg(run + 1).arg(seconds.last(), 0, 'f', 3);
            QVERIFY2(result.ok, qPrintable(result.reason));
            // The whole filled log is expected as the first chain, every one of its kRows rows
            // checked.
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

    // 10,000 desks, each with its latest head somewhere in the log, signed
    // with a key of its own; the check reads them, checks every signature
    // and holds the chain to each.
    void verifyHeldToSignedHeads_data() { AddEngineRows(); }
    void verifyHeldToSignedHeads()
    {
        QFETCH(Engine, engine);
        const QSqlDatabase db = m_engines->fixture(engine).connection();
        QString error;
        QSqlQuery chains(db);
        // Every row whose ChainSeq is a multiple of 100 becomes a place for a head; desks past the
        // number of places reuse them through desk % places.size().
        QVERIFY(chains.exec(QStringLiteral("select ChainSeq, Chain from LogOper where ChainSeq % 100 = 0")));
        QList<std::pair<qint64, QString>> places;
        while (chains.next())
            places.append(std::pair(chains.value(0).toLongLong(), chains.value(1).toString()));
        // Releases the select's result before the same connection runs the delete and opens the
        // transaction.
        chains.finish();
        // Clears heads left by an earlier run, so that exactly kSignedHeads are read back below.
        QVERIFY(m_engines->fixture(engine).exec(QStringLiteral("delete from WitnessHeads")));
        // A non-const copy of the handle, needed for transaction() and commit(); it drives the
        // same connection as db.
        QSqlDatabase connection = db;
        // All 10,000 heads go in one transaction instead of one commit each.
        QVERIFY(connection.transaction());
        for (int desk = 0; desk < kSignedHeads; ++desk) {
            WitnessedHead head;
            QByteArray secret;
            // Each desk gets a fresh key pair; its secret is used only to sign this one head.
            MakeWitnessKey(&head.publicKey, &secret);
            const auto& [seq, chain] = places.at(desk % places.size());
            head.database = QStringLiteral("bench");
            head.table = QStringLiteral("LogOper");
            head.seq = seq;
            head.chain = chain;
            head.utc = QStringLiteral("2026-12-14T02:00:00Z");
            head.desk = QStringLiteral("desk-%1/bench").arg(desk);
            // Signed only after every field of the head has been filled in.
            SignWitnessedHead(&head, secret);
            QVERIFY2(RecordWitnessedHead(db, head, &error), qPrintable(error));
        }
        QVERIFY(connection.commit());
        QList<double> seconds;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer clock;
            clock.start();
            // The timed part includes reading the recorded heads and the desks, not only
            // VerifyTrail.
            WitnessJournal recorded;
            QList<WitnessDesk> desks;
            QVERIFY2(ReadRecordedHeads(db, &recorded, &error) && ReadWitnessDesks(db, &desks, &error),
                     qPrintable(error));
            const TrailVerification result = VerifyTrail(db, KnownHeadsOf(recorded.heads, desks));
            seconds << double(clock.nsecsElapsed()) / 1e9;
            // The reason is cut to 500 characters, as one over 10,000 heads could be very long.
            QVERIFY2(result.ok, qPrintable(result.reason.left(500)));
            // Checked on every run: every recorded head read back, and none reported as a problem.
            QCOMPARE(recorded.heads.size(), kSignedHeads);
            QVERIFY(recorded.problems.isEmpty());
        }
        std::sort(seconds.begin(), seconds.end());
        qInfo().noquote() << QStringLiteral("%1: %2 rows verified with %3 signed heads in %4 s (median of %5 "
                                            "runs; fastest %6 s, slowest %7 s)")
                                 .arg(EngineName(engine))
                                 .arg(kRows)
                                 .arg(kSignedHeads)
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
