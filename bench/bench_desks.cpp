// Desks at work on one server, each a process of its own (bench_desk, beside
// this program) with its own connection as a desk's role given its rights by
// grant-desk: 1, 10 and 50 desks at once, each signing in, uploading 100
// times to folders of its own and reading the latest history. Reports the
// uploads per second of all desks together and the 50th and 99th percentile
// of each operation, and checks that no upload was lost or stored twice and
// that the trail's chain verifies. Passwords are hashed and checked at the
// tests' low cost, so that a sign-in shows the server, not the password hash
// (all desks share this machine's processors).
#include "FixtureDatabase.h"
#include "PgCluster.h"
#include "store/ServerCommands.h"
#include "store/TrailChain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace paramconfig;

namespace {

constexpr int kUploadsEach = 100;
constexpr int kMostDesks = 50;
const QString kDatabase = QStringLiteral("bench");
const QString kRole = QStringLiteral("benchdesk");
const QString kPassword = QStringLiteral("pw");

QString OperatorOf(int desk)
{
    return QString::number(101 + desk);
}

// The nearest-rank percentile of the figures, in milliseconds.
double Percentile(QList<qint64> microseconds, double p)
{
    if (microseconds.isEmpty())
        return 0;
    std::sort(microseconds.begin(), microseconds.end());
    const auto rank = qsizetype(std::ceil(p / 100.0 * double(microseconds.size())));
    return double(microseconds[std::clamp<qsizetype>(rank - 1, 0, microseconds.size() - 1)]) / 1000.0;
}

} // namespace

class BenchDesks : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PgCluster> m_cluster;
    std::unique_ptr<FixtureDatabase> m_db;

    qint64 count(const QString& sql, const QVariantList& values = {})
    {
        return m_db->rows(sql, values).value(0).value(0).toLongLong();
    }

private slots:
    void initTestCase()
    {
        m_cluster = std::make_unique<PgCluster>();
        QVERIFY2(m_cluster->ok(), qPrintable(m_cluster->error()));
        QVERIFY2(m_cluster->freshDatabase(kDatabase), qPrintable(m_cluster->error()));
        m_db = std::make_unique<FixtureDatabase>(m_cluster->settings(kDatabase));
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
        for (int desk = 0; desk < kMostDesks; ++desk)
            QVERIFY(m_db->addOperator(OperatorOf(desk), QStringLiteral("Desk %1").arg(desk), kPassword, 2));
        QVERIFY2(m_cluster->exec(kDatabase, {QStringLiteral("create role %1 login").arg(kRole)}),
                 qPrintable(m_cluster->error()));
        const Result granted = GrantDeskRole(m_cluster->settings(kDatabase), kRole);
        QVERIFY2(granted.ok, qPrintable(granted.reason));
    }
    void cleanupTestCase()
    {
        m_db.reset();
        m_cluster.reset();
    }

    void desksAtOnce_data()
    {
        QTest::addColumn<int>("desks");
        for (const int desks : {1, 10, kMostDesks})
            QTest::addRow("%d desks", desks) << desks;
    }
    void desksAtOnce()
    {
        QFETCH(int, desks);
        const QString driver = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_desk");
        const ServerSettings server = m_cluster->settings(kDatabase, kRole);
        const qint64 before = count(QStringLiteral("select count(*) from UploadHistory"));
        QTemporaryDir folders;
        QVERIFY(folders.isValid());
        std::vector<std::unique_ptr<QProcess>> processes;
        QElapsedTimer clock;
        clock.start();
        for (int desk = 0; desk < desks; ++desk) {
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(driver, {server.host, server.port, server.database, server.user, OperatorOf(desk),
                                    kPassword, QString::number(kUploadsEach),
                                    folders.filePath(QStringLiteral("desk%1").arg(desk))});
            processes.push_back(std::move(process));
        }
        QHash<QByteArray, QList<qint64>> times;
        for (auto& process : processes) {
            QVERIFY(process->waitForFinished(600000));
            const QByteArray out = process->readAllStandardOutput();
            QVERIFY2(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0,
                     out.right(400).constData());
            for (const QByteArray& line : out.split('\n')) {
                const qsizetype blank = line.indexOf(' ');
                if (blank > 0)
                    times[line.left(blank)] << line.mid(blank + 1).toLongLong();
            }
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;

        // Every upload stored once, in its own desk's name and folder, and the chain whole.
        const qint64 uploads = qint64(desks) * kUploadsEach;
        QCOMPARE(times.value("upload").size(), uploads);
        QCOMPARE(count(QStringLiteral("select count(*) from UploadHistory")) - before, uploads);
        QCOMPARE(
            count(QStringLiteral("select count(distinct RowKey) from UploadHistory where TargetPath like ?"),
                  {folders.path() + QLatin1Char('%')}),
            uploads);
        for (int desk = 0; desk < desks; ++desk)
            QCOMPARE(count(QStringLiteral("select count(*) from UploadHistory where UserId = ? and "
                                          "TargetPath like ?"),
                           {OperatorOf(desk),
                            folders.filePath(QStringLiteral("desk%1/")).arg(desk) + QLatin1Char('%')}),
                     qint64(kUploadsEach));
        const TrailVerification verified = VerifyTrail(m_db->connection());
        QVERIFY2(verified.ok, qPrintable(verified.reason));

        qInfo().noquote() << QStringLiteral("%1 desks x %2 uploads in %3 s: %4 uploads/s; 0 lost, 0 doubled, "
                                            "chain verified")
                                 .arg(desks)
                                 .arg(kUploadsEach)
                                 .arg(seconds, 0, 'f', 2)
                                 .arg(double(uploads) / seconds, 0, 'f', 0);
        for (const char* operation : {"signin", "upload", "history"}) {
            const QList<qint64> each = times.value(operation);
            qInfo().noquote() << QStringLiteral("  %1: p50 %2 ms, p99 %3 ms (%4 runs)")
                                     .arg(QLatin1String(operation), -8)
                                     .arg(Percentile(each, 50), 0, 'f', 1)
                                     .arg(Percentile(each, 99), 0, 'f', 1)
                                     .arg(each.size());
        }
    }
};

QTEST_GUILESS_MAIN(BenchDesks)
#include "bench_desks.moc"
