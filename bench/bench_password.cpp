// One password check at the production iterations: what a sign-in costs the
// operator, and what each guess costs whoever holds a copy of the database.
// The iteration count (PasswordHash::kIterations) is chosen so that this
// stays between 50 and 100 ms on the machines the program runs on.
#include "accounts/PasswordHash.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <ctime>
#include <limits>

class BenchPassword : public QObject
{
    Q_OBJECT

private slots:
    void verify()
    {
        const QString stored = PasswordHash::Hash(QStringLiteral("Secret1"), PasswordHash::kIterations);
        bool matches = false;
        QBENCHMARK
        {
            matches = PasswordHash::Verify(QStringLiteral("Secret1"), stored);
        }
        QVERIFY(matches);
    }

    // On a machine shared with other work the average above grows with the
    // load. The processor time a check takes, and the fastest of a series,
    // say what one check costs undisturbed.
    void verifyUndisturbed()
    {
        const QString stored = PasswordHash::Hash(QStringLiteral("Secret1"), PasswordHash::kIterations);
        constexpr int kRuns = 20;
        qint64 fastest = std::numeric_limits<qint64>::max();
        const std::clock_t cpuStart = std::clock();
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            QVERIFY(PasswordHash::Verify(QStringLiteral("Secret1"), stored));
            fastest = std::min(fastest, timer.nsecsElapsed());
        }
        const double cpuMs = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC / kRuns;
        qInfo("one check at %d iterations: %.1f ms of processor time, fastest %.1f ms on the clock",
              PasswordHash::kIterations, cpuMs, double(fastest) / 1e6);
    }

    void hash()
    {
        QString stored;
        QBENCHMARK
        {
            stored = PasswordHash::Hash(QStringLiteral("Secret1"), PasswordHash::kIterations);
        }
        QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$")));
    }
};

QTEST_GUILESS_MAIN(BenchPassword)
#include "bench_password.moc"
