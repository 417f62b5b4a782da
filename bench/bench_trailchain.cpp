// Verifying the trail's chain over 1,000,000 operation log rows (target:
// under 2 s), on SQLite and on a private PostgreSQL server, and the quiet
// check of the last 1,000 rows the program runs at every start.
#include "ChainedLog.h"
#include "FixtureDatabase.h"
#include "PgCluster.h"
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
    std::unique_ptr<PgCluster> m_cluster;
    std::unique_ptr<FixtureDatabase> m_sqlite;
    std::unique_ptr<FixtureDatabase> m_server;

    QSqlDatabase connection(const QString& engine) const
    {
        return (engine == QLatin1String("SQLite") ? m_sqlite : m_server)->connection();
    }
    static void engines()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("SQLite") << QStringLiteral("SQLite");
        QTest::newRow("PostgreSQL") << QStringLiteral("PostgreSQL");
    }

private slots:
    void initTestCase()
    {
        m_sqlite = std::make_unique<FixtureDatabase>(m_dir.filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(m_sqlite->ok(), qPrintable(m_sqlite->error()));
        m_cluster = std::make_unique<PgCluster>();
        QVERIFY2(m_cluster->ok(), qPrintable(m_cluster->error()));
        QVERIFY2(m_cluster->freshDatabase(QStringLiteral("bench")), qPrintable(m_cluster->error()));
        m_server = std::make_unique<FixtureDatabase>(m_cluster->settings(QStringLiteral("bench")));
        QVERIFY2(m_server->ok(), qPrintable(m_server->error()));
        QString error;
        for (const FixtureDatabase* db : {m_sqlite.get(), m_server.get()})
            QVERIFY2(FillChainedLog(db->connection(), kRows, &error), qPrintable(error));
    }
    void cleanupTestCase()
    {
        m_server.reset();
        m_cluster.reset();
    }

    void verifyWholeChain_data() { engines(); }
    void verifyWholeChain()
    {
        QFETCH(QString, engine);
        TTrailVerification result;
        QBENCHMARK_ONCE
        {
            result = VerifyTrail(connection(engine));
        }
        QVERIFY2(result.ok, qPrintable(result.reason));
        QCOMPARE(result.chains.value(0).checked, kRows);
    }

    void verifyLastRowsAtStart_data() { engines(); }
    void verifyLastRowsAtStart()
    {
        QFETCH(QString, engine);
        TTrailVerification result;
        QBENCHMARK
        {
            result = VerifyTrail(connection(engine), {}, 1000);
        }
        QVERIFY2(result.ok, qPrintable(result.reason));
    }
};

QTEST_GUILESS_MAIN(BenchTrail)
#include "bench_trailchain.moc"
