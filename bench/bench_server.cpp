// Sign-in and opening the operators window over 10,000 operators, on the
// program's SQLite file and on a PostgreSQL server (a private cluster on a
// unix socket, as the tests start one), side by side. Passwords are hashed at
// the tests' low cost, so that the figures show the database, not Argon2.
#include "EngineDatabase.h"
#include "accounts/OperatorStore.h"
#include "accounts/ui/FormManger.h"

#include <QApplication>
#include <QtTest>

#include <memory>

namespace {
constexpr int kOperators = 10000;
const QDateTime kNow(QDate(2025, 6, 2), QTime(9, 0), Qt::UTC);
} // namespace

class BenchServer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<EnginePair> m_engines;

    static bool fill(FixtureDatabase& db)
    {
        if (!db.connection().transaction())
            return false;
        for (int i = 2; i <= kOperators; ++i) {
            if (!db.addOperator(QString::number(i).rightJustified(3, QLatin1Char('0')),
                                QStringLiteral("Operator number %1").arg(i), QStringLiteral("pw"), 2))
                return false;
        }
        return db.connection().commit();
    }

    // The program's connection on the engine of the row.
    void connect()
    {
        QFETCH_GLOBAL(Engine, engine);
        QString error;
        QVERIFY2(m_engines->connectProgram(engine, &error), qPrintable(error));
    }

private slots:
    void initTestCase_data() { AddEngineRows(); }

    void initTestCase()
    {
        m_engines = std::make_unique<EnginePair>(QStringLiteral("bench"));
        QVERIFY2(m_engines->ok(), qPrintable(m_engines->error()));
        for (const Engine engine : {Engine::Sqlite, Engine::PostgreSql})
            QVERIFY2(fill(m_engines->fixture(engine)), qPrintable(m_engines->fixture(engine).error()));
    }
    void cleanupTestCase() { m_engines.reset(); }

    void signIn()
    {
        connect();
        TOperatorStore store;
        QBENCHMARK
        {
            const TSignInResult result = store.signIn(QStringLiteral("5000"), QStringLiteral("pw"), kNow);
            QCOMPARE(result.outcome, TSignInResult::Outcome::SignedIn);
        }
    }

    void openOperatorsWindow()
    {
        connect();
        QBENCHMARK
        {
            TFormManger window;
            window.show();
            QApplication::processEvents();
            window.grab();
        }
    }
};

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchServer bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_server.moc"
