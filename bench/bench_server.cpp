// Sign-in and opening the operators window over 10,000 operators, on the
// program's SQLite file and on a PostgreSQL server (a private cluster on a
// unix socket, as the tests start one), side by side. Passwords are hashed at
// the tests' low cost, so that the figures show the database, not Argon2.
#include "FixtureDatabase.h"
#include "PgCluster.h"
#include "TestAppDir.h"
#include "accounts/OperatorStore.h"
#include "accounts/ui/FormManger.h"
#include "base/AppDir.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"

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
    std::unique_ptr<TestAppDir> m_dir;
    std::unique_ptr<PgCluster> m_cluster;
    std::unique_ptr<FixtureDatabase> m_sqlite;
    std::unique_ptr<FixtureDatabase> m_server;

    static bool fill(FixtureDatabase* db)
    {
        if (!db->ok() || !db->connection().transaction())
            return false;
        for (int i = 2; i <= kOperators; ++i) {
            if (!db->addOperator(QString::number(i).rightJustified(3, QLatin1Char('0')),
                                 QStringLiteral("Operator number %1").arg(i), QStringLiteral("pw"), 2))
                return false;
        }
        return db->connection().commit();
    }

    // The program's connection on the engine of the row.
    void connect()
    {
        QFETCH_GLOBAL(QString, engine);
        QString error;
        if (engine == QLatin1String("SQLite")) {
            AppConfig().DBMod = QStringLiteral("2");
            QVERIFY2(ConnectDatabase(QString(), QString(), QString(), QString(), &error), qPrintable(error));
        } else {
            QVERIFY2(ConnectServer(m_cluster->settings(QStringLiteral("bench")), &error), qPrintable(error));
        }
    }

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("SQLite") << QStringLiteral("SQLite");
        QTest::newRow("PostgreSQL") << QStringLiteral("PostgreSQL");
    }

    void initTestCase()
    {
        m_dir = std::make_unique<TestAppDir>();
        m_cluster = std::make_unique<PgCluster>();
        QVERIFY2(m_cluster->ok(), qPrintable(m_cluster->error()));
        QVERIFY2(m_cluster->freshDatabase(QStringLiteral("bench")), qPrintable(m_cluster->error()));
        m_sqlite = std::make_unique<FixtureDatabase>(AppFilePath(QStringLiteral("ParamConfig.db")));
        m_server = std::make_unique<FixtureDatabase>(m_cluster->settings(QStringLiteral("bench")));
        QVERIFY2(fill(m_sqlite.get()), qPrintable(m_sqlite->error()));
        QVERIFY2(fill(m_server.get()), qPrintable(m_server->error()));
    }
    void cleanupTestCase()
    {
        CloseDatabase();
        m_sqlite.reset();
        m_server.reset();
        m_cluster.reset();
        m_dir.reset();
    }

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
