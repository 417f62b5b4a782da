// One password check at the production iterations: what a sign-in costs the
// operator, and what each guess costs whoever holds a copy of the database.
// The iteration count (PasswordHash::kIterations) is chosen so that this
// stays between 50 and 100 ms on the machines the program runs on.
#include "data/PasswordHash.h"

#include <QtTest>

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
