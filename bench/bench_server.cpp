// Sign-in and opening the operators window over 10,000 operators, on the
// program's SQLite file and on a PostgreSQL server (a private cluster on a
// unix socket, as the tests start one), side by side. Passwords are hashed at
// the tests' low cost, so that the figures show the database, not Argon2.
// Then ten desks upload at once, each its own connection (on the server as a
// desk's role given its rights by grant-desk, so every row goes through the
// server's own trail function): uploads per second, none lost or doubled,
// and the chain verifies. Each desk signs in first, as the server records an
// upload only in a session.
#include "EngineDatabase.h"
#include "accounts/OperatorStore.h"
#include "accounts/ui/FormManger.h"
#include "base/AppDir.h"
#include "store/ServerCommands.h"
#include "store/TrailChain.h"
#include "upload/UploadHistory.h"
#include "upload/UploadQueue.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>

#include <QApplication>
#include <QtTest>

#include <memory>

using namespace paramconfig;

namespace {
constexpr int kOperators = 10000;
constexpr int kDesks = 10;
constexpr int kUploadsEach = 100;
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
        OperatorStore store;
        QBENCHMARK
        {
            const SignInResult result = store.signIn(QStringLiteral("5000"), QStringLiteral("pw"), kNow);
            QCOMPARE(result.outcome, SignInResult::Outcome::SignedIn);
        }
    }

    void uploadsFromTenDesks()
    {
        QFETCH_GLOBAL(Engine, engine);
        ServerSettings desk;
        if (engine == Engine::PostgreSql) {
            QVERIFY2(m_engines->cluster().exec(m_engines->database(),
                                               {QStringLiteral("drop role if exists benchdesk"),
                                                QStringLiteral("create role benchdesk login")}),
                     qPrintable(m_engines->cluster().error()));
            const Result granted = GrantDeskRole(m_engines->cluster().settings(m_engines->database()),
                                                 QStringLiteral("benchdesk"));
            QVERIFY2(granted.ok, qPrintable(granted.reason));
            desk = m_engines->cluster().settings(m_engines->database(), QStringLiteral("benchdesk"));
        }
        const auto open = [&](const QString& name) {
            if (engine == Engine::PostgreSql) {
                OpenServerConnection(desk, name, nullptr);
                return QSqlDatabase::database(name, false);
            }
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(AppFilePath(QStringLiteral("ParamConfig.db")));
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
            db.open();
            return db;
        };
        QAtomicInt failed;
        QList<QThread*> desks;
        for (int d = 0; d < kDesks; ++d) {
            desks << QThread::create([&, d] {
                const QString name = QStringLiteral("benchdesk%1").arg(d);
                {
                    const QSqlDatabase db = open(name);
                    // The server records an upload only in the name of the operator signed in.
                    if (!OperatorStore(db).signIn(QStringLiteral("002"), QStringLiteral("pw"), kNow).ok)
                        failed.ref();
                    for (int i = 0; i < kUploadsEach; ++i) {
                        UploadRecord r;
                        r.time = QDateTime(QDate(2025, 6, 2), QTime(10, 0));
                        r.userId = QStringLiteral("002");
                        r.userName = QStringLiteral("Desk %1").arg(d);
                        r.targetPath = QStringLiteral("/media/desk%1/logger%2").arg(d).arg(i);
                        r.ok = true;
                        r.outcome = kUploadConfigured;
                        r.rowKey = NewUploadRowKey();
                        if (!RecordUpload(db, r, nullptr))
                            failed.ref();
                    }
                }
                QSqlDatabase::removeDatabase(name);
            });
        }
        QElapsedTimer clock;
        clock.start();
        for (QThread* thread : std::as_const(desks))
            thread->start();
        for (QThread* thread : std::as_const(desks)) {
            thread->wait();
            delete thread;
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        QCOMPARE(failed.loadRelaxed(), 0);
        FixtureDatabase& fixture = m_engines->fixture(engine);
        QCOMPARE(
            fixture.rows(QStringLiteral("select count(*), count(distinct RowKey) from UploadHistory where "
                                        "TargetPath like '/media/desk%'")),
            (QList<QVariantList>{{kDesks * kUploadsEach, kDesks * kUploadsEach}}));
        const TrailVerification verified = VerifyTrail(fixture.connection());
        QVERIFY2(verified.ok, qPrintable(verified.reason));
        qInfo().noquote() << QStringLiteral(
                                 "%1: %2 desks x %3 uploads in %4 s: %5 uploads/s; 0 lost, 0 doubled, "
                                 "chain verified")
                                 .arg(EngineName(engine))
                                 .arg(kDesks)
                                 .arg(kUploadsEach)
                                 .arg(seconds, 0, 'f', 2)
                                 .arg(kDesks * kUploadsEach / seconds, 0, 'f', 0);
    }

    void openOperatorsWindow()
    {
        connect();
        // The server lists the accounts only to a signed-in operator.
        const SignInResult admin = OperatorStore().signIn(QStringLiteral("001"), QStringLiteral("472"), kNow);
        QVERIFY2(admin.ok, qPrintable(admin.reason));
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
