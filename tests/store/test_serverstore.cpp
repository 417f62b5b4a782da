// The whole store on both engines: the operator accounts, the sign-in guard,
// the log and the upload history on a ParamConfig.db and on a private
// PostgreSQL server, from one table of cases; then what only several desks
// on one server show (racing adds and saves, a desk's role that may not
// change the log, the server going away) and the commands that set a server up.
#include "ChainedLog.h"
#include "EngineDatabase.h"
#include "FixtureDatabase.h"
#include "PgCluster.h"
#include "TestAppDir.h"
#include "accounts/Operator.h"
#include "accounts/OperatorListModel.h"
#include "accounts/OperatorStore.h"
#include "accounts/PasswordHash.h"
#include "accounts/ProfileApproval.h"
#include "base/AppDir.h"
#include "base/Clock.h"
#include "base/IniFile.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"
#include "store/Schema.h"
#include "store/ServerCommands.h"
#include "store/SqlDialect.h"
#include "store/TrailChain.h"
#include "upload/UploadHistory.h"
#include "upload/UploadQueue.h"

#include <QAtomicInt>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <limits>
#include <memory>

using namespace paramconfig;

using Outcome = SignInResult::Outcome;

namespace {

const QDateTime kNow(QDate(2025, 6, 2), QTime(9, 0), Qt::UTC);
const QString kDatabase = QStringLiteral("store");
// How far the server's clock may be from this one's reading of it in a test
// (the same machine's clock, read a moment apart).
constexpr qint64 kServerClockSlack = 120;
QAtomicInt g_desks;

OperatorRecord Operator(const QString& id, const QString& name)
{
    OperatorRecord record;
    record.UserId = id;
    record.UserName = name;
    record.RoleType = 2;
    return record;
}

// Sign-in rows of operator 002 appended as the program appends them, their
// remarks the pattern with each row's number (first to last).
bool AppendSignIns(OperatorStore& store, int first, int last, const QString& remark, QString* error)
{
    for (int i = first; i <= last; ++i) {
        LogEntry entry;
        entry.UserId = QStringLiteral("002");
        entry.OperTitle = QStringLiteral("Login system");
        entry.OperMem = remark.arg(i);
        if (!store.appendLog(entry, error))
            return false;
    }
    return true;
}

UploadRecord Upload(const QString& userId, const QString& target)
{
    UploadRecord r;
    r.time = QDateTime(QDate(2025, 6, 2), QTime(10, 0));
    r.userId = userId;
    r.userName = QStringLiteral("Jane");
    r.targetPath = target;
    r.ok = true;
    r.outcome = kUploadConfigured;
    return r;
}

} // namespace

Q_DECLARE_METATYPE(ChainCheck::Finding)

class TestServerStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_cluster = std::make_unique<PgCluster>();
        QVERIFY2(m_cluster->ok(), qPrintable(m_cluster->error()));
    }

    void cleanup()
    {
        CloseDatabase();
        for (const QString& name : std::as_const(m_desks)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        m_desks.clear();
        m_fixture.reset();
        CurrentOperator() = SignedInOperator{};
    }

    void accountsOnEitherEngine_data() { AddEngineRows(); }
    void accountsOnEitherEngine()
    {
        QFETCH(Engine, engine);
        layOut(engine);
        OperatorStore store(adminDesk(engine));
        QString error;
        QString given;
        QVERIFY2(store.addOperator(Operator(QStringLiteral("002"), QStringLiteral("Jane")),
                                   QStringLiteral("secret1"), &error, &given),
                 qPrintable(error));
        QCOMPARE(given, QStringLiteral("002"));
        QStringList names;
        QVERIFY2(store.operatorNames(&names, &error), qPrintable(error));
        QCOMPARE(names, (QStringList{QStringLiteral("Administrator"), QStringLiteral("Jane")}));

        std::optional<OperatorRecord> jane;
        QVERIFY(store.findOperator(QStringLiteral("002"), &jane, &error) && jane);
        OperatorRecord edited = *jane;
        edited.DepName = QStringLiteral("Dispatch");
        bool found = false;
        bool changed = true;
        QVERIFY2(store.updateOperator(edited, &found, &error, &changed), qPrintable(error));
        QVERIFY(found && !changed);
        QVERIFY(store.findOperator(QStringLiteral("002"), &jane, &error) && jane);
        QCOMPARE(jane->DepName, QStringLiteral("Dispatch"));
        QCOMPARE(jane->RowVersion, edited.RowVersion + 1);

        // IDs the log names count, whatever else it holds (a password typed
        // into the ID field, an empty ID), which the server's cast would refuse.
        for (const QString& id : {QStringLiteral("7"), QStringLiteral("abc"), QStringLiteral("")}) {
            LogEntry entry;
            entry.UserId = id;
            entry.OperTitle = QStringLiteral("Login");
            QVERIFY2(store.appendLog(entry, &error), qPrintable(error));
        }
        QVERIFY2(store.deleteOperator(QStringLiteral("002"), &error), qPrintable(error));
        QString next;
        QVERIFY2(store.nextOperatorId(&next, &error), qPrintable(error));
        QCOMPARE(next, QStringLiteral("008"));
        QCOMPARE(m_fixture->rows(QStringLiteral("select count(*) from LogOper")).value(0).value(0).toInt(),
                 3);
    }

    // A change of an account and its log row with the reason: together, and
    // neither when the log refuses the row; the idle period kept with the limits.
    void loggedChangesOnEitherEngine_data() { AddEngineRows(); }
    void loggedChangesOnEitherEngine()
    {
        QFETCH(Engine, engine);
        layOut(engine);
        OperatorStore store(adminDesk(engine));
        QString error;
        QVERIFY2(store.addOperator(Operator(QStringLiteral("002"), QStringLiteral("Jane")),
                                   QStringLiteral("secret1"), &error),
                 qPrintable(error));
        std::optional<OperatorRecord> jane;
        QVERIFY(store.findOperator(QStringLiteral("002"), &jane, &error) && jane);
        OperatorRecord edited = *jane;
        edited.DepName = QStringLiteral("Dispatch");
        CurrentOperator() = SignedInOperator{1, QStringLiteral("001"), QStringLiteral("Ann"), {}, {}, {}};
        bool found = false;
        bool changed = true;
        QVERIFY2(store.updateOperator(
                     edited, AccountChangeLog(kOperatorModifiedTitle, QStringLiteral("moved"), edited),
                     &found, &changed, &error),
                 qPrintable(error));
        QVERIFY(found && !changed);
        // A stale save writes neither.
        QVERIFY2(store.updateOperator(
                     edited, AccountChangeLog(kOperatorModifiedTitle, QStringLiteral("again"), edited),
                     &found, &changed, &error),
                 qPrintable(error));
        QVERIFY(found && changed);
        QVERIFY2(store.deleteOperator(QStringLiteral("002"),
                                      AccountChangeLog(kOperatorDeletedTitle, QStringLiteral("left")), &found,
                                      &error),
                 qPrintable(error));
        QVERIFY(found);
        CurrentOperator() = SignedInOperator{};
        QCOMPARE(m_fixture->rows(QStringLiteral(
                     "select UserId, OperTitle, OperMem from LogOper order by OperTitle desc")),
                 (QList<QVariantList>{{QStringLiteral("001"), kOperatorModifiedTitle,
                                       QStringLiteral(R"(002; reason: "moved"; DepName: "" -> "Dispatch")")},
                                      {QStringLiteral("001"), kOperatorDeletedTitle,
                                       QStringLiteral(R"(002; reason: "left")")}}));

        LoginPolicy policy{5, 15, 15, 9};
        policy.MinPasswordLength = 4;
        QVERIFY2(store.setLoginPolicy(policy, &error), qPrintable(error));
        LoginPolicy read;
        QVERIFY2(store.loginPolicy(&read, &error), qPrintable(error));
        QCOMPARE(read.IdleMinutes, 9);
        QCOMPARE(read.MinPasswordLength, 4);
        policy.MinPasswordLength = 9;
        QVERIFY(!store.setLoginPolicy(policy, &error));
    }

    void guardOnEitherEngine_data() { AddEngineRows(); }
    void guardOnEitherEngine()
    {
        QFETCH(Engine, engine);
        layOut(engine);
        QVERIFY(m_fixture->addOperator(QStringLiteral("002"), QStringLiteral("Jane"),
                                       QStringLiteral("right1"), 2));
        // Two desks on one database: the policy one sets, the failures both count.
        OperatorStore first(adminDesk(engine));
        OperatorStore second(adminDesk(engine));
        QString error;
        QVERIFY2(first.setLoginPolicy({3, 15, 15}, &error), qPrintable(error));
        QVERIFY2(first.setLoginPolicy({4, 15, 15}, &error), qPrintable(error));
        LoginPolicy policy;
        QVERIFY2(second.loginPolicy(&policy, &error), qPrintable(error));
        QCOMPARE(policy.MaxFailures, 4);

        const QString id = QStringLiteral("002");
        QCOMPARE(first.checkPassword(id, QStringLiteral("wrong"), kNow).outcome, Outcome::WrongPassword);
        QCOMPARE(second.checkPassword(id, QStringLiteral("right1"), kNow).outcome, Outcome::SignedIn);
        QCOMPARE(first.checkPassword(id, QStringLiteral("wrong"), kNow).outcome, Outcome::WrongPassword);
        QCOMPARE(second.checkPassword(id, QStringLiteral("wrong"), kNow).outcome, Outcome::WrongPassword);
        QCOMPARE(first.checkPassword(id, QStringLiteral("wrong"), kNow).outcome, Outcome::WrongPassword);
        const SignInResult locking = second.checkPassword(id, QStringLiteral("wrong"), kNow);
        QCOMPARE(locking.outcome, Outcome::WrongPassword);
        QVERIFY(locking.lockedNow);
        // Locked for every desk, the right password too.
        QCOMPARE(first.checkPassword(id, QStringLiteral("right1"), kNow).outcome, Outcome::Locked);
        std::optional<QDateTime> until;
        QVERIFY2(second.lockedUntil(id, kNow, &until, &error), qPrintable(error));
        QVERIFY(until);
        QVERIFY2(qAbs(until->secsTo(lockEnd(engine, kNow))) < kServerClockSlack,
                 qPrintable(until->toString(Qt::ISODate)));
        // The lock runs out (on the server, whose clock counts, it is set back).
        if (engine == Engine::PostgreSql)
            QVERIFY(m_fixture->exec(QStringLiteral("update LoginLocks set LockedUntil = LockedUntil - 900")));
        QCOMPARE(first.checkPassword(id, QStringLiteral("right1"), kNow.addSecs(15 * 60)).outcome,
                 Outcome::SignedIn);
    }

    void historyOnEitherEngine_data() { AddEngineRows(); }
    void historyOnEitherEngine()
    {
        QFETCH(Engine, engine);
        layOut(engine);
        const QSqlDatabase first = desk(engine);
        const QSqlDatabase second = desk(engine);
        QString error;
        QVERIFY2(RecordUpload(first, Upload(QStringLiteral("002"), QStringLiteral("/media/a")), &error),
                 qPrintable(error));
        QVERIFY2(RecordUpload(second, Upload(QStringLiteral("003"), QStringLiteral("/media/b")), &error),
                 qPrintable(error));
        const QList<UploadRecord> latest = RecentUploads(first, 1, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(latest, QList<UploadRecord>{Upload(QStringLiteral("003"), QStringLiteral("/media/b"))});
        QCOMPARE(RecentUploads(second, 0, &error).size(), 2);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A range from a date: the uploads at or after it, newest first.
        const auto targetsSince = [&](const QDateTime& since) {
            QStringList targets;
            const bool read = ReadUploads(
                first, UploadRange{0, since, false},
                [&targets](const UploadRecord& r, const QString&) {
                    targets << r.targetPath;
                    return true;
                },
                &error);
            return read ? targets : QStringList{error};
        };
        QCOMPARE(targetsSince(QDateTime(QDate(2025, 6, 2), QTime(10, 0))),
                 (QStringList{QStringLiteral("/media/b"), QStringLiteral("/media/a")}));
        QCOMPARE(targetsSince(QDateTime(QDate(2025, 6, 2), QTime(10, 0, 1))), QStringList());
        QTemporaryDir dir;
        QVERIFY2(ExportUploadHistoryCsv(first, dir.filePath(QStringLiteral("h.csv")), &error),
                 qPrintable(error));
    }

    // Approvals and the site setting: signed on one desk, found and followed on another.
    void approvalsOnEitherEngine_data() { AddEngineRows(); }
    void approvalsOnEitherEngine()
    {
        QFETCH(Engine, engine);
        layOut(engine);
        QVERIFY(m_fixture->addOperator(QStringLiteral("003"), QStringLiteral("Quinn"),
                                       QStringLiteral("quinn1"), 1));
        CurrentOperator().UserId = QStringLiteral("003");
        CurrentOperator().UserName = QStringLiteral("Quinn");
        CurrentOperator().RoleType = 1;
        QTemporaryDir dir;
        const QString profile = dir.filePath(QStringLiteral("setting02062025.txt"));
        {
            QFile file(profile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Recording days:090days\r\r\n");
        }
        const QSqlDatabase first = adminDesk(engine, QStringLiteral("003"), QStringLiteral("quinn1"));
        const QSqlDatabase second = adminDesk(engine, QStringLiteral("003"), QStringLiteral("quinn1"));
        ProfileApproval one;
        ProfileApproval two;
        Result signedNow = SignProfile(first, profile, QStringLiteral("quinn1"), kNow, &one);
        QVERIFY2(signedNow.ok, qPrintable(signedNow.message + u' ' + signedNow.reason));
        signedNow = SignProfile(second, profile, QStringLiteral("quinn1"), kNow.addSecs(60), &two);
        QVERIFY2(signedNow.ok, qPrintable(signedNow.message + u' ' + signedNow.reason));
        QVERIFY(two.id > one.id);
        std::optional<ProfileApproval> found;
        QString error;
        QVERIFY2(FindApproval(first, one.sha256, &found, &error), qPrintable(error));
        QVERIFY(found);
        QCOMPARE(found->id, two.id);
        QCOMPARE(found->signedUtc, QStringLiteral("2025-06-02T09:01:00Z"));

        QVERIFY(SetOnlyApprovedProfiles(first, true).ok);
        bool on = false;
        QVERIFY2(OnlyApprovedProfiles(second, &on, &error), qPrintable(error));
        QVERIFY(on);
        QCOMPARE(ApproveUpload(second, profile, false).approval->id, two.id);

        UploadRecord relied = Upload(QStringLiteral("002"), QStringLiteral("/media/a"));
        relied.approvalId = two.id;
        QVERIFY2(RecordUpload(second, relied, &error), qPrintable(error));
        const QList<UploadRecord> read = RecentUploads(first, 1, &error);
        QVERIFY2(read.size() == 1, qPrintable(error));
        QCOMPARE(read.first().approvalId, two.id);
        QVERIFY2(read.first().approval.startsWith(QStringLiteral("#%1 approved by 003 Quinn").arg(two.id)),
                 qPrintable(read.first().approval));
    }

    // The site's name is a setting of the database: set at one desk, it is
    // what another prints; each change is logged with what it replaced, a
    // save that changes nothing writes nothing, and a name no report could
    // print as typed is refused. Where none is set, the site file's name.
    void siteNameOnEitherEngine_data() { AddEngineRows(); }
    void siteNameOnEitherEngine()
    {
        QFETCH(Engine, engine);
        layOut(engine);
        const QSqlDatabase first = adminDesk(engine);
        const QSqlDatabase second = adminDesk(engine);
        QVERIFY(IniFile(AppFilePath(QStringLiteral("Config.ini")))
                    .writeString(QStringLiteral("Site"), QStringLiteral("Name"),
                                 QStringLiteral("From the site file")));
        QCOMPARE(ReportSiteName(second), QStringLiteral("From the site file"));
        CurrentOperator() =
            SignedInOperator{1, QStringLiteral("001"), QStringLiteral("Administrator"), {}, {}, {}};
        const auto restore = qScopeGuard([] { CurrentOperator() = SignedInOperator{}; });
        for (const QString& name :
             {QStringLiteral("  North \"Depot\" 北  "), QStringLiteral("North \"Depot\" 北"), QString()}) {
            const Result saved = SetSiteName(first, name);
            QVERIFY2(saved.ok, qPrintable(saved.message + u' ' + saved.reason));
        }
        QCOMPARE(ReportSiteName(second), QStringLiteral("From the site file"));
        QVERIFY(SetSiteName(first, QStringLiteral("South")).ok);
        QString stored;
        QString error;
        QVERIFY2(SiteNameSetting(second, &stored, &error), qPrintable(error));
        QCOMPARE(stored, QStringLiteral("South"));
        QCOMPARE(ReportSiteName(second), QStringLiteral("South"));
        QCOMPARE(m_fixture->joinedRows(QStringLiteral("select UserId, OperMem from LogOper where OperTitle = "
                                                      "'Site setting changed' order by ChainSeq")),
                 (QStringList{QStringLiteral(R"(001|Site name: "" -> "North ""Depot"" 北")"),
                              QStringLiteral(R"(001|Site name: "North ""Depot"" 北" -> "")"),
                              QStringLiteral(R"(001|Site name: "" -> "South")")}));

        const QString refused[] = {QString(kLongestSiteName + 1, u'x'), QStringLiteral("North\nDepot"),
                                   QStringLiteral("North") + QChar(0x202e) + QStringLiteral("topeD"),
                                   QStringLiteral("Tab\there")};
        for (const QString& name : refused) {
            const Result saved = SetSiteName(first, name);
            QVERIFY2(!saved.ok && !saved.message.isEmpty(), qPrintable(name));
        }
        CurrentOperator().RoleType = 2;
        QVERIFY(!SetSiteName(first, QStringLiteral("Operator's")).ok);
        QVERIFY2(SiteNameSetting(second, &stored, &error), qPrintable(error));
        QCOMPARE(stored, QStringLiteral("South"));
        const TrailVerification verified = VerifyTrail(first);
        QVERIFY2(verified.ok, qPrintable(verified.reason));
    }

    // Desks starting together: one brings the database up to date, the
    // others find it so; nobody fails or applies a migration twice.
    void desksMigrateOnce_data() { AddEngineRows(); }
    void desksMigrateOnce()
    {
        QFETCH(Engine, engine);
        emptyDatabase(engine);
        QAtomicInt updated;
        QAtomicInt failed;
        QStringList errors;
        QMutex lock;
        race(4, [&](int) {
            QSqlDatabase db = desk(engine);
            const SchemaUpdate update = UpdateSchema(db);
            if (update.outcome == SchemaUpdate::Outcome::Updated)
                updated.ref();
            else if (update.outcome != SchemaUpdate::Outcome::Current) {
                failed.ref();
                const QMutexLocker locked(&lock);
                errors << update.reason;
            }
        });
        QVERIFY2(failed.loadRelaxed() == 0, qPrintable(errors.join(u'\n')));
        QCOMPARE(updated.loadRelaxed(), 1);
        int version = 0;
        QSqlDatabase db = desk(engine);
        QVERIFY(ReadSchemaVersion(db, &version));
        QCOMPARE(version, LatestSchemaVersion());
        // Without its version row every migration runs again, adding only what is missing.
        QSqlQuery(db).exec(QStringLiteral("delete from SchemaVersion"));
        const SchemaUpdate again = UpdateSchema(db);
        QVERIFY2(again.outcome == SchemaUpdate::Outcome::Updated, qPrintable(again.reason));
    }

    // Two desks adding operators at once, each from the ID proposed to it:
    // every add is kept, each under an ID of its own, and logged.
    void racingAddsGetTheirOwnIds_data() { AddEngineRows(); }
    void racingAddsGetTheirOwnIds()
    {
        QFETCH(Engine, engine);
        layOut(engine);
        constexpr int kEach = 8;
        QStringList errors;
        QMutex lock;
        race(2, [&](int deskNo) {
            OperatorStore store(adminDesk(engine));
            for (int i = 0; i < kEach; ++i) {
                QString id;
                QString error;
                QString given;
                const bool added =
                    store.nextOperatorId(&id, &error) &&
                    store.addOperator(Operator(id, QStringLiteral("desk%1-%2").arg(deskNo).arg(i)),
                                      QStringLiteral("secret1"), &error, &given);
                LogEntry entry;
                entry.UserId = given;
                entry.OperTitle = QStringLiteral("Add operator");
                if (!added || !store.appendLog(entry, &error)) {
                    const QMutexLocker locked(&lock);
                    errors << error;
                }
            }
        });
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        const auto ids =
            m_fixture->rows(QStringLiteral("select count(*), count(distinct UserId) from Operators"));
        QCOMPARE(ids.value(0).value(0).toInt(), 1 + 2 * kEach);
        QCOMPARE(ids.value(0).value(1).toInt(), 1 + 2 * kEach);
        // Every desk's log rows are kept.
        QCOMPARE(m_fixture->rows(QStringLiteral("select count(distinct UserId) from LogOper"))
                     .value(0)
                     .value(0)
                     .toInt(),
                 2 * kEach);
        // A taken ID given as it is (no other accepted) still fails.
        QString error;
        QVERIFY(!OperatorStore(adminDesk(engine))
                     .addOperator(Operator(QStringLiteral("002"), QStringLiteral("X")),
                                  QStringLiteral("secret1"), &error));
    }

    // Wrong passwords typed at two desks at the same moment all count: as
    // many as the limit lock the ID, however they interleave.
    void racingWrongPasswordsLock_data() { AddEngineRows(); }
    void racingWrongPasswordsLock()
    {
        QFETCH(Engine, engine);
        layOut(engine);
        constexpr int kDesks = 4;
        constexpr int kEach = 3;
        QVERIFY(m_fixture->exec(
            QStringLiteral("insert into LoginPolicy (Id, MaxFailedLogins, FailureWindowMinutes, "
                           "LockMinutes) values (1, ?, 15, 15)"),
            {kDesks * kEach}));
        // A check that takes a while, as a real one does: the desks' checks overlap.
        PasswordHash::SetCost({1, 16u << 20});
        const QString slowHash = PasswordHash::Hash(QStringLiteral("472"));
        PasswordHash::SetCost(FixtureDatabase::FixtureHashCost);
        QVERIFY(m_fixture->exec(QStringLiteral("update Operators set PassWord = ? where UserId = '001'"),
                                {slowHash}));
        QAtomicInt locked;
        QAtomicInt uncounted;
        race(kDesks, [&](int) {
            OperatorStore store(desk(engine));
            for (int i = 0; i < kEach; ++i) {
                const SignInResult result =
                    store.checkPassword(QStringLiteral("001"), QStringLiteral("wrong"), kNow);
                if (result.lockedNow)
                    locked.ref();
                if (result.outcome != Outcome::WrongPassword)
                    uncounted.ref();
            }
        });
        QCOMPARE(uncounted.loadRelaxed(), 0);
        QCOMPARE(locked.loadRelaxed(), 1);
        QCOMPARE(OperatorStore(desk(engine))
                     .checkPassword(QStringLiteral("001"), QStringLiteral("472"), kNow)
                     .outcome,
                 Outcome::Locked);
    }

    // A desk that waits its whole time for a lock another session holds is
    // told that the server is busy, not that it cannot be written; once the
    // lock is gone, the same sign-in passes.
    void busyServerIsToldAsBusy()
    {
        layOut(Engine::PostgreSql);
        const QString holder = QStringLiteral("holder");
        QVERIFY(OpenServerConnection(m_cluster->settings(kDatabase), holder, nullptr));
        m_desks << holder;
        QSqlQuery hold(QSqlDatabase::database(holder, false));
        QVERIFY2(hold.exec(
                     QStringLiteral("select pg_advisory_lock(%1, hashtext('001'))").arg(AdvisoryLock::Guard)),
                 qPrintable(hold.lastError().text()));
        ServerSettings settings = m_cluster->settings(kDatabase);
        settings.timeoutSeconds = 1;
        const QString name = QStringLiteral("impatient");
        QVERIFY(OpenServerConnection(settings, name, nullptr));
        m_desks << name;
        OperatorStore store(QSqlDatabase::database(name, false));
        const SignInResult refused = store.signIn(QStringLiteral("001"), QStringLiteral("472"), kNow);
        QCOMPARE(refused.outcome, Outcome::NotRecorded);
        QVERIFY(refused.busy);
        QCOMPARE(NotRecordedText(refused), GuardBusyText());
        QVERIFY2(refused.reason.contains(QLatin1String("busy")), qPrintable(refused.reason));
        QVERIFY(m_fixture->rows(QStringLiteral("select * from LoginFailures")).isEmpty());

        QVERIFY(hold.exec(QStringLiteral("select pg_advisory_unlock_all()")));
        QCOMPARE(store.signIn(QStringLiteral("001"), QStringLiteral("472"), kNow).outcome, Outcome::SignedIn);
    }

    // Desks signing in with one ID at the same moment each get an answer
    // about the password, however long its hashing takes: the lock that
    // counts attempts is not held while a password is stretched. Each hash
    // here takes about as long as a desk may wait for the lock, so checks
    // that hashed one after another inside it would run out of time; held
    // only for the counting, the lock is free again in a moment.
    void desksSigningInAtOnceEachGetAnAnswer()
    {
        layOut(Engine::PostgreSql);
        constexpr int kDesks = 6;
        PasswordHash::SetCost({40, 64u << 20});
        const QString slowHash = PasswordHash::Hash(QStringLiteral("472"));
        PasswordHash::SetCost(FixtureDatabase::FixtureHashCost);
        QVERIFY(m_fixture->exec(QStringLiteral("update Operators set PassWord = ? where UserId = '001'"),
                                {slowHash}));
        ServerSettings settings = m_cluster->settings(kDatabase);
        settings.timeoutSeconds = 2;
        QMutex lock;
        QMap<int, int> outcomes;
        QStringList reasons;
        race(kDesks, [&](int deskNo) {
            const QString name = QStringLiteral("signin%1").arg(deskNo);
            SignInResult result;
            if (OpenServerConnection(settings, name, &result.reason))
                result = OperatorStore(QSqlDatabase::database(name, false))
                             .checkPassword(QStringLiteral("001"), QStringLiteral("472"), kNow);
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
            const QMutexLocker locked(&lock);
            ++outcomes[static_cast<int>(result.outcome)];
            if (result.outcome != Outcome::SignedIn)
                reasons << result.reason;
        });
        QVERIFY2(reasons.isEmpty(), qPrintable(reasons.join(u'\n')));
        QCOMPARE(outcomes.value(static_cast<int>(Outcome::SignedIn)), kDesks);
    }

    // A password kept in any form a desk's database may hold (the password
    // itself, the previous version's hash, Argon2id) still signs in once its
    // rows are on the server, which keeps no form of it but the key's digest,
    // and is stretched anew with Argon2id at that sign-in.
    void olderPasswordFormsSignInOnTheServer_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("as typed") << QStringLiteral("right1");
        QTest::newRow("pbkdf2") << PasswordHash::HashPbkdf2(QStringLiteral("right1"), 8);
        QTest::newRow("argon2id") << PasswordHash::Hash(QStringLiteral("right1"));
    }
    void olderPasswordFormsSignInOnTheServer()
    {
        QFETCH(QString, stored);
        layOut(Engine::PostgreSql);
        QVERIFY(m_fixture->addPlainOperator(QStringLiteral("002"), QStringLiteral("Jane"), stored, 2));
        QCOMPARE(m_fixture->joinedRows(QStringLiteral("select coalesce(PassWord, 'none') from Operators")),
                 (QStringList{QStringLiteral("none"), QStringLiteral("none")}));
        OperatorStore store(desk(Engine::PostgreSql));
        QCOMPARE(store.signIn(QStringLiteral("002"), QStringLiteral("right2"), kNow).outcome,
                 Outcome::WrongPassword);
        const SignInResult signedIn = store.signIn(QStringLiteral("002"), QStringLiteral("right1"), kNow);
        QVERIFY2(signedIn.ok, qPrintable(signedIn.reason));
        QCOMPARE(signedIn.record.UserName, QStringLiteral("Jane"));
        const QString params =
            m_fixture->rows(QStringLiteral("select KeyParams from Operators where UserId = '002'"))
                .value(0)
                .value(0)
                .toString();
        QVERIFY2(params.startsWith(QLatin1String("$argon2id$")), qPrintable(params));
        QCOMPARE(OperatorStore(desk(Engine::PostgreSql))
                     .checkPassword(QStringLiteral("002"), QStringLiteral("right1"), kNow)
                     .outcome,
                 Outcome::SignedIn);
    }

    // Two desks saving the same operator: the second is told, and the first
    // desk's save stays.
    void secondSaveOfOneRowIsRefused_data() { AddEngineRows(); }
    void secondSaveOfOneRowIsRefused()
    {
        QFETCH(Engine, engine);
        layOut(engine);
        OperatorStore first(adminDesk(engine));
        OperatorStore second(adminDesk(engine));
        std::optional<OperatorRecord> atFirst;
        std::optional<OperatorRecord> atSecond;
        QString error;
        QVERIFY(first.findOperator(QStringLiteral("001"), &atFirst, &error) && atFirst);
        QVERIFY(second.findOperator(QStringLiteral("001"), &atSecond, &error) && atSecond);
        atFirst->DepName = QStringLiteral("first");
        atSecond->DepName = QStringLiteral("second");
        bool found = false;
        bool changed = false;
        QVERIFY2(first.updateOperator(*atFirst, &found, &error, &changed), qPrintable(error));
        QVERIFY(found && !changed);
        QVERIFY2(second.updateOperator(*atSecond, &found, &error, &changed), qPrintable(error));
        QVERIFY(found && changed);
        // Without the flag the refusal is a failure with the words to show.
        QVERIFY(!second.updateOperator(*atSecond, &found, &error));
        QCOMPARE(error, OperatorChangedText(QStringLiteral("001")));
        QCOMPARE(m_fixture->rows(QStringLiteral("select DepName from Operators where UserId = '001'"))
                     .value(0)
                     .value(0)
                     .toString(),
                 QStringLiteral("first"));
    }

    // A desk's role, given its rights by grant-desk (twice: it may be run
    // again), does all the program does; but outside the program it can
    // neither write the trail tables nor change their rows, nor make objects,
    // and the server's function takes no row it was not made for. A role an
    // earlier set-up let insert into the trail loses that with the migration.
    void deskRoleDoesWhatTheProgramDoesAndNoMore()
    {
        layOut(Engine::PostgreSql);
        QVERIFY2(m_cluster->exec(kDatabase, {QStringLiteral("drop role if exists paramdesk"),
                                             QStringLiteral("create role paramdesk login"),
                                             QStringLiteral("grant insert, update on LogOper to paramdesk")}),
                 qPrintable(m_cluster->error()));
        QVERIFY(m_fixture->exec(QStringLiteral("update SchemaVersion set Version = 10")));
        const Result migrated = ApplyServerMigrations(m_cluster->settings(kDatabase));
        QVERIFY2(migrated.ok, qPrintable(migrated.reason));
        for (int i = 0; i < 2; ++i) {
            const Result granted = GrantDeskRole(m_cluster->settings(kDatabase), QStringLiteral("paramdesk"));
            QVERIFY2(granted.ok, qPrintable(granted.message + granted.reason));
        }
        for (const QString& role : {PgCluster::Superuser(), QStringLiteral("nobody-here")}) {
            const Result refused = GrantDeskRole(m_cluster->settings(kDatabase), role);
            QVERIFY(!refused.ok);
            QVERIFY(!refused.reason.isEmpty());
        }

        const QString name = QStringLiteral("desk-role");
        QString error;
        QVERIFY2(
            OpenServerConnection(m_cluster->settings(kDatabase, QStringLiteral("paramdesk")), name, &error),
            qPrintable(error));
        m_desks << name;
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        OperatorStore store(db);
        QVERIFY(store.onServer());
        // Before anyone signs in, nothing but the sign-in itself.
        QString given;
        QVERIFY(!store.addOperator(Operator(QStringLiteral("900"), QStringLiteral("Ghost")),
                                   QStringLiteral("secret1"), &error));
        QVERIFY2(error.contains(QLatin1String("Not signed in")), qPrintable(error));
        const SignInResult admin = store.signIn(QStringLiteral("001"), QStringLiteral("472"), kNow);
        QVERIFY2(admin.ok, qPrintable(admin.reason));
        QCOMPARE(admin.record.RoleType, 1);
        QVERIFY2(store.addOperator(Operator(QStringLiteral("002"), QStringLiteral("Jane")),
                                   QStringLiteral("secret1"), &error, &given),
                 qPrintable(error));
        QCOMPARE(store.checkPassword(given, QStringLiteral("wrong"), kNow).outcome, Outcome::WrongPassword);
        QCOMPARE(store.checkPassword(given, QStringLiteral("secret1"), kNow).outcome, Outcome::SignedIn);
        // A row the desk appends names the session's operator, whatever the desk says.
        LogEntry entry;
        entry.UserId = given;
        entry.UserName = QStringLiteral("Jane");
        entry.OperTitle = QStringLiteral("Login");
        entry.OperMem = QStringLiteral("Jäne 张");
        QVERIFY2(store.appendLog(entry, &error), qPrintable(error));
        // An upload is recorded only in the name of the operator signed in.
        QVERIFY(!RecordUpload(db, Upload(given, QStringLiteral("/media/b")), &error));
        QVERIFY2(error.contains(QLatin1String("only while")), qPrintable(error));
        UploadRecord upload = Upload(QStringLiteral("001"), QStringLiteral("/media/a"));
        upload.rowKey = NewUploadRowKey();
        QVERIFY2(RecordUpload(db, upload, &error), qPrintable(error));
        // Sent again after a failure that hid whether it arrived: stored once.
        QVERIFY2(RecordUpload(db, upload, &error), qPrintable(error));
        QCOMPARE(RecentUploads(db, 10, &error).size(), 1);
        QString next;
        QVERIFY2(store.nextOperatorId(&next, &error), qPrintable(error));
        // A change of an account is logged by the server in the session's name.
        CurrentOperator() = SignedInOperator{1, QStringLiteral("002"), QStringLiteral("Not me"), {}, {}, {}};
        bool found = false;
        QVERIFY2(store.deleteOperator(given, AccountChangeLog(kOperatorDeletedTitle, QStringLiteral("left")),
                                      &found, &error),
                 qPrintable(error));
        CurrentOperator() = SignedInOperator{};
        QVERIFY(found);
        QCOMPARE(m_fixture->joinedRows(
                     QStringLiteral(
                         "select UserId, UserName, SubjectId, OperMem from LogOper where OperTitle = ?"),
                     {kOperatorDeletedTitle}),
                 QStringList{QStringLiteral(R"(001|Administrator|002|002; reason: "left")")});
        QVERIFY2(store.addOperator(Operator(QStringLiteral("003"), QStringLiteral("Joe")),
                                   QStringLiteral("secret1"), &error, &given),
                 qPrintable(error));

        struct Refusal
        {
            const char* sql;
            const char* code;
        };
        const Refusal refusals[] = {
            // The accounts, the guard and the sessions: no right on any of their tables.
            {"insert into Operators (UserId, UserName, RoleType, PassWord) values ('900', 'ghost', 1, "
             "'Gh0st123')",
             "42501"},
            {"update Operators set PassWord = 'Hijack12' where UserId = '001'", "42501"},
            {"update Operators set RoleType = 1", "42501"},
            {"select PassWord from Operators", "42501"},
            {"select KeyHash from Operators", "42501"},
            {"select UserName from Operators", "42501"},
            {"delete from LoginLocks", "42501"},
            {"insert into LoginFailures (UserId, FailedAt) values ('001', 0)", "42501"},
            {"update LoginPolicy set MaxFailedLogins = 10000", "42501"},
            {"update Counters set Value = 0", "42501"},
            {"select * from Sessions", "42501"},
            {"insert into Sessions values ('x', '002', 1, now(), now())", "42501"},
            {"select * from ServerSecret", "42501"},
            // No table is read but through the views, which answer only a session.
            {"select * from public.LogOper", "42501"},
            {"select * from public.UploadHistory", "42501"},
            {"select * from public.ProfileApprovals", "42501"},
            {"select * from public.SiteSettings", "42501"},
            {"select * from public.TrailStart", "42501"},
            {"select * from public.SchemaVersion", "42501"},
            {"select nextval('public.uploadhistory_id_seq')", "42501"},
            {"update SchemaVersion set Version = 99", "42501"},
            // Approvals and site settings are read, and written only through the functions.
            {"insert into ProfileApprovals (SignerId, SignerName, SignedAt, SignedUtc, Meaning, ProfilePath, "
             "Sha256) values ('001', 'Administrator', 'a', 'b', 'approved', 'p', 'cd')",
             "42501"},
            {"update ProfileApprovals set Sha256 = 'cd'", "42501"},
            {"update SiteSettings set Value = '0'", "42501"},
            {"insert into SiteSettings (Name, Value) values ('OnlyApprovedProfiles', '0')", "42501"},
            {"select paramconfig_api.set_site_setting('Other', '1', null)", "22023"},
            {"select paramconfig_api.set_site_setting('SiteName', E'North\\nDepot', null)", "22023"},
            {"select paramconfig_api.set_site_setting('SiteName', repeat('x', 101), null)", "22023"},
            {"select paramconfig_api.approve_profile('p', 'not a digest', 'a', 'b', null)", "22023"},
            // nor on the server's own helpers, which only its functions call
            {"select paramconfig_key_bytes('AAAA')", "42501"},
            {"select * from paramconfig_session(true)", "42501"},
            {"select * from paramconfig_check('001', '\\x00', null)", "42501"},
            // An operator's role is not changed by the operator's own administrator session.
            {"select paramconfig_api.update_operator('{\"UserId\": \"001\", \"UserName\": \"A\", "
             "\"RoleType\": 2, \"RowVersion\": 0}', null)",
             "42501"},
            {"select paramconfig_api.delete_operator('001', null)", "42501"},
            {"select paramconfig_api.unlock_operator('001', null)", "42501"},
            // A log row names its operator through the session.
            {"select paramconfig_api.set_login_policy('{5,15,15,15,6}', '{\"UserId\": \"002\"}')", "22023"},
            {"select paramconfig_api.set_password('003', 'plain', '\\x00')", "42501"},
            {"select paramconfig_api.set_password('001', 'plain', '\\x00')", "22023"},
            {"select paramconfig_api.reset_password('001', null, null, null)", "42501"},
            {"insert into LogOper (ChainSeq, Chain, UserId, OperTitle) values (3, 'ab', '001', 'Login')",
             "42501"},
            {"insert into LogOper (UserId, OperTitle) values ('001', 'Login')", "42501"},
            {"update LogOper set OperMem = 'x'", "42501"},
            {"delete from LogOper", "42501"},
            {"truncate public.LogOper", "42501"},
            {"truncate LogOper", "42809"}, // the view
            {"insert into UploadHistory (UploadTime, UserId, Ok) values ('2025-01-01 00:00:00', '002', 1)",
             "42501"},
            {"update UploadHistory set Ok = 0", "42501"},
            {"delete from UploadHistory", "42501"},
            {"update SchemaVersion set Version = 1", "42501"},
            {"create table public.Shadow (x int)", "42501"},
            {"create function paramconfig_api.mine() returns int language sql as 'select 1'", "42501"},
            {"select paramconfig_api.append_trail('Operators', '{}')", "22023"},
            {"select paramconfig_api.append_trail('LogOper', '{\"ChainSeq\": \"9223372036854775807\"}')",
             "22023"},
            {"select paramconfig_api.append_trail('LogOper', '{\"Chain\": \"ab\"}')", "22023"},
            {"select paramconfig_api.append_trail('LogOper', '{\"PassWord\": \"x\"}')", "22023"},
            {"select paramconfig_api.append_trail('LogOper', '{\"OperMem\": 1}')", "22023"},
            {"select paramconfig_append_row('LogOper', '{\"UserId\": \"002\"}')", "42501"},
            {"select public.paramconfig_append_row('UploadHistory', '{\"UserId\": \"002\"}')", "42501"},
        };
        for (const Refusal& refusal : refusals) {
            QSqlQuery query(db);
            QVERIFY2(!query.exec(QLatin1String(refusal.sql)), refusal.sql);
            QVERIFY2(query.lastError().nativeErrorCode() == QLatin1String(refusal.code),
                     qPrintable(
                         QStringLiteral("%1: %2").arg(QLatin1String(refusal.sql), query.lastError().text())));
        }
        QCOMPARE(m_fixture->joinedRows(QStringLiteral(
                     "select ChainSeq, UserId, UserName, OperMem from LogOper order by ChainSeq")),
                 (QStringList{QStringLiteral("1|001|Administrator|Jäne 张"),
                              QStringLiteral("2|001|Administrator|002; reason: \"left\"")}));
        const TrailVerification verified = VerifyTrail(db);
        QVERIFY2(verified.ok, qPrintable(verified.reason));

        // Sessions decide: an operator's may not do an administrator's work,
        // and a made-up one, or one that ran out, does nothing at all.
        const auto call = [&](const QSqlDatabase& on, const QString& sql) {
            QSqlQuery query(on);
            return query.exec(sql) ? QStringLiteral("done") : query.lastError().nativeErrorCode();
        };
        const QString operatorDesk = QStringLiteral("desk-role-operator");
        QVERIFY2(OpenServerConnection(m_cluster->settings(kDatabase, QStringLiteral("paramdesk")),
                                      operatorDesk, &error),
                 qPrintable(error));
        m_desks << operatorDesk;
        const QSqlDatabase joeDb = QSqlDatabase::database(operatorDesk, false);
        OperatorStore joe(joeDb);
        QVERIFY(joe.signIn(given, QStringLiteral("secret1"), kNow).ok);
        const QString addGhost =
            QStringLiteral(
                "select paramconfig_api.add_operator('{\"UserId\": \"900\", \"UserName\": \"Ghost\", "
                "\"RoleType\": 1}', '$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHRzb21lc2FsdA', "
                "'\\x%1', false, null)")
                .arg(QString(64, u'a'));
        QCOMPARE(call(joeDb, addGhost), QStringLiteral("42501"));
        QCOMPARE(call(joeDb,
                      QStringLiteral("select paramconfig_api.set_login_policy('{10000,1,1,10000,1}', null)")),
                 QStringLiteral("42501"));
        QVERIFY(!joe.setPassword(QStringLiteral("001"), QStringLiteral("Hijack12"), &error));
        const QString approve =
            QStringLiteral("select paramconfig_api.approve_profile('p', '%1', 'a', 'b', null)")
                .arg(QString(64, u'c'));
        QCOMPARE(call(joeDb, approve), QStringLiteral("42501"));
        QCOMPARE(
            call(joeDb, QStringLiteral("select paramconfig_api.set_site_setting('OnlyApprovedProfiles', '0', "
                                       "null)")),
            QStringLiteral("42501"));
        // An administrator approves only with the password typed again just before.
        QVERIFY(
            m_fixture->exec(QStringLiteral("update Sessions set CheckedAt = now() - interval '6 minutes'")));
        QCOMPARE(call(db, approve), QStringLiteral("42501"));
        std::optional<OperatorRecord> self;
        QVERIFY2(joe.findOperator(given, &self, &error) && self, qPrintable(error));
        QCOMPARE(
            call(joeDb, QStringLiteral("select set_config('paramconfig.session', repeat('0', 64), false)")),
            QStringLiteral("done"));
        QCOMPARE(call(joeDb, QStringLiteral("select paramconfig_api.find_operator('001')")),
                 QStringLiteral("28000"));
        for (const char* table :
             {"LogOper", "UploadHistory", "ProfileApprovals", "SiteSettings", "TrailStart"})
            QCOMPARE(call(joeDb, QStringLiteral("select count(*) from %1").arg(QLatin1String(table))),
                     QStringLiteral("28000"));
        QCOMPARE(call(joeDb, QStringLiteral("select Version from SchemaVersion")), QStringLiteral("done"));
        // Without a session a log row names nobody, and no upload is recorded.
        QCOMPARE(call(joeDb, QStringLiteral("select paramconfig_api.append_trail('LogOper', '{\"UserId\": "
                                            "\"001\", \"UserName\": \"Administrator\", \"OperTitle\": "
                                            "\"Nobody\"}')")),
                 QStringLiteral("done"));
        QCOMPARE(m_fixture->joinedRows(
                     QStringLiteral("select UserId, UserName from LogOper where OperTitle = 'Nobody'")),
                 QStringList{QStringLiteral("|")});
        QCOMPARE(call(joeDb, QStringLiteral("select paramconfig_api.append_trail('UploadHistory', "
                                            "'{\"UserId\": \"001\"}')")),
                 QStringLiteral("28000"));
        QCOMPARE(call(db, addGhost), QStringLiteral("done"));
        QVERIFY(m_fixture->exec(QStringLiteral("update Sessions set LastUsed = now() - interval '1 day'")));
        QCOMPARE(call(db, QStringLiteral("select paramconfig_api.delete_operator('900', null)")),
                 QStringLiteral("28000"));
        // The administrator's right password brings the session back (the idle lock).
        QCOMPARE(store.checkPassword(QStringLiteral("001"), QStringLiteral("472"), kNow).outcome,
                 Outcome::SignedIn);
        QCOMPARE(call(db, QStringLiteral("select paramconfig_api.delete_operator('900', null)")),
                 QStringLiteral("done"));
        QCOMPARE(m_fixture->rows(QStringLiteral("select count(*) from Operators where RoleType = 1"))
                     .value(0)
                     .value(0)
                     .toInt(),
                 1);
    }

    // The server stops in the middle of a session: what needs it fails with
    // why, and the next statement once it is back reconnects.
    void serverGoneAndBack()
    {
        layOut(Engine::PostgreSql);
        QString error;
        QVERIFY2(ConnectServer(m_cluster->settings(kDatabase), &error), qPrintable(error));
        OperatorStore store;
        QStringList names;
        QVERIFY2(store.operatorNames(&names, &error), qPrintable(error));

        QVERIFY2(m_cluster->stop(), qPrintable(m_cluster->error()));
        const auto restart = qScopeGuard([this] { m_cluster->start(); });
        QVERIFY(!store.operatorNames(&names, &error));
        QVERIFY2(error.contains(QStringLiteral("database server")), qPrintable(error));
        error.clear();
        QVERIFY(
            !RecordUpload(ZConnection(), Upload(QStringLiteral("001"), QStringLiteral("/media/a")), &error));
        QVERIFY2(error.contains(QStringLiteral("cannot be reached")), qPrintable(error));
        QCOMPARE(store.checkPassword(QStringLiteral("001"), QStringLiteral("472"), kNow).outcome,
                 Outcome::Failed);

        QVERIFY2(m_cluster->start(), qPrintable(m_cluster->error()));
        QVERIFY2(store.operatorNames(&names, &error), qPrintable(error));
        QCOMPARE(names, QStringList{QStringLiteral("Administrator")});
        QCOMPARE(store.checkPassword(QStringLiteral("001"), QStringLiteral("472"), kNow).outcome,
                 Outcome::SignedIn);
        QVERIFY2(
            RecordUpload(ZConnection(), Upload(QStringLiteral("001"), QStringLiteral("/media/a")), &error),
            qPrintable(error));
    }

    // An ID locked by wrong passwords typed at two desks shows as locked in
    // the operators grid of a third (the server names its columns in lower
    // case: the grid finds them all the same), and an administrator there
    // ends the lock early for every desk, with a row in the log.
    void unlockOnEitherEngine_data() { AddEngineRows(); }
    void unlockOnEitherEngine()
    {
        QFETCH(Engine, engine);
        layOut(engine);
        QVERIFY(m_fixture->addOperator(QStringLiteral("002"), QStringLiteral("Jane"),
                                       QStringLiteral("right1"), 2));
        SetFixedClock(kNow);
        const auto realClock = qScopeGuard([] { SetFixedClock(QDateTime()); });
        const QString id = QStringLiteral("002");
        OperatorStore first(desk(engine));
        OperatorStore second(desk(engine));
        for (int i = 0; i < 5; ++i)
            (i % 2 == 0 ? first : second).checkPassword(id, QStringLiteral("wrong"), kNow);

        const QSqlDatabase third = adminDesk(engine);
        OperatorListModel grid(third, nullptr);
        QString error;
        QVERIFY2(grid.reload(&error), qPrintable(error));
        QCOMPARE(grid.rowCount(), 2);
        QCOMPARE(grid.operatorAt(1).UserId, id);
        QCOMPARE(grid.operatorAt(1).UserName, QStringLiteral("Jane"));
        QCOMPARE(grid.lockedUntilAt(0), QDateTime());
        const QDateTime end = grid.lockedUntilAt(1);
        QVERIFY2(qAbs(end.secsTo(lockEnd(engine, kNow))) < kServerClockSlack, qPrintable(end.toString()));
        const int lockedColumn = grid.record().indexOf(QStringLiteral("LockedUntil"));
        QVERIFY(lockedColumn >= 0);
        QCOMPARE(grid.data(grid.index(1, lockedColumn), Qt::DisplayRole).toString(),
                 end.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));

        CurrentOperator() = SignedInOperator{1, QStringLiteral("001"), QStringLiteral("Ann"), {}, {}, {}};
        const Result unlocked =
            UnlockOperator(id, QStringLiteral("forgot the password"), kNow.addSecs(60), OperatorStore(third));
        CurrentOperator() = SignedInOperator{};
        QVERIFY2(unlocked.ok, qPrintable(unlocked.message + u' ' + unlocked.reason));
        QVERIFY2(grid.reload(&error), qPrintable(error));
        QCOMPARE(grid.lockedUntilAt(1), QDateTime());
        QCOMPARE(grid.data(grid.index(1, lockedColumn), Qt::DisplayRole).toString(), QString());
        QCOMPARE(first.checkPassword(id, QStringLiteral("right1"), kNow.addSecs(60)).outcome,
                 Outcome::SignedIn);
        QCOMPARE(m_fixture->rows(QStringLiteral("select UserId, OperTitle, OperMem from LogOper where "
                                                "OperTitle = 'Account unlocked'")),
                 (QList<QVariantList>{{QStringLiteral("001"), QStringLiteral("Account unlocked"),
                                       id + QStringLiteral(R"(; reason: "forgot the password")")}}));
    }

    // A forgotten password reset by an administrator, on either engine: the
    // default password signs in (and must be changed), the old one no longer
    // does, the lock is gone, and the row names who, whom and why. Not for
    // the administrator's own ID, nor an ID that does not exist.
    void resetPasswordOnEitherEngine_data() { AddEngineRows(); }
    void resetPasswordOnEitherEngine()
    {
        QFETCH(Engine, engine);
        layOut(engine);
        QVERIFY(m_fixture->addOperator(QStringLiteral("002"), QStringLiteral("Jane"),
                                       QStringLiteral("right1"), 2));
        OperatorStore desk002(desk(engine));
        for (int i = 0; i < 5; ++i)
            desk002.checkPassword(QStringLiteral("002"), QStringLiteral("wrong"), kNow);
        QCOMPARE(desk002.checkPassword(QStringLiteral("002"), QStringLiteral("right1"), kNow).outcome,
                 Outcome::Locked);
        const OperatorStore admin(adminDesk(engine));
        CurrentOperator() =
            SignedInOperator{1, QStringLiteral("001"), QStringLiteral("Administrator"), {}, {}, {}};
        const Result reset = ResetOperatorPassword(QStringLiteral("002"), QStringLiteral("forgot it"), admin);
        QVERIFY2(reset.ok, qPrintable(reset.message + u' ' + reset.reason));
        QVERIFY(!ResetOperatorPassword(QStringLiteral("001"), QStringLiteral("mine"), admin).ok);
        const Result missing = ResetOperatorPassword(QStringLiteral("009"), QStringLiteral("who"), admin);
        CurrentOperator() = SignedInOperator{};
        QVERIFY(!missing.ok);
        QVERIFY2(missing.message.contains(QLatin1String("009 does not exist")), qPrintable(missing.message));
        QCOMPARE(desk002.signIn(QStringLiteral("002"), QStringLiteral("right1"), kNow).outcome,
                 Outcome::WrongPassword);
        const SignInResult again = desk002.signIn(QStringLiteral("002"), DefaultOperatorPassword, kNow);
        QCOMPARE(again.outcome, Outcome::SignedIn);
        QVERIFY(again.mustChangePassword);
        QCOMPARE(m_fixture->joinedRows(
                     QStringLiteral("select UserId, SubjectId, OperMem from LogOper where OperTitle = ?"),
                     {kPasswordResetTitle}),
                 QStringList{QStringLiteral(R"(001|002|002; reason: "forgot it")")});
    }

    // The server stops between uploads: the history row of the one made
    // meanwhile waits on this computer, reaches the server once it is back,
    // before the next row, and is stored once even when the queue is sent
    // again (a crash between the send and the queue's rewrite).
    void uploadQueuedWhileTheServerIsAway()
    {
        layOut(Engine::PostgreSql);
        const TestAppDir app; // where the queue lies
        QString error;
        QVERIFY2(ConnectServer(m_cluster->settings(kDatabase), &error), qPrintable(error));
        const auto targets = [] {
            QString error;
            QStringList targets;
            for (const UploadRecord& r : RecentUploads(ZConnection(), 0, &error))
                targets.prepend(r.targetPath);
            return error.isEmpty() ? targets : QStringList{error};
        };
        QCOMPARE(KeepUpload(ZConnection(), Upload(QStringLiteral("002"), QStringLiteral("/media/a"))).outcome,
                 KeptUpload::Outcome::Recorded);

        QVERIFY2(m_cluster->stop(), qPrintable(m_cluster->error()));
        const auto restart = qScopeGuard([this] { m_cluster->start(); });
        const KeptUpload queued =
            KeepUpload(ZConnection(), Upload(QStringLiteral("002"), QStringLiteral("/media/b")));
        QCOMPARE(queued.outcome, KeptUpload::Outcome::Queued);
        QVERIFY2(queued.reason.contains(QStringLiteral("database server")), qPrintable(queued.reason));
        QVERIFY(!SendQueuedUploads(ZConnection()).ok);
        QCOMPARE(QueuedUploads().size(), 1);
        QFile queue(UploadQueuePath());
        QVERIFY(queue.open(QIODevice::ReadOnly));
        const QByteArray waiting = queue.readAll();
        queue.close();

        QVERIFY2(m_cluster->start(), qPrintable(m_cluster->error()));
        QCOMPARE(KeepUpload(ZConnection(), Upload(QStringLiteral("002"), QStringLiteral("/media/c"))).outcome,
                 KeptUpload::Outcome::Recorded);
        QVERIFY(QueuedUploads().isEmpty());
        QCOMPARE(targets(), (QStringList{QStringLiteral("/media/a"), QStringLiteral("/media/b"),
                                         QStringLiteral("/media/c")}));

        QVERIFY(queue.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(queue.write(waiting), waiting.size());
        queue.close();
        const Result again = SendQueuedUploads(ZConnection());
        QVERIFY2(again.ok, qPrintable(again.message + u' ' + again.reason));
        QVERIFY(QueuedUploads().isEmpty());
        QCOMPARE(targets(), (QStringList{QStringLiteral("/media/a"), QStringLiteral("/media/b"),
                                         QStringLiteral("/media/c")}));
    }

    // At a desk of a shared server an upload is recorded only in the name of
    // the operator signed in there: a row kept while the server was away, by
    // an operator who has since signed out, waits for that operator to sign in
    // at the desk again, and does not hold back the rows of the one signed in.
    void queuedRowsWaitForTheirOperator()
    {
        layOut(Engine::PostgreSql);
        const TestAppDir app; // where the queue lies
        QVERIFY(m_fixture->addOperator(QStringLiteral("002"), QStringLiteral("Jane"),
                                       QStringLiteral("right1"), 2));
        QVERIFY2(m_cluster->exec(kDatabase, {QStringLiteral("drop role if exists queuedesk"),
                                             QStringLiteral("create role queuedesk login")}),
                 qPrintable(m_cluster->error()));
        const Result granted = GrantDeskRole(m_cluster->settings(kDatabase), QStringLiteral("queuedesk"));
        QVERIFY2(granted.ok, qPrintable(granted.reason));
        const QString name = QStringLiteral("queue-desk");
        QString error;
        QVERIFY2(
            OpenServerConnection(m_cluster->settings(kDatabase, QStringLiteral("queuedesk")), name, &error),
            qPrintable(error));
        m_desks << name;
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        OperatorStore store(db);
        QVERIFY(store.signIn(QStringLiteral("002"), QStringLiteral("right1"), kNow).ok);
        {
            QVERIFY2(m_cluster->stop(), qPrintable(m_cluster->error()));
            const auto restart = qScopeGuard([this] { m_cluster->start(); });
            QCOMPARE(KeepUpload(db, Upload(QStringLiteral("002"), QStringLiteral("/media/a"))).outcome,
                     KeptUpload::Outcome::Queued);
        }
        QVERIFY(store.signIn(QStringLiteral("001"), QStringLiteral("472"), kNow).ok);
        QCOMPARE(KeepUpload(db, Upload(QStringLiteral("001"), QStringLiteral("/media/b"))).outcome,
                 KeptUpload::Outcome::Recorded);
        QCOMPARE(QueuedUploads().size(), 1);
        QVERIFY(store.signIn(QStringLiteral("002"), QStringLiteral("right1"), kNow).ok);
        const Result sent = SendQueuedUploads(db);
        QVERIFY2(sent.ok, qPrintable(sent.message + u' ' + sent.reason));
        QVERIFY(QueuedUploads().isEmpty());
        QStringList rows;
        for (const UploadRecord& r : RecentUploads(db, 0, &error))
            rows.prepend(r.userId + u'|' + r.targetPath);
        QCOMPARE(rows, (QStringList{QStringLiteral("001|/media/b"), QStringLiteral("002|/media/a")}));
    }

    // Moving a site: a ParamConfig.db copied whole into an empty server
    // database, once; and the migrations applied by the owner.
    void copyDatabaseToTheServer()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("ParamConfig.db"));
        {
            FixtureDatabase local(file);
            QVERIFY2(local.ok(), qPrintable(local.error()));
            QVERIFY(local.addOperator(QStringLiteral("002"), QStringLiteral("Jane"), QStringLiteral("right1"),
                                      2));
            QVERIFY(local.exec(
                QStringLiteral("insert into LogOper (UserId, OperTitle) values ('002', 'Login')")));
            QVERIFY(local.exec(
                QStringLiteral("insert into LoginLocks (UserId, LockedUntil) values ('002', 99)")));
            QVERIFY(local.exec(
                QStringLiteral("insert into Counters (Name, Value) values ('HighestOperatorId', 9)")));
            QVERIFY(
                RecordUpload(local.connection(), Upload(QStringLiteral("002"), QStringLiteral("/media/a"))));
            QVERIFY(local.exec(
                QStringLiteral("insert into ProfileApprovals (SignerId, SignerName, SignedAt, SignedUtc, "
                               "Meaning, ProfilePath, "
                               "Sha256) values ('001', 'Administrator', 'a', 'b', 'approved', 'p', 'cd')")));
            UploadRecord relied = Upload(QStringLiteral("002"), QStringLiteral("/media/b"));
            relied.approvalId = 1;
            QVERIFY(RecordUpload(local.connection(), relied));
        }
        QVERIFY2(m_cluster->freshDatabase(kDatabase), qPrintable(m_cluster->error()));
        const ServerSettings server = m_cluster->settings(kDatabase);

        const Result missing = CopyDatabaseToServer(dir.filePath(QStringLiteral("none.db")), server);
        QVERIFY(!missing.ok);
        QVERIFY(!missing.reason.isEmpty());

        const Result copied = CopyDatabaseToServer(file, server);
        QVERIFY2(copied.ok, qPrintable(copied.message + u' ' + copied.reason));
        QString error;
        QVERIFY2(OpenServerConnection(server, QStringLiteral("check"), &error), qPrintable(error));
        m_desks << QStringLiteral("check");
        const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("check"), false);
        OperatorStore store(db);
        QCOMPARE(store.signIn(QStringLiteral("002"), QStringLiteral("right1"), kNow).outcome,
                 Outcome::SignedIn);
        QString next;
        QVERIFY(store.nextOperatorId(&next, &error));
        QCOMPARE(next, QStringLiteral("010"));
        const QList<UploadRecord> uploads = RecentUploads(db, 0, &error);
        QCOMPARE(uploads.size(), 2);
        QCOMPARE(uploads.first().targetPath, QStringLiteral("/media/b"));
        // The approval keeps its number, and the server's next one follows it.
        QCOMPARE(uploads.first().approvalId, 1);
        QVERIFY(uploads.first().approval.startsWith(QLatin1String("#1 approved by 001 Administrator")));
        QSqlQuery add(db);
        QVERIFY(add.exec(QStringLiteral(
            "insert into ProfileApprovals (SignerId, SignerName, SignedAt, SignedUtc, Meaning, ProfilePath, "
            "Sha256) values ('001', 'Administrator', 'a', 'b', 'approved', 'p', 'ef') returning Id")));
        QVERIFY(add.next());
        QCOMPARE(add.value(0).toLongLong(), 2);

        // Never twice: a database with operators is refused, and nothing added.
        const Result again = CopyDatabaseToServer(file, server);
        QVERIFY(!again.ok);
        QVERIFY2(again.reason.contains(QStringLiteral("already holds operators")), qPrintable(again.reason));
        QCOMPARE(RecentUploads(db, 0, &error).size(), 2);

        QVERIFY2(m_cluster->freshDatabase(QStringLiteral("owned")), qPrintable(m_cluster->error()));
        const Result applied = ApplyServerMigrations(m_cluster->settings(QStringLiteral("owned")));
        QVERIFY2(applied.ok, qPrintable(applied.reason));
        QCOMPARE(applied.message, QStringLiteral("The database was brought from version 0 to version %1.")
                                      .arg(LatestSchemaVersion()));
        QVERIFY(ApplyServerMigrations(m_cluster->settings(QStringLiteral("owned")))
                    .message.contains(QStringLiteral("up to date")));
    }

    // The chained trail: tampering outside the program is found on either
    // engine, at the row where it starts; rows before the chain are anchored
    // by their number; the last rows removed show only against a head value
    // printed before.
    void chainFindsTampering_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("tampering");
        QTest::addColumn<qint64>("lastRows");
        QTest::addColumn<QString>("table");
        QTest::addColumn<ChainCheck::Finding>("finding");
        QTest::addColumn<qint64>("row");
        QTest::addColumn<bool>("headMissing");
        using Finding = ChainCheck::Finding;
        const QString log = TrailTables::Operations;
        const QString uploads = TrailTables::Uploads;
        struct Case
        {
            const char* name;
            const char* sql;
            qint64 lastRows;
            QString table;
            Finding finding;
            qint64 row;
            bool headMissing;
        };
        const QList<Case> cases = {
            {"intact", "", 0, QString(), Finding::None, 0, false},
            {"log row edited", "update LogOper set OperMem = 'nothing' where ChainSeq = 3", 0, log,
             Finding::Altered, 3, false},
            {"log empty remark made NULL", "update LogOper set OperMem = NULL where ChainSeq = 2", 0, log,
             Finding::Altered, 2, false},
            {"log row deleted", "delete from LogOper where ChainSeq = 2", 0, log, Finding::Removed, 2, false},
            {"log row inserted in the next place",
             "insert into LogOper (ChainSeq, Chain, UserId, OperTitle) values (6, 'ab', '002', 'Login "
             "system')",
             0, log, Finding::Altered, 6, false},
            {"log row inserted without a chain value", "insert into LogOper (UserId) values ('002')", 0, log,
             Finding::Inserted, 1, false},
            {"row from before the chain deleted", "delete from LogOper where ChainSeq is null", 0, log,
             Finding::Inserted, 1, false},
            {"last log rows truncated", "delete from LogOper where ChainSeq >= 4", 0, QString(),
             Finding::None, 0, true},
            {"upload edited", "update UploadHistory set Ok = 0 where ChainSeq = 2", 0, uploads,
             Finding::Altered, 2, false},
            {"first upload deleted", "delete from UploadHistory where ChainSeq = 1", 0, uploads,
             Finding::Removed, 1, false},
            {"last rows checked find an edit among them",
             "update LogOper set OperMem = 'x' where ChainSeq = 5", 2, log, Finding::Altered, 5, false},
            {"last rows checked pass over an older edit",
             "update LogOper set OperMem = 'x' where ChainSeq = 3", 2, QString(), Finding::None, 0, false},
        };
        for (Engine engine : {Engine::Sqlite, Engine::PostgreSql}) {
            for (const Case& c : cases)
                QTest::addRow("%s, %s", qPrintable(EngineName(engine)), c.name)
                    << engine << QString::fromLatin1(c.sql) << c.lastRows << c.table << c.finding << c.row
                    << c.headMissing;
        }
    }
    void chainFindsTampering()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, tampering);
        QFETCH(qint64, lastRows);
        QFETCH(QString, table);
        QFETCH(ChainCheck::Finding, finding);
        QFETCH(qint64, row);
        QFETCH(bool, headMissing);
        layOut(engine);
        // A row from before the chain, as an earlier version wrote it.
        QVERIFY2(m_fixture->exec(QStringLiteral("insert into LogOper (UserId, OperTitle, OperTime) values "
                                                "('001', 'Login system', '2024-01-01 08:00:00')")),
                 qPrintable(m_fixture->error()));
        QVERIFY2(m_fixture->recordRowsBeforeChain(), qPrintable(m_fixture->error()));
        const QSqlDatabase db = desk(engine);
        OperatorStore store(db);
        QString error;
        for (int i = 1; i <= 5; ++i) {
            LogEntry entry;
            entry.UserId = QStringLiteral("002");
            entry.UserName = QStringLiteral("Jäne 张");
            entry.OperTitle = QStringLiteral("Login system");
            entry.OperMem = i == 2 ? QString() : QStringLiteral("remark %1").arg(i);
            entry.At = QDateTime(QDate(2025, 6, 2), QTime(11, i), Qt::OffsetFromUTC, 7200);
            entry.OperTime = entry.At.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            QVERIFY2(store.appendLog(entry, &error), qPrintable(error));
        }
        for (int i = 1; i <= 3; ++i) {
            UploadRecord upload = Upload(QStringLiteral("002"), QStringLiteral("/media/%1").arg(i));
            upload.rowKey = i == 1 ? QString() : NewUploadRowKey();
            QVERIFY2(RecordUpload(db, upload, &error), qPrintable(error));
        }
        // Each new row keeps its time in UTC with the offset beside the local text.
        const auto times = m_fixture->rows(
            QStringLiteral("select OperTime, UtcTime, ZoneOffset from LogOper where ChainSeq = 1"));
        QCOMPARE(times.value(0),
                 (QVariantList{QStringLiteral("2025-06-02 11:01:00"), QStringLiteral("2025-06-02T09:01:00Z"),
                               QStringLiteral("+02:00")}));

        const TrailVerification before = VerifyTrail(db);
        QVERIFY2(before.ok, qPrintable(before.reason));
        QCOMPARE(before.chains.size(), 2);
        QCOMPARE(before.chains[0].head.seq, 5);
        QCOMPARE(before.chains[1].head.seq, 3);
        const QString printedHead = before.chains[0].head.chain;

        if (!tampering.isEmpty())
            QVERIFY2(m_fixture->exec(tampering), qPrintable(m_fixture->error()));
        const TrailVerification after = VerifyTrail(db, {printedHead}, lastRows);
        QCOMPARE(after.ok, finding == ChainCheck::Finding::None && !headMissing);
        QCOMPARE(after.missingHeads, headMissing ? QStringList{printedHead} : QStringList{});
        for (const ChainCheck& check : after.chains) {
            const bool here = check.table == table;
            QCOMPARE(check.finding, here ? finding : ChainCheck::Finding::None);
            QCOMPARE(check.row, here ? row : 0);
        }
        if (!after.ok)
            QVERIFY2(!after.reason.isEmpty(), "a failed check says where");
    }

    // Rows the program writes always pass the check, whatever their texts
    // hold: a name cut to its length where an emoji straddles the cut, a
    // leading U+FEFF or U+FFFE (which SQLite takes for a byte-order mark), a
    // half of a surrogate pair.
    void honestRowsAlwaysVerify_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("name");
        const QList<QPair<const char*, QString>> names = {
            {"emoji at the cut", QStringLiteral("Quality inspector B\U0001F600")},
            {"leading U+FEFF", QStringLiteral("\uFEFFJane Operator")},
            {"leading U+FFFE", QStringLiteral("\uFFFEJane Operator")},
            {"half a surrogate pair", QStringLiteral("Jane ") + QChar(0xD83D)},
            {"low half first", QString(QChar(0xDE00)) + QStringLiteral("Jane")},
        };
        for (Engine engine : {Engine::Sqlite, Engine::PostgreSql}) {
            for (const auto& [what, name] : names)
                QTest::addRow("%s, %s", qPrintable(EngineName(engine)), what) << engine << name;
        }
    }
    void honestRowsAlwaysVerify()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, name);
        layOut(engine);
        const QSqlDatabase db = desk(engine);
        OperatorRecord account = Operator(QStringLiteral("002"), name);
        // As the sign-in keeps it: cut to the field's length.
        const QString signedIn = OperatorFromRecord(account).UserName;
        QVERIFY(signedIn.size() <= OperatorLimits::UserName);
        if (name.size() > OperatorLimits::UserName)
            QVERIFY2(!signedIn.back().isHighSurrogate(), "a name is never cut inside a character");
        QString error;
        for (const QString& text : {name, signedIn}) {
            LogEntry entry;
            entry.UserId = QStringLiteral("002");
            entry.UserName = text;
            entry.OperTitle = QStringLiteral("Login system");
            entry.OperMem = text;
            QVERIFY2(OperatorStore(db).appendLog(entry, &error), qPrintable(error));
            UploadRecord upload = Upload(QStringLiteral("002"), QStringLiteral("/media/") + text);
            upload.userName = text;
            upload.rowKey = NewUploadRowKey();
            QVERIFY2(RecordUpload(db, upload, &error), qPrintable(error));
        }
        const TrailVerification verified = VerifyTrail(db);
        QVERIFY2(verified.ok, qPrintable(verified.reason));
    }

    // The chain's encoding byte for byte, against values computed once by
    // another implementation and written here: a change of the encoding, in
    // the program or in the server's own trail function, cannot pass unseen,
    // as a changed encoding would make every trail kept so far fail its check.
    void appendedRowsGiveTheKnownChain_data() { AddEngineRows(); }
    void appendedRowsGiveTheKnownChain()
    {
        QFETCH(Engine, engine);
        const QDateTime logAt(QDate(2025, 6, 2), QTime(11, 1), Qt::OffsetFromUTC, 7200);
        const QDateTime uploadAt(QDate(2025, 6, 2), QTime(10, 0), Qt::OffsetFromUTC, -5 * 3600);
        LogEntry entry;
        entry.UserId = QStringLiteral("002");
        entry.UserName = QStringLiteral("Jäne 张");
        entry.OperTitle = QStringLiteral("Login system");
        entry.OperType = QStringLiteral("");
        entry.OperMem = QStringLiteral("remark");
        entry.OperTime = QStringLiteral("2025-06-02 11:01:00");
        entry.At = logAt;
        UploadRecord upload;
        upload.time = uploadAt;
        upload.userId = QStringLiteral("002");
        upload.userName = QStringLiteral("Jane");
        upload.targetPath = QStringLiteral("/media/LOGGER");
        upload.fsId = QStringLiteral("ABCD-1234");
        upload.ok = true;
        upload.outcome = QStringLiteral("configured");
        upload.sha256 = QStringLiteral("ab").repeated(32);
        upload.rowKey = QStringLiteral("key-1");
        upload.approvalId = 7;
        const QString logChain =
            QStringLiteral("e5fcf303a983dae7230fde8072d9ee14980e2c2b85d8714eb1f17b67cdc7570a");
        const QString uploadChain =
            QStringLiteral("c0cc9ca6ab73536ae1295f59c457f6751d1f6d576e27de9f83d0a20d9360ef88");

        // The encoding itself.
        TrailValues logRow{{QStringLiteral("ChainSeq"), 1},
                           {QStringLiteral("UserId"), entry.UserId},
                           {QStringLiteral("UserName"), entry.UserName},
                           {QStringLiteral("OperTitle"), entry.OperTitle},
                           {QStringLiteral("OperType"), entry.OperType},
                           {QStringLiteral("OperMem"), entry.OperMem},
                           {QStringLiteral("OperTime"), entry.OperTime}};
        logRow << TrailTimeValues(logAt);
        QCOMPARE(
            EncodeTrailRow(TrailTables::Operations, logRow).toHex(),
            QByteArray("00000008436861696e5365710000000131000000065573657249640000000330303200000008557365"
                       "724e616d65000000094ac3a46e6520e5bca0000000094f7065725469746c650000000c4c6f67696e"
                       "2073797374656d000000084f7065725479706500000000000000074f7065724d656d000000067265"
                       "6d61726b000000084f70657254696d6500000013323032352d30362d30322031313a30313a303000"
                       "00000755746354696d6500000014323032352d30362d30325430393a30313a30305a0000000a5a6f"
                       "6e654f6666736574000000062b30323a3030"));
        QCOMPARE(TrailAnchor(TrailTables::Operations, 0),
                 QStringLiteral("7d0a969527a54c667772ea24c294a92d7578933246bf3985ed1121762d1dcd61"));
        QCOMPARE(NextTrailChain(TrailAnchor(TrailTables::Operations, 0),
                                EncodeTrailRow(TrailTables::Operations, logRow)),
                 logChain);
        QCOMPARE(TrailAnchor(TrailTables::Uploads, 0),
                 QStringLiteral("e50c619644e2c3721d3164de8dd612bb6599b207f497553c954628d584d7ca79"));

        // And rows appended as the program appends them (on the server, by its function).
        layOut(engine);
        QVERIFY(m_fixture->exec(QStringLiteral("delete from LogOper")));
        QVERIFY(m_fixture->exec(QStringLiteral("delete from UploadHistory")));
        const QSqlDatabase db = desk(engine);
        QString error;
        QVERIFY2(OperatorStore(db).appendLog(entry, &error), qPrintable(error));
        QVERIFY2(RecordUpload(db, upload, &error), qPrintable(error));
        QCOMPARE(m_fixture->joinedRows(QStringLiteral("select ChainSeq, Chain from LogOper")),
                 QStringList{QStringLiteral("1|") + logChain});
        QCOMPARE(m_fixture->joinedRows(QStringLiteral("select ChainSeq, Chain from UploadHistory")),
                 QStringList{QStringLiteral("1|") + uploadChain});
    }

    // A head printed earlier holds only on the chain the check computes: a
    // trail rewritten from a row on (every chain value after it computed
    // again), a row without a place that stores the old head, or a head named
    // at another place or table, fail with what their place holds now.
    void headsHoldOnlyOnTheChain_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QStringList>("tampering"); // statements; "rechain" computes every Chain again
        QTest::addColumn<QStringList>("heads");     // %H: the head printed, %U: the same in capitals
        QTest::addColumn<bool>("chainHolds");
        QTest::addColumn<QString>("found"); // what a missing head's finding says; empty: every head holds
        struct Case
        {
            const char* name;
            QStringList tampering;
            QStringList heads;
            bool chainHolds;
            const char* found;
        };
        const QString rewrite = QStringLiteral("update LogOper set OperMem = 'x' where ChainSeq = 3");
        const QString rechain = QStringLiteral("rechain");
        // With the owner's rights the start of the chain is moved to match.
        const QString strayHead = QStringLiteral(
            "insert into LogOper (UserId, OperTitle, Chain) values ('002', 'Login system', '%H'); "
            "update TrailStart set RowsBefore = RowsBefore + 1 where TableName = 'LogOper'");
        const QList<Case> cases = {
            {"intact, every form", {}, {"%H", "5:%H", "LogOper 5 %H", "LogOper:5:%U"}, true, ""},
            {"rewritten from row 3",
             {rewrite, rechain},
             {"%H"},
             true,
             "No row of the chain holds the head value"},
            {"rewritten from row 3, head with its place",
             {rewrite, rechain},
             {"LogOper 5 %H"},
             true,
             "Row 5 holds another chain value than the head"},
            {"rewritten, a row without a place holds the old head",
             {rewrite, strayHead, rechain},
             {"%H"},
             true,
             "No row of the chain holds the head value"},
            {"last rows removed, a row without a place holds the old head",
             {QStringLiteral("delete from LogOper where ChainSeq >= 3"), strayHead, rechain},
             {"5 %H"},
             true,
             "No row 5 is left where the head"},
            {"head named in the other table",
             {},
             {"UploadHistory 5 %H"},
             true,
             "No row 5 is left where the head"},
            {"a row before the head altered", {rewrite}, {"5:%H"}, false, ""},
            {"rewritten, a row placed before the chain holds the old head",
             {rewrite,
              QStringLiteral("insert into LogOper (ChainSeq, UserId, Chain) values (-1, '002', '%H')"),
              rechain},
             {"%H"},
             false,
             "No row of the chain holds the head value"},
        };
        for (Engine engine : {Engine::Sqlite, Engine::PostgreSql}) {
            for (const Case& c : cases)
                QTest::addRow("%s, %s", qPrintable(EngineName(engine)), c.name)
                    << engine << c.tampering << c.heads << c.chainHolds << QString::fromLatin1(c.found);
        }
    }
    void headsHoldOnlyOnTheChain()
    {
        QFETCH(Engine, engine);
        QFETCH(QStringList, tampering);
        QFETCH(QStringList, heads);
        QFETCH(bool, chainHolds);
        QFETCH(QString, found);
        layOut(engine);
        const QSqlDatabase db = desk(engine);
        OperatorStore store(db);
        QString error;
        QVERIFY2(AppendSignIns(store, 1, 5, QStringLiteral("remark %1"), &error), qPrintable(error));
        const QString printed = VerifyTrail(db).chains.value(0).head.chain;
        QVERIFY(!printed.isEmpty());
        const auto fill = [&printed](QString text) {
            return text.replace(QLatin1String("%H"), printed).replace(QLatin1String("%U"), printed.toUpper());
        };
        for (const QString& step : std::as_const(tampering)) {
            if (step == QLatin1String("rechain"))
                QVERIFY2(RechainTable(m_fixture->connection(), TrailTables::Operations, &error),
                         qPrintable(error));
            else
                for (const QString& statement : fill(step).split(QStringLiteral("; ")))
                    QVERIFY2(m_fixture->exec(statement), qPrintable(m_fixture->error()));
        }
        QStringList given;
        for (const QString& head : std::as_const(heads))
            given << fill(head);
        const TrailVerification verified = VerifyTrail(db, given);
        QCOMPARE(verified.chains.value(0).finding == ChainCheck::Finding::None, chainHolds);
        QCOMPARE(verified.ok, chainHolds && found.isEmpty());
        QCOMPARE(verified.missingHeads, found.isEmpty() ? QStringList() : given);
        if (!found.isEmpty())
            QVERIFY2(verified.reason.contains(fill(found)), qPrintable(verified.reason));
    }

    // Rows put in without a chain value while the chain is still empty are
    // not taken for rows from before it: the first row the program appends
    // is anchored on the rows there were when the chain began.
    void lateStartIsFound_data() { AddEngineRows(); }
    void lateStartIsFound()
    {
        QFETCH(Engine, engine);
        layOut(engine);
        QVERIFY(m_fixture->exec(QStringLiteral("delete from LogOper")));
        QVERIFY2(m_fixture->recordRowsBeforeChain(), qPrintable(m_fixture->error()));
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_fixture->exec(QStringLiteral("insert into LogOper (UserId, OperTitle, OperTime) values "
                                                   "('002', 'Upload', '2024-01-01 08:00:00')")));
        const QSqlDatabase db = desk(engine);
        LogEntry entry;
        entry.UserId = QStringLiteral("001");
        entry.OperTitle = QStringLiteral("Login system");
        QString error;
        QVERIFY2(OperatorStore(db).appendLog(entry, &error), qPrintable(error));
        const TrailVerification verified = VerifyTrail(db);
        QVERIFY(!verified.ok);
        QCOMPARE(verified.chains.value(0).finding, ChainCheck::Finding::Inserted);
        QVERIFY2(verified.reason.contains(QLatin1String("3 now, 0 when the chain began")),
                 qPrintable(verified.reason));
    }

    // A row put in from outside far ahead in the chain, even at the largest
    // ChainSeq there is, does not stop the program's own rows: they go on
    // from the last row in line, and the check names the stray row.
    void strayRowDoesNotStopTheChain_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<qint64>("strayAt");
        for (Engine engine : {Engine::Sqlite, Engine::PostgreSql}) {
            for (qint64 at :
                 {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max() - 1, qint64(1000)})
                QTest::addRow("%s, at %lld", qPrintable(EngineName(engine)), static_cast<long long>(at))
                    << engine << at;
        }
    }
    void strayRowDoesNotStopTheChain()
    {
        QFETCH(Engine, engine);
        QFETCH(qint64, strayAt);
        layOut(engine);
        const QSqlDatabase db = desk(engine);
        OperatorStore store(db);
        QString error;
        QVERIFY2(AppendSignIns(store, 1, 3, QStringLiteral("row %1"), &error), qPrintable(error));
        QVERIFY2(m_fixture->exec(QStringLiteral("insert into LogOper (ChainSeq, Chain, UserId, OperTitle) "
                                                "values (%1, 'ab', '900', 'Login system')")
                                     .arg(strayAt)),
                 qPrintable(m_fixture->error()));
        QVERIFY2(AppendSignIns(store, 4, 6, QStringLiteral("row %1"), &error), qPrintable(error));
        QCOMPARE(
            m_fixture->joinedRows(QStringLiteral("select ChainSeq, OperMem from LogOper where UserId = "
                                                 "'002' order by ChainSeq")),
            (QStringList{QStringLiteral("1|row 1"), QStringLiteral("2|row 2"), QStringLiteral("3|row 3"),
                         QStringLiteral("4|row 4"), QStringLiteral("5|row 5"), QStringLiteral("6|row 6")}));
        const TrailVerification verified = VerifyTrail(db);
        QVERIFY(!verified.ok);
        QCOMPARE(verified.chains.value(0).finding, ChainCheck::Finding::Removed);
        QCOMPARE(verified.chains.value(0).row, 7);
    }

    // A trail longer than the rows read at a time: a change is found at its
    // row wherever it falls, also at either side of where one read ends.
    void longChainFindsTampering_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("tampering");
        QTest::addColumn<qint64>("lastRows");
        QTest::addColumn<ChainCheck::Finding>("finding");
        QTest::addColumn<qint64>("row");
        using Finding = ChainCheck::Finding;
        struct Case
        {
            const char* name;
            const char* sql;
            qint64 lastRows;
            Finding finding;
            qint64 row;
        };
        const QList<Case> cases = {
            {"intact", "", 0, Finding::None, 0},
            {"last row of a read edited", "update LogOper set OperMem = 'x' where ChainSeq = 4096", 0,
             Finding::Altered, 4096},
            {"first row of the next read edited", "update LogOper set OperMem = 'x' where ChainSeq = 4097", 0,
             Finding::Altered, 4097},
            {"rows across two reads deleted", "delete from LogOper where ChainSeq between 8000 and 8300", 0,
             Finding::Removed, 8000},
            {"a whole read deleted", "delete from LogOper where ChainSeq between 4097 and 8192", 0,
             Finding::Removed, 4097},
            {"last row edited", "update LogOper set UserId = '001' where ChainSeq = 10000", 0,
             Finding::Altered, 10000},
            {"last rows checked find an edit", "update LogOper set OperMem = 'x' where ChainSeq = 6000", 5000,
             Finding::Altered, 6000},
        };
        for (Engine engine : {Engine::Sqlite, Engine::PostgreSql}) {
            for (const Case& c : cases)
                QTest::addRow("%s, %s", qPrintable(EngineName(engine)), c.name)
                    << engine << QString::fromLatin1(c.sql) << c.lastRows << c.finding << c.row;
        }
    }
    void longChainFindsTampering()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, tampering);
        QFETCH(qint64, lastRows);
        QFETCH(ChainCheck::Finding, finding);
        QFETCH(qint64, row);
        constexpr qint64 kRows = 10000;
        layOut(engine);
        QString error;
        QVERIFY2(FillChainedLog(m_fixture->connection(), kRows, &error), qPrintable(error));
        if (!tampering.isEmpty())
            QVERIFY2(m_fixture->exec(tampering), qPrintable(m_fixture->error()));
        const QSqlDatabase db = desk(engine);
        const TrailVerification result = VerifyTrail(db, {}, lastRows);
        QVERIFY2(result.ok == (finding == ChainCheck::Finding::None), qPrintable(result.reason));
        QCOMPARE(result.chains.size(), 2);
        const ChainCheck log = result.chains.value(0);
        QCOMPARE(log.finding, finding);
        QCOMPARE(log.row, row);
        if (finding == ChainCheck::Finding::None)
            QCOMPARE(log.checked, lastRows > 0 ? lastRows : kRows);
        // A check that stopped while the next rows were on their way leaves
        // the connection ready for the next statement.
        QSqlQuery next(db);
        QVERIFY2(next.exec(QStringLiteral("select 1")) && next.next(), qPrintable(next.lastError().text()));
    }

    // Two desks writing the log and the upload history at once: every row is
    // kept in one unbroken chain, never forked.
    void racingWritersKeepOneChain_data() { AddEngineRows(); }
    void racingWritersKeepOneChain()
    {
        QFETCH(Engine, engine);
        layOut(engine);
        constexpr int kEach = 10;
        QStringList errors;
        QMutex lock;
        race(2, [&](int deskNo) {
            const QSqlDatabase db = desk(engine);
            OperatorStore store(db);
            for (int i = 0; i < kEach; ++i) {
                LogEntry entry;
                entry.UserId = QStringLiteral("00%1").arg(deskNo);
                entry.OperTitle = QStringLiteral("Login system");
                QString error;
                UploadRecord upload = Upload(entry.UserId, QStringLiteral("/media/%1-%2").arg(deskNo).arg(i));
                upload.rowKey = NewUploadRowKey();
                if (!store.appendLog(entry, &error) || !RecordUpload(db, upload, &error)) {
                    const QMutexLocker locked(&lock);
                    errors << error;
                }
            }
        });
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        const TrailVerification verified = VerifyTrail(desk(engine));
        QVERIFY2(verified.ok, qPrintable(verified.reason));
        QCOMPARE(verified.chains.value(0).head.seq, 2 * kEach);
        QCOMPARE(verified.chains.value(1).head.seq, 2 * kEach);
        QCOMPARE(verified.chains.value(0).checked, 2 * kEach);
    }

private:
    void emptyDatabase(Engine engine)
    {
        if (engine == Engine::PostgreSql) {
            QVERIFY2(m_cluster->freshDatabase(kDatabase), qPrintable(m_cluster->error()));
        } else {
            QFile::remove(m_dir.filePath(QStringLiteral("ParamConfig.db")));
            QFile file(m_dir.filePath(QStringLiteral("ParamConfig.db")));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    void layOut(Engine engine)
    {
        QString error;
        m_fixture = LayOutEngine(engine, *m_cluster, kDatabase,
                                 m_dir.filePath(QStringLiteral("ParamConfig.db")), &error);
        QVERIFY2(m_fixture && m_fixture->ok(), qPrintable(error));
    }

    // A connection of a desk of its own, closed at the end of the test.
    QSqlDatabase desk(Engine engine)
    {
        const QString name = QStringLiteral("desk%1").arg(g_desks.fetchAndAddRelaxed(1));
        {
            const QMutexLocker locked(&m_deskLock);
            if (QThread::currentThread() == thread())
                m_desks << name;
            else
                m_threadDesks.insert(name, QThread::currentThread());
        }
        if (engine == Engine::PostgreSql) {
            QString error;
            if (!OpenServerConnection(m_cluster->settings(kDatabase), name, &error))
                qWarning().noquote() << "desk connection failed:" << error;
            return QSqlDatabase::database(name, false);
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_dir.filePath(QStringLiteral("ParamConfig.db")));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kDatabaseBusyTimeoutMs * 5));
        db.open();
        return db;
    }

    // A desk signed in as the delivered administrator, as the operators
    // window is used: on a server every change of an account needs that.
    QSqlDatabase adminDesk(Engine engine, const QString& id = QStringLiteral("001"),
                           const QString& password = QStringLiteral("472"))
    {
        const QSqlDatabase db = desk(engine);
        if (engine == Engine::PostgreSql) {
            const SignInResult signedIn = OperatorStore(db).signIn(id, password, kNow);
            if (!signedIn.ok)
                qWarning().noquote() << "the administrator could not sign in:" << signedIn.reason;
        }
        return db;
    }

    // When a lock made now ends: the given time's on a desk's own database,
    // the server's clock's on a server (which no desk may set).
    static QDateTime lockEnd(Engine engine, const QDateTime& now)
    {
        return (engine == Engine::PostgreSql ? QDateTime::currentDateTimeUtc() : now).addSecs(15 * 60);
    }

    // Runs the work in that many threads at once, each a desk of its own
    // (its connections are closed in that thread when it is done).
    void race(int desks, const std::function<void(int)>& work)
    {
        QList<QThread*> threads;
        for (int i = 0; i < desks; ++i) {
            threads << QThread::create([this, i, &work] {
                work(i);
                const QMutexLocker locked(&m_deskLock);
                for (const QString& name : m_threadDesks.keys(QThread::currentThread())) {
                    QSqlDatabase::database(name, false).close();
                    QSqlDatabase::removeDatabase(name);
                    m_threadDesks.remove(name);
                }
            });
        }
        for (QThread* thread : threads)
            thread->start();
        for (QThread* thread : threads) {
            thread->wait();
            delete thread;
        }
    }

    std::unique_ptr<PgCluster> m_cluster;
    std::unique_ptr<FixtureDatabase> m_fixture;
    QTemporaryDir m_dir;
    QStringList m_desks;                    // this thread's
    QHash<QString, QThread*> m_threadDesks; // those of the racing threads
    QMutex m_deskLock;
};

QTEST_GUILESS_MAIN(TestServerStore)
#include "test_serverstore.moc"
