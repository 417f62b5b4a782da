// One password check at the production cost (Argon2id, libsodium's
// interactive limits): what a sign-in costs the operator, and what each guess
// costs whoever holds a copy of the database. The older PBKDF2 form is timed
// beside it for comparison.
#include "accounts/PasswordHash.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <ctime>
#include <limits>

using namespace paramconfig;

class BenchPassword : public QObject
{
    Q_OBJECT

private slots:
    void verify()
    {
        const QString stored = PasswordHash::Hash(QStringLiteral("Secret1"));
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
        const QString stored = PasswordHash::Hash(QStringLiteral("Secret1"));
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
        const PasswordHash::Cost cost = PasswordHash::CurrentCost();
        qInfo("one Argon2id check (%llu passes over %zu MiB): %.1f ms of processor time, fastest %.1f ms on "
              "the clock",
              cost.passes, cost.memoryBytes / (1024 * 1024), cpuMs, double(fastest) / 1e6);
    }

    void hash()
    {
        QString stored;
        QBENCHMARK
        {
            stored = PasswordHash::Hash(QStringLiteral("Secret1"));
        }
        QVERIFY(stored.startsWith(QStringLiteral("$argon2id$")));
    }

    // The form of the previous version (PBKDF2-SHA-256, 45,000 iterations).
    void verifyTemperatureOnlyForm()
    {
        const QString stored = PasswordHash::HashPbkdf2(QStringLiteral("Secret1"), 45000);
        bool matches = false;
        QBENCHMARK
        {
            matches = PasswordHash::Verify(QStringLiteral("Secret1"), stored);
        }
        QVERIFY(matches);
    }
};

QTEST_GUILESS_MAIN(BenchPassword)
#include "bench_password.moc"
