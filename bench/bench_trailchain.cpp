// Verifying the trail's chain over 1,000,000 operation log rows on SQLite
// (target: under 2 s), and the quiet check of the last 1,000 rows the
// program runs at every start.
#include "FixtureDatabase.h"
#include "store/TrailChain.h"

#include <QSqlQuery>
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
        // Laid out in one transaction, each row chained as the program chains it.
        QSqlDatabase db = m_db->connection();
        QVERIFY(db.transaction());
        QSqlQuery insert(db);
        QVERIFY(insert.prepare(QStringLiteral("insert into LogOper (UserId, UserName, OperTitle, OperType, "
                                              "OperMem, OperTime, UtcTime, ZoneOffset, "
                                              "ChainSeq, Chain) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")));
        QString previous = TrailAnchor(TrailTables::Operations, 0);
        const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
        for (qint64 seq = 1; seq <= kRows; ++seq) {
            const QDateTime at = start.addSecs(seq);
            TTrailValues row{
                {QStringLiteral("UserId"), QStringLiteral("002")},
                {QStringLiteral("UserName"), QStringLiteral("Jane Operator")},
                {QStringLiteral("OperTitle"), QStringLiteral("Login system")},
                {QStringLiteral("OperType"), QStringLiteral("Login system")},
                {QStringLiteral("OperMem"), QStringLiteral("remark %1").arg(seq)},
                {QStringLiteral("OperTime"), at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}};
            row << TrailTimeValues(at);
            for (const auto& value : std::as_const(row))
                insert.addBindValue(value.second);
            row.append({QStringLiteral("ChainSeq"), seq});
            previous = NextTrailChain(previous, EncodeTrailRow(TrailTables::Operations, row));
            insert.addBindValue(seq);
            insert.addBindValue(previous);
            QVERIFY(insert.exec());
        }
        QVERIFY(db.commit());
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
