// One password check at the production iterations: what a sign-in costs the
// operator, and what each guess costs whoever holds a copy of the database.
// The iteration count (PasswordHash::kIterations) is chosen so that this
// stays between 50 and 100 ms on the machines the program runs on.
#include "data/PasswordHash.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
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
    // load; the fastest of a series is what one check costs undisturbed.
    void verifyFastestOfTwenty()
    {
        const QString stored = PasswordHash::Hash(QStringLiteral("Secret1"), PasswordHash::kIterations);
        qint64 fastest = std::numeric_limits<qint64>::max();
        for (int run = 0; run < 20; ++run) {
            QElapsedTimer timer;
            timer.start();
            QVERIFY(PasswordHash::Verify(QStringLiteral("Secret1"), stored));
            fastest = std::min(fastest, timer.nsecsElapsed());
        }
        qInfo("fastest check: %.1f ms (%d iterations)", double(fastest) / 1e6, PasswordHash::kIterations);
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
