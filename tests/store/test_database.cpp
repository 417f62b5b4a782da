/*
 * Tests the database layer on real SQLite files and ODBC drivers: connecting in each DBMod,
 * bringing older schemas up to date, logging operations, issuing operator ids, and small text and
 * address helpers. Each test works in a fresh TestAppDir, with AppConfig reset to mode "2", which
 * uses ParamConfig.db. Files are made either by FixtureDatabase or by runOnFile, which runs SQL
 * text through a connection of its own. The code under test is then reached through
 * ConnectDatabase and the shared connections ZConnection and ADOConnect. Cleanup closes the shared
 * connection before it removes the fixture and the folder, and it clears the fixed clock so no
 * later test inherits a time.
 */
#include "BusyTimeout.h"
#include "FixtureDatabase.h"
#include "ScriptedPrompts.h"
#include "TestAppDir.h"
#include "TestFiles.h"
#include "accounts/Operator.h"
#include "accounts/OperatorStore.h"
#include "accounts/PasswordHash.h"
#include "base/Clock.h"
#include "base/HostAddress.h"
#include "base/Text.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"
#include "store/Schema.h"
#include "store/SqlScript.h"
#include "widgets/TypedInput.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QtTest>

#include <memory>
#include <optional>

using namespace paramconfig;

namespace {

// A port on this machine where nothing listens.
quint16 ClosedLoopbackPort()
{
    // Listening on port 0 makes the system pick a free loopback port. The port is read before the
    // server is destroyed.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // free again once probe is gone
}

// The operator database as earlier versions of the program left it, each
// shape the text that made it ("%1" the administrator's stored password).
const char* const kDeliveredShape = R"sql(
CREATE TABLE Operators (UserId TEXT NOT NULL PRIMARY KEY, UserName TEXT NOT NULL, DepId TEXT,
    DepName TEXT, Mobile TEXT, RoleType INTEGER NOT NULL DEFAULT 2, PassWord TEXT);
CREATE TABLE LogOper (UserId TEXT, UserName TEXT, OperTitle TEXT, OperType TEXT, OperMem TEXT,
    OperTime TEXT);
INSERT INTO Operators VALUES ('001', 'Administrator', '', '', '', 1, '%1');
INSERT INTO LogOper (UserId, OperTitle) VALUES ('001', 'Login system');
)sql";
// Adds the login guard tables. It includes a lock row for operator '002', which must still be
// there after the upgrade (see the LoginLocks count in the data rows).
const char* const kGuardShape = R"sql(
CREATE TABLE LoginFailures (UserId TEXT NOT NULL, FailedAt INTEGER NOT NULL);
CREATE TABLE LoginLocks (UserId TEXT NOT NULL PRIMARY KEY, LockedUntil INTEGER NOT NULL);
INSERT INTO LoginLocks VALUES ('002', 4102444800);
)sql";
// The last earlier shape adds the policy, the counters and the upload history, each with one row
// that the upgrade must keep. UploadHistory is created in lower-case SQL, as was done before.
const char* const kPolicyCountersHistoryShape = R"sql(
CREATE TABLE LoginPolicy (Id INTEGER NOT NULL PRIMARY KEY CHECK (Id = 1), MaxFailedLogins INTEGER NOT NULL,
    FailureWindowMinutes INTEGER NOT NULL, LockMinutes INTEGER NOT NULL);
INSERT INTO LoginPolicy VALUES (1, 3, 10, 30);
CREATE TABLE Counters (Name TEXT NOT NULL PRIMARY KEY, Value INTEGER NOT NULL);
INSERT INTO Counters VALUES ('HighestOperatorId', 7);
create table UploadHistory (Id integer primary key autoincrement, UploadTime text not null, UserId text,
    UserName text, TargetPath text, DriveLabel text, FsId text, ProfilePath text, Ok integer not null,
    Outcome text, Sha256 text);
INSERT INTO UploadHistory (UploadTime, UserId, Ok) VALUES ('2025-01-02 03:04:05', '001', 1);
)sql";

// The tables of a database in name order, without SQLite's own.
QStringList Tables(const QSqlDatabase& db)
{
    // Qt lists SQLite's own internal tables, such as sqlite_sequence, as well. They are removed so
    // the list can be compared with kTables.
    QStringList tables = db.tables();
    tables.removeIf([](const QString& name) { return name.startsWith(QLatin1String("sqlite_")); });
    // Sorting makes the comparison independent of the order in which the driver reports tables.
    tables.sort();
    return tables;
}

// Every table of an up-to-date database.
const QStringList kTables = {"Counters",     "LogOper",    "LoginFailures",    "LoginLocks",
                             "LoginPolicy",  "Operators",  "ProfileApprovals", "SchemaVersion",
                             "SiteSettings", "TrailStart", "UploadHistory",    "WitnessDesks",
                             "WitnessHeads"};

} // namespace

class TestDatabase : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The prompts, the folder, the configuration and the signed-in operator are all reset for
        // each test. As a result, values set by one test (DBMod, CurrentOperator) never reach the
        // next.
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_dir = std::make_unique<TestAppDir>();
        AppConfig() = TAppConfig();
        AppConfig().DBMod = QStringLiteral("2");
        CurrentOperator() = SignedInOperator();
    }
    void cleanup()
    {
        // The shared connection is closed first, because the fixture's file and the folder that
        // follows are removed after it.
        CloseDatabase();
        m_fixture.reset();
        m_dir.reset();
        // An invalid QDateTime clears the fixed clock that logRowHoldsValuesUnchanged sets.
        SetFixedClock(QDateTime());
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        m_prompts.reset();
    }

    // --- ConnectDatabase

    void connectByMode_data()
    {
        QTest::addColumn<QString>("mode");
        // The values are "database" (a working fixture), "none", "garbage" (4096 bytes that are
        // not SQLite), "folder" and "unreadable".
        QTest::addColumn<QString>("file"); // what lies at ParamConfig.db
        QTest::addColumn<bool>("connects");
        QTest::newRow("2, working database") << "2"
                                             << "database" << true;
        QTest::newRow("2, missing file") << "2"
                                         << "none" << false;
        QTest::newRow("2, corrupt file") << "2"
                                         << "garbage" << false;
        QTest::newRow("2, a folder") << "2"
                                     << "folder" << false;
        QTest::newRow("2, unreadable file") << "2"
                                            << "unreadable" << false;
        // An unknown mode and an empty mode both fail, even though a working database file is
        // there.
        QTest::newRow("7") << "7"
                           << "database" << false;
        QTest::newRow("empty mode") << ""
                                    << "database" << false;
        // Mode 0 needs a server, which cannot be reached here. Mode 1 needs a Data.mdb, and this
        // row has none.
        QTest::newRow("0, no server") << "0"
                                      << "database" << false;
        QTest::newRow("1, no Data.mdb") << "1"
                                        << "database" << false;
    }
    void connectByMode()
    {
        QFETCH(QString, mode);
        QFETCH(QString, file);
        QFETCH(bool, connects);
        // ParamConfig.db in the test folder is the file that mode 2 opens.
        const QString path = m_dir->filePath(QStringLiteral("ParamConfig.db"));
        if (file == QLatin1String("database"))
            createFixture();
        else if (file == QLatin1String("garbage"))
            QVERIFY(m_dir->writeFile(QStringLiteral("ParamConfig.db"), QByteArray(4096, 'x')));
        else if (file == QLatin1String("folder"))
            QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("ParamConfig.db")));
        // The superuser reads any file: the connection is made as an
        // ordinary user, who may enter the folder but not read the file.
        std::optional<OrdinaryUser> user;
        // For this row, the file gets no permissions at all, while the folder is opened up to
        // others so that the ordinary user can get through it to the file.
        if (file == QLatin1String("unreadable")) {
            createFixture();
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
            QVERIFY(QFile::setPermissions(m_dir->path(), QFile::permissions(m_dir->path()) |
                                                             QFile::ReadOther | QFile::ExeOther));
            // The user is switched only after the fixture has been built and the permissions set.
            // Both of those steps need the original identity.
            user.emplace();
            QVERIFY(user->ok());
        }
        // DBMod is set after the fixture is built, so for every row the file is prepared in the
        // same way.
        AppConfig().DBMod = mode;

        QString error;
        // Server values that matter in mode "0" only: a port on this machine
        // where nothing listens.
        const bool connected =
            ConnectDatabase(QStringLiteral("pw"), QStringLiteral("user"), QStringLiteral("db"),
                            QStringLiteral("127.0.0.1,%1").arg(ClosedLoopbackPort()), &error);
        // The ordinary user is given up right after the attempt, so the checks and cleanup run
        // with the original identity.
        user.reset();
        QCOMPARE(connected, connects);
        // An error text must appear exactly when the connection fails. A success comes with no
        // error, and a failure always says why.
        QCOMPARE(error.isEmpty(), connects);
        // Only mode 2 uses ZConnection, so its open state is checked in that mode only.
        if (mode == QLatin1String("2"))
            QCOMPARE(ZConnection().isOpen(), connects);
        // A missing database is never created in passing.
        if (file == QLatin1String("none"))
            QVERIFY(!QFileInfo::exists(path));
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // A database another program holds locked is waited for as long as the
    // busy timeout says, then the connection fails.
    void lockedDatabaseFailsInsteadOfWaiting()
    {
        // The shortened busy timeout lasts as long as restore is alive, which is until the end of
        // this test.
        const auto restore = ShortBusyTimeout();
        createFixture();
        // The fixture's own connection takes an exclusive lock, so ConnectDatabase can neither
        // read nor write the file.
        QVERIFY(m_fixture->exec(QStringLiteral("begin exclusive")));
        QString error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!ConnectDatabase(QString(), QString(), QString(), QString(), &error));
        // The failure must not come earlier than the busy timeout. This shows that the connection
        // waited before giving up.
        QVERIFY2(clock.elapsed() >= kShortBusyTimeout.count(), qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(error.contains(QLatin1String("locked")), qPrintable(error));
        // Once the lock is released, the same call succeeds. This shows that the lock alone caused
        // the failure.
        QVERIFY(m_fixture->exec(QStringLiteral("commit")));
        QVERIFY2(ConnectDatabase(QString(), QString(), QString(), QString(), &error), qPrintable(error));
    }

    void reconnectsAfterTheFileAppears()
    {
        // With no file, the first attempt fails without creating one. After the fixture appears, a
        // second call connects, and Operators can be queried through it.
        QVERIFY(!ConnectDatabase(QString(), QString(), QString(), QString()));
        createFixture();
        QVERIFY(ConnectDatabase(QString(), QString(), QString(), QString()));
        QSqlQuery query(ZConnection());
        QVERIFY(query.exec(QStringLiteral("select count(*) from Operators")));
    }

    // --- the schema

    // Whatever earlier shape the file has, connecting brings it to the latest
    // version and keeps every row; the accounts then work on it, and the next
    // connection finds nothing to do.
    void schemaFromEachEarlierShape_data()
    {
        QTest::addColumn<QString>("shape");
        // A value of -1 means the script makes no SchemaVersion table. Any other value is written
        // as the recorded version.
        QTest::addColumn<int>("recordedVersion"); // -1: no version row
        // Each entry is a count query that must return more than 0 after the upgrade. This proves
        // the row it counts survived.
        QTest::addColumn<QStringList>("kept");    // counts that must not be 0 afterwards
        const QString log = QStringLiteral("select count(*) from LogOper where UserId = '001'");
        const QString lock = QStringLiteral("select count(*) from LoginLocks where UserId = '002'");
        const QString policy = QStringLiteral("select count(*) from LoginPolicy where MaxFailedLogins = 3");
        const QString counter = QStringLiteral("select count(*) from Counters where Value = 7");
        const QString upload = QStringLiteral("select count(*) from UploadHistory where UserId = '001'");
        // The empty file has no tables and nothing to keep.
        QTest::newRow("empty file") << "" << -1 << QStringList();
        QTest::newRow("delivered file, plain password") << "plain" << -1 << QStringList{log};
        QTest::newRow("hashed passwords, no guard or history") << "hashed" << -1 << QStringList{log};
        QTest::newRow("guard tables, no policy or counters") << "guard" << -1 << QStringList{log, lock};
        QTest::newRow("everything, no version row")
            << "everything" << -1 << QStringList{log, lock, policy, counter, upload};
        // The guard shape is recorded at version 2, which is older than the latest, so it must
        // still be upgraded.
        QTest::newRow("recorded at version 2") << "guard" << 2 << QStringList{log, lock};
        // A version above the latest is one this code does not know. The file must be left exactly
        // as it is.
        QTest::newRow("recorded at a later version")
            << "everything" << LatestSchemaVersion() + 5 << QStringList{log, lock, policy, counter, upload};
    }
    void schemaFromEachEarlierShape()
    {
        QFETCH(QString, shape);
        QFETCH(int, recordedVersion);
        QFETCH(QStringList, kept);
        // Hashing is set to the fixture's cost for this test. The production cost is saved first
        // so it can be restored at the end.
        const PasswordHash::Cost productionCost = PasswordHash::CurrentCost();
        PasswordHash::SetCost(FixtureDatabase::FixtureHashCost);
        // The "plain" shape stores the delivered administrator password unhashed. Every other
        // shape stores a hash of "472".
        const QString administrator = shape == QLatin1String("plain")
                                          ? DeliveredAdministratorPassword
                                          : PasswordHash::Hash(QStringLiteral("472"));
        // The script is put together from the shapes, each adding to the one before. "guard" adds
        // the guard tables, "everything" adds the policy, counters and history as well, and a
        // version row is added when one is given.
        QString script;
        if (!shape.isEmpty())
            script += QString::fromLatin1(kDeliveredShape).arg(administrator);
        if (shape == QLatin1String("guard") || shape == QLatin1String("everything"))
            script += QLatin1String(kGuardShape);
        if (shape == QLatin1String("everything"))
            script += QLatin1String(kPolicyCountersHistoryShape);
        if (recordedVersion >= 0)
            script +=
                QStringLiteral("CREATE TABLE SchemaVersion (Id INTEGER NOT NULL PRIMARY KEY CHECK (Id = 1), "
                               "Version INTEGER NOT NULL); INSERT INTO SchemaVersion VALUES (1, %1);")
                    .arg(recordedVersion);
        // An empty file is written first. Running an empty script then leaves a file with no
        // tables, which is what the "empty file" row needs.
        QVERIFY(m_dir->writeFile(QStringLiteral("ParamConfig.db"), QByteArray()));
        QVERIFY2(runOnFile(script), "the earlier shape could not be made");

        QString error;
        QVERIFY2(ConnectDatabase(QString(), QString(), QString(), QString(), &error), qPrintable(error));
        QSqlDatabase db = ZConnection();
        // When the file has no tables, connecting leaves it untouched. The test then calls
        // UpdateSchema by hand, and it must report Updated.
        if (shape.isEmpty()) {
            // The program leaves a file without tables alone (the sign-in
            // then says it has no operators); the build makes its database so.
            QCOMPARE(Tables(db), QStringList());
            const SchemaUpdate made = UpdateSchema(db);
            QCOMPARE(made.outcome, SchemaUpdate::Outcome::Updated);
            QVERIFY(made.ok);
        }
        // A file a later version recorded is left as it is: the tables of its shape.
        QStringList expected = kTables;
        // If the recorded version is newer than the latest, the upgrade is skipped. The tables
        // that only the current schema creates must then be missing.
        if (recordedVersion > LatestSchemaVersion())
            expected.removeIf([](const QString& table) {
                return table == QLatin1String("ProfileApprovals") || table == QLatin1String("SiteSettings") ||
                       table == QLatin1String("TrailStart") || table.startsWith(QLatin1String("Witness"));
            });
        QCOMPARE(Tables(db), expected);
        int version = 0;
        QVERIFY(ReadSchemaVersion(db, &version, &error));
        // Taking the larger value means: -1 and 2 both end at the latest version, while latest + 5
        // stays at latest + 5.
        QCOMPARE(version, std::max(recordedVersion, LatestSchemaVersion()));
        for (const QString& sql : kept) {
            QSqlQuery query(db);
            QVERIFY2(query.exec(sql) && query.next() && query.value(0).toInt() > 0, qPrintable(sql));
        }
        // Running the update a second time finds nothing to do. This shows the upgrade can be
        // repeated without harm.
        const SchemaUpdate current = UpdateSchema(db);
        QCOMPARE(current.outcome, SchemaUpdate::Outcome::Current);
        QVERIFY(current.ok);

        // On every non-empty shape the accounts must work. A wrong password is refused. "472"
        // signs in but must be changed. Afterwards the stored password is a hash.
        if (!shape.isEmpty()) {
            OperatorStore store;
            const QDateTime now = QDateTime::currentDateTimeUtc();
            QCOMPARE(store.signIn(QStringLiteral("001"), QStringLiteral("x"), now).outcome,
                     SignInResult::Outcome::WrongPassword);
            const SignInResult right = store.signIn(QStringLiteral("001"), QStringLiteral("472"), now);
            QCOMPARE(right.outcome, SignInResult::Outcome::SignedIn);
            QVERIFY(right.mustChangePassword);
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("select PassWord from Operators where UserId = '001'")) &&
                    query.next());
            QCOMPARE(PasswordHash::KindOf(query.value(0).toString()), PasswordHash::Kind::Hashed);
        }
        // The production hash cost is restored, so later tests hash at that cost again.
        PasswordHash::SetCost(productionCost);
    }

    // A database that cannot be written is left as it is and still read; a
    // password check on it is refused, as none could be counted. Once it can
    // be written, it is brought up to date.
    void unwritableDatabaseIsReadAsItIs_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("opened read-only") << true;
        QTest::newRow("write lock held by another program") << false;
    }
    void unwritableDatabaseIsReadAsItIs()
    {
        QFETCH(bool, readOnly);
        QVERIFY(m_dir->writeFile(QStringLiteral("ParamConfig.db"), QByteArray()));
        QVERIFY(runOnFile(QString::fromLatin1(kDeliveredShape).arg(DeliveredAdministratorPassword)));
        const QString path = m_dir->filePath(QStringLiteral("ParamConfig.db"));
        // The holder is a second connection to the same file. In the lock row it holds the write
        // lock, and it stays open until the reader has finished.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(path);
        QVERIFY(holder.open());
        if (!readOnly)
            QVERIFY(QSqlQuery(holder).exec(QStringLiteral("begin immediate")));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
            db.setDatabaseName(path);
            // The short busy timeout of 50 ms makes the locked row fail fast. The read-only row
            // opens the file read-only instead.
            db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=50;QSQLITE_OPEN_READONLY")
                                          : QStringLiteral("QSQLITE_BUSY_TIMEOUT=50"));
            QVERIFY(db.open());
            const SchemaUpdate update = UpdateSchema(db);
            // An update that cannot write gives NotWritable and not ok. Its reason names the
            // cause: "readonly" or "locked".
            QCOMPARE(update.outcome, SchemaUpdate::Outcome::NotWritable);
            QVERIFY(!update.ok);
            QVERIFY2(update.reason.contains(readOnly ? QLatin1String("readonly") : QLatin1String("locked")),
                     qPrintable(update.reason));
            OperatorStore store(db);
            QStringList names;
            QString error;
            // The database is still readable as it is: the operator names come back.
            QVERIFY2(store.operatorNames(&names, &error), qPrintable(error));
            QCOMPARE(names, QStringList{QStringLiteral("Administrator")});
            // A sign-in is refused with NotRecorded, because the failure counts could not be
            // written.
            QCOMPARE(
                store.signIn(QStringLiteral("001"), QStringLiteral("472"), QDateTime::currentDateTimeUtc())
                    .outcome,
                SignInResult::Outcome::NotRecorded);
            // Only the two delivered tables exist, so the failed update left the file as it found
            // it.
            QCOMPARE(Tables(db), (QStringList{"LogOper", "Operators"}));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
        if (!readOnly)
            QVERIFY(QSqlQuery(holder).exec(QStringLiteral("rollback")));
        holder.close();
        // The last handle to the holder is dropped before removeDatabase, for the same reason as
        // the reader's.
        holder = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        QString error;
        // Once nothing holds the file, a normal connection brings it up to date with every table.
        QVERIFY2(ConnectDatabase(QString(), QString(), QString(), QString(), &error), qPrintable(error));
        QCOMPARE(Tables(ZConnection()), kTables);
    }

    // An update that fails half-way keeps nothing of it, and the database is
    // not used with tables of two versions: the connection fails with why.
    void failedUpdateKeepsNothing()
    {
        QVERIFY(m_dir->writeFile(QStringLiteral("ParamConfig.db"), QByteArray()));
        // A SchemaVersion table exists, but without any version row. The upgrade will therefore
        // try to insert one.
        QVERIFY(runOnFile(QString::fromLatin1(kDeliveredShape).arg(DeliveredAdministratorPassword) +
                          QStringLiteral("CREATE TABLE SchemaVersion (Id INTEGER NOT NULL PRIMARY KEY, "
                                         "Version INTEGER NOT NULL);")));
        // One statement: the splitter would cut it at the semicolon inside.
        QVERIFY(runOnFile(QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON SchemaVersion "
                                         "BEGIN SELECT raise(abort, 'disk full'); END"),
                          false));
        QString error;
        // The trigger aborts the insert with "disk full". The connection must fail, and the error
        // must start with the update message and carry the driver's text.
        QVERIFY(!ConnectDatabase(QString(), QString(), QString(), QString(), &error));
        QVERIFY2(error.startsWith(QLatin1String("The database could not be brought up to date: ")) &&
                     error.contains(QLatin1String("disk full")),
                 qPrintable(error));
        // A database with a half-done update is never left open for use.
        QVERIFY(!ZConnection().isOpen());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("after"));
        db.setDatabaseName(m_dir->filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY(db.open());
        // A separate connection sees only the tables as they were before. Everything the failed
        // update created was rolled back.
        QCOMPARE(Tables(db), (QStringList{"LogOper", "Operators", "SchemaVersion"}));
        db.close();
        // The handle is dropped before removeDatabase, so the connection can be removed cleanly.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("after"));
    }

    // Modes "0" and "1" reach the real ODBC drivers (FreeTDS, MDB tools). A
    // connection that cannot be made fails with the driver's message by the
    // login time-out at the latest (ConnectTimeout, here its least, one
    // second), also when the server takes the connection and never answers.
    void odbcConnectionFailsInsteadOfWaiting_data()
    {
        QTest::addColumn<QString>("mode");
        // "refusing" points at a port with no listener. "silent" points at a listener that takes
        // the connection but never answers.
        QTest::addColumn<QString>("server"); // "refusing", "silent"
        QTest::addColumn<QString>("errorPart");
        // In each row, errorPart is text that the driver's error must contain.
        QTest::newRow("0, nothing listening") << "0"
                                              << "refusing"
                                              << "[FreeTDS]";
        QTest::newRow("0, server never answers") << "0"
                                                 << "silent"
                                                 << "Timeout expired";
        // Mode 1 opens the Data.mdb file, which here holds bytes that do not make a database.
        QTest::newRow("1, Data.mdb not a database") << "1" << QString() << "Unable to connect";
    }
    void odbcConnectionFailsInsteadOfWaiting()
    {
        QFETCH(QString, mode);
        QFETCH(QString, server);
        QFETCH(QString, errorPart);
        AppConfig().DBMod = mode;
        // ConnectTimeout is set to 1 second, so a failure is expected within about a second.
        AppConfig().ConnectTimeout = 1;
        // The Data.mdb file is written for every row, but only mode 1 reads it.
        QVERIFY(m_dir->writeFile(QStringLiteral("Data.mdb"), QByteArray(8192, '\x5a')));
        // Takes connections without a word, as a hung server does.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const int port = server == QLatin1String("silent") ? silent.serverPort() : ClosedLoopbackPort();

        QElapsedTimer clock;
        clock.start();
        QString error;
        // The server is again given as "host,port" on the loopback address.
        QVERIFY(!ConnectDatabase(QStringLiteral("pw"), QStringLiteral("sa"), QStringLiteral("QCont"),
                                 QStringLiteral("127.0.0.1,%1").arg(port), &error));
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(error.contains(errorPart), qPrintable(error));
        // The driver was found and loaded (no complaint of the driver manager).
        QVERIFY2(!error.contains(QLatin1String("Driver Manager")), qPrintable(error));
        // A failed ODBC attempt must leave the shared connection closed.
        QVERIFY(!ADOConnect().isOpen());
        // The silent server is given the whole second, and no more: a hang
        // guard, not a speed target, far below the driver's own waits.
        if (server == QLatin1String("silent"))
            QVERIFY2(elapsed >= 900, qPrintable(QString::number(elapsed)));
        // The 3 second limit shows that the timeout was applied, not the driver's own much longer
        // waits.
        QVERIFY2(elapsed < 3 * 1000, qPrintable(QString::number(elapsed)));
        qInfo("failed after %lld ms: %s", qint64(elapsed), qPrintable(error));
    }

    // --- WriteOperationLog

    void logRowHoldsValuesUnchanged_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("remark");
        QTest::newRow("plain, empty remark") << QStringLiteral("Administrator") << QString();
        // An apostrophe, SQL text and non-Latin-1 text must all be stored exactly as given. This
        // shows the values reach the row as bound data.
        QTest::newRow("apostrophe") << QStringLiteral("O'Brien") << QStringLiteral("it's done");
        QTest::newRow("backslash and SQL") << QStringLiteral("x\\'); delete from Operators; --")
                                           << QStringLiteral("'); drop table LogOper; --");
        QTest::newRow("beyond Latin-1")
            << QStringLiteral("张三") << QStringLiteral("使用管理员密码,修改数据库信息");
    }
    void logRowHoldsValuesUnchanged()
    {
        QFETCH(QString, name);
        QFETCH(QString, remark);
        connectFixture();
        // With the clock fixed, the expected OperTime is a known value: "2025-03-04 05:06:07".
        SetFixedClock(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::LocalTime));
        // The blanks around the id must be trimmed, so the row must hold "007".
        CurrentOperator().UserId = QStringLiteral(" 007 ");
        CurrentOperator().UserName = name;
        // The title " Login system " is passed with blanks and must be stored trimmed.
        QVERIFY(
            WriteOperationLog(QStringLiteral(" Login system "), QStringLiteral("Login system"), remark).ok);

        QVERIFY(m_prompts->messages().isEmpty());
        const auto rows = m_fixture->rows(QStringLiteral(
            "select UserId, UserName, OperTitle, OperType, OperMem, OperMem is null, OperTime from LogOper"));
        QCOMPARE(rows.size(), 1);
        // An empty remark is stored as an empty text, not as NULL. The column "OperMem is null"
        // must therefore read 0.
        const QVariantList expected = {QStringLiteral("007"),
                                       name,
                                       QStringLiteral("Login system"),
                                       QStringLiteral("Login system"),
                                       remark.isEmpty() ? QStringLiteral("") : remark,
                                       0,
                                       QStringLiteral("2025-03-04 05:06:07")};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(rows[0][i].toString(), expected[i].toString());
        // Operators must still have its single row. Text that looks like SQL in the name was
        // stored, not run.
        QCOMPARE(m_fixture->rows(QStringLiteral("select count(*) from Operators"))[0][0].toInt(), 1);
    }

    void failedInsertIsReportedAndGoesNoFurther_data()
    {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("errorPart");
        // In the lock row the fixture holds the write lock. The short busy timeout then makes the
        // insert fail quickly.
        QTest::newRow("no LogOper table") << "drop"
                                          << "LogOper";
        QTest::newRow("database locked") << "lock"
                                         << "locked";
        // The never-connected row has an empty errorPart. Any reason contains the empty text, so
        // only a non-empty reason is required.
        QTest::newRow("never connected") << "none"
                                         << "";
    }
    void failedInsertIsReportedAndGoesNoFurther()
    {
        QFETCH(QString, breakage);
        QFETCH(QString, errorPart);
        // The shortened busy timeout is held by restore until the end of the test.
        const auto restore = ShortBusyTimeout();
        if (breakage != QLatin1String("none"))
            connectFixture();
        if (breakage == QLatin1String("drop"))
            QVERIFY(m_fixture->exec(QStringLiteral("drop table LogOper")));
        if (breakage == QLatin1String("lock"))
            QVERIFY(m_fixture->exec(QStringLiteral("begin immediate")));

        const Result result =
            WriteOperationLog(QStringLiteral("Login system"), QStringLiteral("Login system"), QString());

        QVERIFY(!result.ok);
        // Every breakage gives the same fixed message, while the reason carries the driver's text.
        QCOMPARE(result.message, QStringLiteral("插入日志时失败!"));
        QVERIFY(!result.reason.isEmpty());
        QVERIFY2(result.reason.contains(errorPart), qPrintable(result.reason));
        // A failure is reported through the Result only. No prompt is shown.
        QVERIFY(m_prompts->messages().isEmpty());
        // Rolling back releases the lock the fixture took, so that cleanup can close the database.
        if (breakage == QLatin1String("lock"))
            QVERIFY(m_fixture->exec(QStringLiteral("rollback")));
    }

    // --- NextOperatorId

    void nextOperatorId_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("next");
        // The next id is the largest numeric id plus one, written with at least 3 digits: 009 is
        // followed by 010, and 999 by 1000.
        QTest::newRow("administrator only") << QStringList{"001"} << "002";
        QTest::newRow("009") << QStringList{"001", "009"} << "010";
        QTest::newRow("099") << QStringList{"001", "099"} << "100";
        QTest::newRow("999") << QStringList{"001", "999"} << "1000";
        // The ids are compared as numbers. Compared as text, "999" would sort above "1000", but
        // here "1000" counts as the largest.
        QTest::newRow("numeric, not text order") << QStringList{"001", "999", "1000"} << "1001";
        // When there are no operators, the first id is "001".
        QTest::newRow("no operators") << QStringList{} << "001";
    }
    void nextOperatorId()
    {
        QFETCH(QStringList, ids);
        QFETCH(QString, next);
        connectFixture();
        // The fixture's operators are removed first, so that only the ids given in the row are
        // present.
        QVERIFY(m_fixture->exec(QStringLiteral("delete from Operators")));
        for (const QString& id : ids)
            QVERIFY2(m_fixture->addOperator(id, QStringLiteral("op ") + id, QStringLiteral("1"), 2),
                     qPrintable(m_fixture->error()));
        QString error;
        QCOMPARE(NextOperatorId(&error), next);
        QVERIFY(error.isEmpty());
    }

    void nextOperatorIdReportsError()
    {
        connectFixture();
        QVERIFY(m_fixture->exec(QStringLiteral("drop table Operators")));
        QString error;
        // A query that fails returns an empty id, and the error names the table.
        QCOMPARE(NextOperatorId(&error), QString());
        QVERIFY2(error.contains(QLatin1String("Operators")), qPrintable(error));
    }

    // --- small helpers

    void operatorFieldsTrimmedAndCut()
    {
        OperatorRecord account;
        account.UserId = QStringLiteral(" 123456789 ");
        account.UserName = QStringLiteral("  A name of twenty-five ch  ");
        account.DepId = QStringLiteral("department");
        account.RoleType = 1;
        // The user id is trimmed and cut to 8 characters, the user name to 20 and DepId to 8. An
        // empty DepName stays empty, and RoleType is copied as it is.
        const SignedInOperator op = OperatorFromRecord(account);
        QCOMPARE(op.UserId, QStringLiteral("12345678"));
        QCOMPARE(op.UserName, QStringLiteral("A name of twenty-fiv"));
        QCOMPARE(op.DepId, QStringLiteral("departme"));
        QCOMPARE(op.DepName, QString());
        QCOMPARE(op.RoleType, 1);
    }

    void quoteSqlText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("quoted");
        // QuoteSqlText trims blanks and control characters from both ends, keeps blanks inside,
        // and puts the result between single quotes. An empty value gives ''.
        QTest::newRow("trimmed") << "  abc  "
                                 << "'abc'";
        QTest::newRow("empty") << ""
                               << "''";
        QTest::newRow("control characters") << "\t x \r\n"
                                            << "'x'";
        QTest::newRow("inner blanks kept") << " a b "
                                           << "'a b'";
    }
    void quoteSqlText()
    {
        QFETCH(QString, value);
        QFETCH(QString, quoted);
        QCOMPARE(QuoteSqlText(value), quoted);
    }

    // Statements end at semicolons outside quotes, comments and the
    // server's dollar quotes, which hold a function's body whole.
    void splitSqlScript_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("plain") << "create table a (x int); insert into a values (1);"
                               << QStringList{"create table a (x int)", "insert into a values (1)"};
        QTest::newRow("quoted semicolons and comments")
            << "insert into a values ('x;y'); -- a; comment\n/* b; */ select \"c;d\""
            << QStringList{"insert into a values ('x;y')", "select \"c;d\""};
        QTest::newRow("dollar-quoted body")
            << "create function f() returns int as $$ begin return 1; end $$ language plpgsql; select 2"
            << QStringList{"create function f() returns int as $$ begin return 1; end $$ language plpgsql",
                           "select 2"};
        // Inside a $do$ body, "$$", quotes and "--" all count as body text. Only the matching $do$
        // closes the body.
        QTest::newRow("tagged body holding $$ and a comment")
            << "do $do$ begin -- x; y\n perform '$$;'; end $do$; select 3"
            << QStringList{"do $do$ begin -- x; y\n perform '$$;'; end $do$", "select 3"};
        // Neither "$1" nor a '$' inside a name opens a dollar quote.
        QTest::newRow("placeholders and names with $ are no quotes")
            << "select $1, a$b from t; select 4" << QStringList{"select $1, a$b from t", "select 4"};
        // A dollar quote that is never closed runs to the end of the script, so the whole script
        // is one statement.
        QTest::newRow("unclosed body runs to the end")
            << "do $x$ begin; end" << QStringList{"do $x$ begin; end"};
    }
    void splitSqlScript()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QCOMPARE(SplitSqlScript(script), statements);
    }

    void filterQuoteKey_data()
    {
        QTest::addColumn<QChar>("key");
        QTest::addColumn<bool>("dropped");
        // The apostrophe and the four full-width characters listed here are dropped. The double
        // quote, the backquote, ordinary letters and nearby code points are kept.
        QTest::newRow("apostrophe") << QChar(u'\'') << true;
        QTest::newRow("full-width apostrophe") << QChar(0xFF07) << true;
        QTest::newRow("full-width exclamation") << QChar(0xFF01) << true;
        QTest::newRow("full-width tilde") << QChar(0xFF5E) << true;
        QTest::newRow("full-width yen") << QChar(0xFFE5) << true;
        QTest::newRow("double quote") << QChar(u'"') << false;
        QTest::newRow("letter") << QChar(u'a') << false;
        QTest::newRow("backquote") << QChar(u'`') << false;
        QTest::newRow("pound sign") << QChar(0x00A3) << false;
        QTest::newRow("half-width katakana") << QChar(0xFF61) << false;
        QTest::newRow("ideograph") << QChar(0x4E2D) << false;
    }
    void filterQuoteKey()
    {
        QFETCH(QChar, key);
        QFETCH(bool, dropped);
        // A dropped key comes back as a null QChar. A kept key comes back unchanged.
        QCOMPARE(FilterQuoteKey(key).isNull(), dropped);
        if (!dropped)
            QCOMPARE(FilterQuoteKey(key), key);
    }

    void localIpAddress_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("address");
        QTest::newRow("literal address") << "192.0.2.7"
                                         << "192.0.2.7";
        QTest::newRow("unknown host") << "no-such-host.invalid"
                                      << "0.0.0.0";
        QTest::newRow("not a host name") << "no such host"
                                         << "0.0.0.0";
    }
    void localIpAddress()
    {
        QFETCH(QString, host);
        QFETCH(QString, address);
        QCOMPARE(GetLocalIpAddress(host), address);
    }

    void localMachineHasAnIpv4Address()
    {
        // An empty host asks for this machine's own address, which must be a valid IPv4 address.
        const QString address = GetLocalIpAddress(QString());
        QHostAddress parsed;
        QVERIFY2(parsed.setAddress(address), qPrintable(address));
        QCOMPARE(parsed.protocol(), QAbstractSocket::IPv4Protocol);
    }

private:
    void createFixture()
    {
        // The fixture builds ParamConfig.db in the test folder, the file that mode 2 connects to.
        m_fixture = std::make_unique<FixtureDatabase>(m_dir->filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(m_fixture->ok(), qPrintable(m_fixture->error()));
    }
    // Runs SQL text on ParamConfig.db through a connection of its own.
    bool runOnFile(const QString& script, bool split = true)
    {
        // The result is set to false when opening fails or when any statement fails.
        bool done = true;
        {
            // A connection name of its own, "shape", keeps this connection apart from the
            // program's shared one.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("shape"));
            db.setDatabaseName(m_dir->filePath(QStringLiteral("ParamConfig.db")));
            done = db.open();
            for (const QString& statement : split ? SplitSqlScript(script) : QStringList{script}) {
                QSqlQuery query(db);
                // After the first failure the loop still runs, but it skips every further
                // statement. Only the first error is logged.
                if (done && !query.exec(statement)) {
                    qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
                    done = false;
                }
            }
            // The handle is closed inside this block and dropped at its end, before
            // removeDatabase, so the connection can be removed cleanly.
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("shape"));
        return done;
    }
    void connectFixture()
    {
        createFixture();
        QString error;
        // The fixture must connect without error. Tests that call this always start from a working
        // database.
        QVERIFY2(ConnectDatabase(QString(), QString(), QString(), QString(), &error), qPrintable(error));
    }

    // The prompts, created in init and checked in cleanup for problems.
    std::unique_ptr<ScriptedPrompts> m_prompts;
    // The test folder, which holds ParamConfig.db and Data.mdb. It is reset after the connection
    // is closed.
    std::unique_ptr<TestAppDir> m_dir;
    // The fixture database. It is only set by createFixture, and some tests never create it.
    std::unique_ptr<FixtureDatabase> m_fixture;
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"
