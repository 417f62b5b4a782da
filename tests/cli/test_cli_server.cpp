// paramconfig-cli server, run as a site's administrator runs it, on a private
// PostgreSQL server that Config.ini names: the migrations applied and a
// ParamConfig.db moved there, as the role given, and every refusal with its
// message and status 1.
#include "CliProcess.h"
#include "FixtureDatabase.h"
#include "PgCluster.h"
#include "WorkedExample.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"

#include <QDir>
#include <QSqlQuery>
#include <QtTest>

using namespace paramconfig;

namespace {

QString Text(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

// Config.ini of a site whose [Server] keys name the server, in that mode.
QByteArray ServerConfig(const ServerSettings& server, const char* mode, const QString& user)
{
    return QByteArray("[Server]\r\nDBMod=") + mode +
           "\r\nPgSslMode=disable\r\nPgHost=" + EncodeConfigField(server.host).toLatin1() +
           "\r\nPgPort=" + server.port.toLatin1() +
           "\r\nPgDatabase=" + EncodeConfigField(server.database).toLatin1() +
           "\r\nPgUser=" + EncodeConfigField(user).toLatin1() + "\r\n";
}

} // namespace

class TestCliServer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PgCluster> m_cluster;
    std::unique_ptr<CliAppDir> m_dir;

    CliRun server(const QStringList& arguments) const
    {
        return m_dir->run(QStringList{QStringLiteral("server")} + arguments);
    }

    // The operators the server's database holds, by ID.
    QStringList serverOperators() const
    {
        const QString name = QStringLiteral("check");
        QStringList ids;
        {
            QString error;
            if (!OpenServerConnection(m_cluster->settings(QStringLiteral("site")), name, &error))
                return {QStringLiteral("cannot connect: ") + error};
            QSqlQuery query(QSqlDatabase::database(name, false));
            query.exec(QStringLiteral("SELECT UserId FROM Operators ORDER BY UserId"));
            while (query.next())
                ids << query.value(0).toString();
        }
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
        return ids;
    }

private slots:
    void initTestCase()
    {
        m_cluster = std::make_unique<PgCluster>();
        QVERIFY2(m_cluster->ok(), qPrintable(m_cluster->error()));
    }

    // A site in mode 2 whose Config.ini already names the server, with a
    // desk's user that does not exist there, and its own ParamConfig.db.
    void init()
    {
        QVERIFY2(m_cluster->freshDatabase(QStringLiteral("site")), qPrintable(m_cluster->error()));
        const ServerSettings server = m_cluster->settings(QStringLiteral("site"));
        m_dir = std::make_unique<CliAppDir>();
        QVERIFY(m_dir->ok());
        QVERIFY(
            !m_dir->writeFile(QStringLiteral("Config.ini"), ServerConfig(server, "2", QStringLiteral("desk")))
                 .isEmpty());
        FixtureDatabase local(m_dir->filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(local.ok(), qPrintable(local.error()));
        QVERIFY(local.addOperator(QStringLiteral("002"), QStringLiteral("Jane"), QStringLiteral("2468"), 2));
    }
    void cleanup() { m_dir.reset(); }

    void migrateAsTheOwner()
    {
        // Config.ini's desk user is no role of this server.
        const CliRun refused = server({QStringLiteral("migrate")});
        QVERIFY(refused.finished);
        QCOMPARE(refused.status, 1);
        QVERIFY2(Text(refused.err)
                     .startsWith(QStringLiteral("paramconfig-cli: The database server cannot be reached. ")),
                 refused.err.constData());
        QVERIFY(refused.out.isEmpty());

        const CliRun applied =
            server({QStringLiteral("migrate"), QStringLiteral("--server-user"), PgCluster::Superuser()});
        QCOMPARE(applied.status, 0);
        QVERIFY2(Text(applied.out).startsWith(QStringLiteral("The database was brought from version 0 to")),
                 (applied.out + applied.err).constData());
        QVERIFY(applied.err.isEmpty());
        const CliRun again =
            server({QStringLiteral("migrate"), QStringLiteral("--server-user"), PgCluster::Superuser()});
        QCOMPARE(again.status, 0);
        QVERIFY2(Text(again.out).startsWith(QStringLiteral("The database is up to date (version")),
                 again.out.constData());
    }

    void copyOnceIntoAnEmptyDatabase()
    {
        const QString local = m_dir->filePath(QStringLiteral("ParamConfig.db"));
        const QString owner = QStringLiteral("--server-user=") + PgCluster::Superuser();
        const CliRun copied = server({QStringLiteral("copy"), local, owner});
        QCOMPARE(copied.status, 0);
        QVERIFY2(Text(copied.out).contains(QStringLiteral("rows of %1 were copied").arg(local)),
                 (copied.out + copied.err).constData());
        QCOMPARE(serverOperators(), (QStringList{QStringLiteral("001"), QStringLiteral("002")}));

        // A server that holds operators is refused, and keeps what it holds.
        const CliRun twice = server({QStringLiteral("copy"), local, owner});
        QCOMPARE(twice.status, 1);
        QVERIFY2(Text(twice.err).contains(QStringLiteral("already holds operators")), twice.err.constData());
        QCOMPARE(serverOperators(), (QStringList{QStringLiteral("001"), QStringLiteral("002")}));

        const CliRun missing =
            server({QStringLiteral("copy"), m_dir->filePath(QStringLiteral("none.db")), owner});
        QCOMPARE(missing.status, 1);
        QVERIFY2(Text(missing.err).contains(QStringLiteral("was not copied to the server")),
                 missing.err.constData());
    }

    // Two copies of the program in mode 3, each in its own application
    // directory, on one server: wrong passwords typed at both lock the ID for
    // both, and an upload at one is in the history the other reads, under
    // the operator who made it.
    void twoDesksShareOneServer()
    {
        const ServerSettings server = m_cluster->settings(QStringLiteral("site"));
        {
            FixtureDatabase site(server);
            QVERIFY2(site.ok(), qPrintable(site.error()));
            QVERIFY(
                site.addOperator(QStringLiteral("002"), QStringLiteral("Jane"), QStringLiteral("2468"), 2));
            QVERIFY(
                site.addOperator(QStringLiteral("003"), QStringLiteral("Ann"), QStringLiteral("1357"), 2));
        }
        // The desks sign in to the server as a role given only what a desk needs.
        QVERIFY2(m_cluster->exec(QStringLiteral("site"), {QStringLiteral("drop role if exists paramdesk"),
                                                          QStringLiteral("create role paramdesk login")}),
                 qPrintable(m_cluster->error()));
        const CliRun granted = this->server({QStringLiteral("grant-desk"), QStringLiteral("paramdesk"),
                                             QStringLiteral("--server-user"), PgCluster::Superuser()});
        QVERIFY2(granted.status == 0, (granted.out + granted.err).constData());
        const CliAppDir other;
        QVERIFY(other.ok());
        for (const CliAppDir* desk : std::initializer_list<const CliAppDir*>{m_dir.get(), &other}) {
            QVERIFY(!desk->writeFile(QStringLiteral("Config.ini"),
                                     ServerConfig(server, "3", QStringLiteral("paramdesk")))
                         .isEmpty());
            QFile::remove(desk->filePath(QStringLiteral("ParamConfig.db")));
        }
        const auto history = [](const CliAppDir& desk, const QString& id, const QByteArray& password) {
            return desk.run({QStringLiteral("history"), QStringLiteral("--operator"), id,
                             QStringLiteral("--password-stdin")},
                            password + '\n');
        };
        for (int i = 0; i < 5; ++i) {
            const CliRun wrong = history(i % 2 == 0 ? *m_dir : other, QStringLiteral("003"), "wrong");
            QCOMPARE(wrong.status, 1);
        }
        const CliRun locked = history(*m_dir, QStringLiteral("003"), "1357");
        QCOMPARE(locked.status, 1);
        QVERIFY2(Text(locked.err).contains(QStringLiteral("Operator ID 003 is locked")),
                 locked.err.constData());

        const QString profile = m_dir->writeFile(QStringLiteral("example.txt"), WorkedExampleBytes());
        const QString stick = m_dir->filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(stick));
        const CliRun upload = m_dir->run({QStringLiteral("upload"), profile, stick,
                                          QStringLiteral("--any-folder"), QStringLiteral("--operator"),
                                          QStringLiteral("002"), QStringLiteral("--password-stdin")},
                                         "2468\n");
        QCOMPARE(upload.status, 0);
        QVERIFY2(upload.err.isEmpty(), upload.err.constData());
        const CliRun seen = history(other, QStringLiteral("002"), "2468");
        QCOMPARE(seen.status, 0);
        const QStringList rows = Text(seen.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().section(QLatin1Char('\t'), 1, 2),
                 QStringLiteral("002 Jane\t%1/SETTING.txt").arg(stick));
        // Neither desk keeps any of it in a file of its own.
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("ParamConfig.db"))));
        QVERIFY(!QFileInfo::exists(other.filePath(QStringLiteral("ParamConfig.db"))));
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("UploadQueue.jsonl"))));
    }
};

QTEST_GUILESS_MAIN(TestCliServer)
#include "test_cli_server.moc"
