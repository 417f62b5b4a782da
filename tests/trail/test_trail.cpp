// The trail read on both engines: one list of log rows and uploads, newest
// first however it is paged, the filters applied by the database (with the
// search's wildcards found as themselves), and the CSV export of what a
// filter shows.
#include "ChainedLog.h"
#include "EngineDatabase.h"
#include "FixtureDatabase.h"
#include "PgCluster.h"
#include "accounts/Operator.h"
#include "accounts/OperatorStore.h"
#include "accounts/ProfileApproval.h"
#include "base/Clock.h"
#include "store/DataModule.h"
#include "store/ServerCommands.h"
#include "store/TrailChain.h"
#include "store/TrailWitnessHook.h"
#include "trail/Trail.h"
#include "trail/TrailModel.h"
#include "trail/Witness.h"
#include "upload/UploadHistory.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace paramconfig;

namespace {

// Database name that every test passes to LayOutEngine, and to the cluster's exec and settings
// calls in the witness test.
const QString kDatabase = QStringLiteral("trail");

// One seeded row: layOut writes it to UploadHistory when title is empty and to LogOper otherwise.
struct TrailRow
{
    // Written as-is to UploadTime or OperTime; an empty string gives a row with no time, which no
    // read returns.
    QString time;
    // Also picks the user name layOut stores: "001" gets Administrator and any other id gets Jane,
    // which is the name the CSV export shows for 002.
    QString userId;
    QString title; // empty: an upload, whose target is the remark
    // For a log row this is OperMem. For an upload it is TargetPath, which the trail shows as the
    // action, so "/media/A" appears in kNewestFirst.
    QString remark;
};

// Log rows and uploads interleaved, with seconds shared between the tables
// and within one, written out of time order.
const QList<TrailRow> kRows = {
    {QStringLiteral("2026-03-01 08:00:00"), QStringLiteral("002"), kLoginSystemTitle, QString()},
    {QStringLiteral("2026-03-01 08:05:00"), QStringLiteral("002"), QString(), QStringLiteral("/media/A")},
    {QStringLiteral("2026-03-01 08:05:00"), QStringLiteral("002"), QStringLiteral("修改密码"), QString()},
    {QStringLiteral("2026-03-02 09:00:00"), QStringLiteral("003"), kLoginFailedTitle, QStringLiteral("003")},
    {QStringLiteral("2026-03-02 09:00:00"), QStringLiteral("003"), kAccountLockedTitle,
     QStringLiteral("003")},
    {QStringLiteral("2026-02-28 23:59:59"), QStringLiteral("002"), QString(), QStringLiteral("/media/B")},
    {QStringLiteral("2026-03-03 10:00:00"), QStringLiteral("001"), kAccountUnlockedTitle,
     QStringLiteral("003")},
    {QStringLiteral("2026-03-03 10:00:00"), QStringLiteral("002"), QString(),
     QStringLiteral("=cmd|' /C calc'!A0")},
    {QStringLiteral("2026-03-04 11:00:00"), QStringLiteral("001"), QStringLiteral("Something else"),
     QStringLiteral("limit 50% of a_b")},
    {QStringLiteral("2026-03-04 11:00:01"), QStringLiteral("001"), QStringLiteral("校验权限"),
     QStringLiteral("limit 500 of axb")},
    // No time at all (an edit outside the program): not read, and no page
    // ends on it (the server sorts it first, SQLite last).
    {QString(), QStringLiteral("002"), QStringLiteral("Edited by hand"), QString()},
    {QStringLiteral("2026-02-27 12:00:00"), QStringLiteral("001"), QStringLiteral("Operator deleted"),
     QStringLiteral("004")},
};

// Newest first, an upload before a log row of its second, and within a table
// the row written later first.
const QStringList kNewestFirst = {QStringLiteral("校验权限"),
                                  QStringLiteral("Something else"),
                                  QStringLiteral("=cmd|' /C calc'!A0"),
                                  kAccountUnlockedTitle,
                                  kAccountLockedTitle,
                                  kLoginFailedTitle,
                                  QStringLiteral("/media/A"),
                                  QStringLiteral("修改密码"),
                                  kLoginSystemTitle,
                                  QStringLiteral("/media/B"),
                                  QStringLiteral("Operator deleted")};

// Reduces entries to their action texts, keeping their order, so a read can be compared with
// kNewestFirst or an expected list.
QStringList Actions(const QList<TrailEntry>& rows)
{
    QStringList actions;
    for (const TrailEntry& row : rows)
        actions << row.action;
    return actions;
}

} // namespace

// Lets the filter's optional kind be a QTest data column in filters_data.
Q_DECLARE_METATYPE(std::optional<TrailKind>)

class TestTrail : public QObject
{
    Q_OBJECT

private slots:
    // One cluster serves the whole run; if it cannot start, the test fails here, before any
    // PostgreSQL row runs.
    void initTestCase()
    {
        m_cluster = std::make_unique<PgCluster>();
        QVERIFY2(m_cluster->ok(), qPrintable(m_cluster->error()));
    }

    // Drops the fixture after each data row, so the next layOut builds its own database.
    void cleanup() { m_fixture.reset(); }

    // Every page size reads the same list: nothing twice, nothing left out,
    // also where a page ends inside a second two rows share.
    void pagesReadNewestFirst_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<int>("pageRows");
        // Pages of 1, 2 and 3 end inside seconds shared by two rows (08:05:00 on 03-01, 09:00:00
        // and 10:00:00). A page of 20 reads all 11 timed rows at once.
        for (const int rows : {1, 2, 3, 20}) {
            QTest::addRow("SQLite, pages of %d", rows) << Engine::Sqlite << rows;
            QTest::addRow("PostgreSQL, pages of %d", rows) << Engine::PostgreSql << rows;
        }
    }
    void pagesReadNewestFirst()
    {
        QFETCH(Engine, engine);
        QFETCH(int, pageRows);
        layOut(engine);
        // An empty filter reads every row that has a time: the 11 of kNewestFirst, without the
        // hand-edited row.
        TrailReader reader(m_fixture->connection(), TrailFilter());
        QList<TrailEntry> all;
        QList<TrailEntry> page;
        int pages = 0;
        // Reads until the reader reports its end, gathering pages in order, so any row read twice
        // or skipped at a page boundary shows in the final comparison.
        while (!reader.atEnd()) {
            const Result read = reader.next(pageRows, &page);
            QVERIFY2(read.ok, qPrintable(read.reason));
            // A page may come back shorter than asked, but never longer.
            QVERIFY(page.size() <= pageRows);
            all += page;
            // Caps the loop: 11 rows in pages of one need only a dozen or so reads, so a reader
            // that never ends fails here instead of hanging.
            QVERIFY(++pages <= 20);
        }
        QCOMPARE(Actions(all), kNewestFirst);
        // The detail holds every column of its table.
        const TrailEntry& upload = all[2];
        // all[2] is the 10:00:00 upload of 03-03, which sorts ahead of the unlock row of the same
        // second.
        QCOMPARE(upload.kind, TrailKind::Upload);
        QCOMPARE(upload.table, QStringLiteral("UploadHistory"));
        // Names are compared lowercased, so the check holds whatever case an engine reports column
        // names in.
        QStringList names;
        for (const TrailField& field : upload.fields)
            names << field.name.toLower();
        // layOut never writes id or rowkey, so finding them shows the detail carries the table's
        // whole row, not just the inserted values.
        for (const char* column : {"id", "uploadtime", "userid", "targetpath", "drivelabel", "fsid",
                                   "profilepath", "ok", "outcome", "sha256", "rowkey"})
            QVERIFY2(names.contains(QLatin1String(column)), column);
        // all[3] is the unlock row. all[1] is "Something else", a title the program never writes,
        // so it counts as Other.
        QCOMPARE(all[3].kind, TrailKind::Unlock);
        QCOMPARE(all[1].kind, TrailKind::Other);
    }

    // Every row the program logs is filed under a kind of its own; only
    // titles it never writes are "Other".
    void kindsOfTheLoggedRows_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<TrailKind>("kind");
        // Two operator titles and the password change all map to AccountChange. The padded " Login
        // system " must still be a sign-in.
        const QList<QPair<QString, TrailKind>> rows = {
            {kLoginSystemTitle, TrailKind::SignIn},
            {kLoginFailedTitle, TrailKind::FailedSignIn},
            {kIdleSignOutTitle, TrailKind::IdleSignOut},
            {kAccountLockedTitle, TrailKind::Lock},
            {kAccountUnlockedTitle, TrailKind::Unlock},
            {kOperatorModifiedTitle, TrailKind::AccountChange},
            {kOperatorDeletedTitle, TrailKind::AccountChange},
            {QStringLiteral("修改密码"), TrailKind::AccountChange},
            {kProfileSavedTitle, TrailKind::ProfileSave},
            {kProfileApprovedTitle, TrailKind::ProfileApproval},
            {kSiteSettingTitle, TrailKind::SiteSetting},
            {kUploadRefusedTitle, TrailKind::UploadRefused},
            {kTrailExportedTitle, TrailKind::Export},
            {kTrailCheckFailedTitle, TrailKind::TrailCheck},
            {QStringLiteral(" Login system "), TrailKind::SignIn},
            {QStringLiteral("Something else"), TrailKind::Other},
        };
        // Row names are the titles themselves, so each title in the list has to be distinct.
        for (const auto& [title, kind] : rows)
            QTest::addRow("%s", qPrintable(title)) << title << kind;
    }
    void kindsOfTheLoggedRows()
    {
        QFETCH(QString, title);
        QFETCH(TrailKind, kind);
        QCOMPARE(TrailKindOfTitle(title), kind);
        // Each kind has a name of its own in the window's list.
        QCOMPARE(TrailKinds().count(kind), 1);
        // No two kinds share a display name, so the window's list never shows two identical
        // entries.
        for (TrailKind other : TrailKinds())
            QVERIFY(other == kind || TrailKindName(other) != TrailKindName(kind));
    }

    void filters_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<std::optional<TrailKind>>("kind");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // An empty optional leaves the kind filter unset, so rows of every kind pass.
        const std::optional<TrailKind> anyKind;
        // One filter and the actions it must show, newest first. An empty date or string leaves
        // that bound or field unset.
        struct Case
        {
            const char* name;
            QDate from;
            QDate to;
            QString userId;
            std::optional<TrailKind> kind;
            QString search;
            QStringList expected;
        };
        // Dates cover whole days. "one whole day" keeps 08:00 and both 08:05 rows of 03-01, and
        // "up to a day" keeps 23:59:59 of 02-28. Searches for "50%" and "a_b" would also match
        // "limit 500 of axb" if % or _ acted as wildcards, so that row's absence shows they match
        // only themselves. "one operator" leaves out the unlock because layOut records 003 only in
        // that row's remark.
        const QList<Case> cases = {
            {"one whole day",
             QDate(2026, 3, 1),
             QDate(2026, 3, 1),
             QString(),
             anyKind,
             QString(),
             {QStringLiteral("/media/A"), QStringLiteral("修改密码"), kLoginSystemTitle}},
            {"from a day on",
             QDate(2026, 3, 4),
             QDate(),
             QString(),
             anyKind,
             QString(),
             {QStringLiteral("校验权限"), QStringLiteral("Something else")}},
            {"up to a day",
             QDate(),
             QDate(2026, 2, 28),
             QString(),
             anyKind,
             QString(),
             {QStringLiteral("/media/B"), QStringLiteral("Operator deleted")}},
            {"one operator",
             QDate(),
             QDate(),
             QStringLiteral("003"),
             anyKind,
             QString(),
             {kAccountLockedTitle, kLoginFailedTitle}},
            {"uploads only",
             QDate(),
             QDate(),
             QString(),
             TrailKind::Upload,
             QString(),
             {QStringLiteral("=cmd|' /C calc'!A0"), QStringLiteral("/media/A"), QStringLiteral("/media/B")}},
            {"failed sign-ins",
             QDate(),
             QDate(),
             QString(),
             TrailKind::FailedSignIn,
             QString(),
             {kLoginFailedTitle}},
            {"account changes",
             QDate(),
             QDate(),
             QString(),
             TrailKind::AccountChange,
             QString(),
             {QStringLiteral("修改密码"), QStringLiteral("Operator deleted")}},
            {"titles of no kind",
             QDate(),
             QDate(),
             QString(),
             TrailKind::Other,
             QString(),
             {QStringLiteral("校验权限"), QStringLiteral("Something else")}},
            {"operator and kind",
             QDate(),
             QDate(),
             QStringLiteral("002"),
             TrailKind::SignIn,
             QString(),
             {kLoginSystemTitle}},
            {"search in remarks and targets, any case",
             QDate(),
             QDate(),
             QString(),
             anyKind,
             QStringLiteral("MEDIA/b"),
             {QStringLiteral("/media/B")}},
            {"percent found as itself",
             QDate(),
             QDate(),
             QString(),
             anyKind,
             QStringLiteral("50%"),
             {QStringLiteral("Something else")}},
            {"underscore found as itself",
             QDate(),
             QDate(),
             QString(),
             anyKind,
             QStringLiteral("a_b"),
             {QStringLiteral("Something else")}},
            {"backslash found as itself", QDate(), QDate(), QString(), anyKind, QStringLiteral("\\"), {}},
            {"quote in the search",
             QDate(),
             QDate(),
             QString(),
             anyKind,
             QStringLiteral("' /C"),
             {QStringLiteral("=cmd|' /C calc'!A0")}},
            {"nothing matches", QDate(2027, 1, 1), QDate(), QString(), anyKind, QString(), {}},
        };
        // Every case runs on both engines with the same expected list.
        for (const Engine engine : {Engine::Sqlite, Engine::PostgreSql}) {
            for (const Case& c : cases) {
                QTest::addRow("%s, %s", qPrintable(EngineName(engine)), c.name)
                    << engine << c.from << c.to << c.userId << c.kind << c.search << c.expected;
            }
        }
    }
    void filters()
    {
        QFETCH(Engine, engine);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, userId);
        QFETCH(std::optional<TrailKind>, kind);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        layOut(engine);
        TrailFilter filter;
        filter.from = from;
        filter.to = to;
        filter.userId = userId;
        filter.kind = kind;
        filter.search = search;
        // Through the model, as the window reads it.
        TrailModel model(m_fixture->connection(), nullptr);
        const Result read = model.setFilter(filter);
        QVERIFY2(read.ok, qPrintable(read.reason));
        // Fetches until the model has no more, so rowCount covers every matching row, not just the
        // first page.
        while (model.canFetchMore(QModelIndex()))
            model.fetchMore(QModelIndex());
        QStringList actions;
        for (int row = 0; row < model.rowCount(); ++row)
            actions << model.entryAt(row)->action;
        QCOMPARE(actions, expected);
    }

    // The operator filter finds the rows about an operator that someone else
    // wrote: 003's failed sign-in and lock (no one signed in), the unlock and
    // the change an administrator made.
    void operatorFilterFindsRowsAboutTheOperator_data() { AddEngineRows(); }
    void operatorFilterFindsRowsAboutTheOperator()
    {
        QFETCH(Engine, engine);
        layOut(engine);
        TrailFilter filter;
        filter.userId = QStringLiteral("003");
        // Each call reads the whole filtered trail through a new model and sorts it, so the
        // comparison ignores order. A failed read returns a one-item list that cannot equal the
        // expected one.
        const auto found = [&] {
            TrailModel model(m_fixture->connection(), nullptr);
            if (!model.setFilter(filter).ok)
                return QStringList{QStringLiteral("the trail could not be read")};
            while (model.canFetchMore(QModelIndex()))
                model.fetchMore(QModelIndex());
            QStringList actions;
            for (int row = 0; row < model.rowCount(); ++row)
                actions << model.entryAt(row)->action;
            actions.sort();
            return actions;
        };
        const QStringList before = found(); // 003's own rows
        OperatorStore store(m_fixture->connection());
        QString error;
        // The administrator who adds the operator below, signed in (on a
        // server the accounts need that), before anyone else's rows.
        QVERIFY(store.signIn(QStringLiteral("001"), QStringLiteral("472"), NowUtc()).ok);
        // As the login writes them, with no one signed in.
        for (const QString& title : {kLoginFailedTitle, kAccountLockedTitle}) {
            LogEntry entry;
            entry.OperTitle = title;
            entry.OperType = title;
            entry.OperMem = QStringLiteral("003");
            entry.OperTime = QStringLiteral("2026-03-04 08:00:00");
            // SubjectId names the operator the row is about. The filter has to find these rows
            // even though UserId is left empty.
            entry.SubjectId = QStringLiteral("003");
            QVERIFY2(store.appendLog(entry, &error), qPrintable(error));
        }
        // The administrator is set only around addOperator and cleared before the QVERIFY, so a
        // failed write still leaves no one signed in.
        CurrentOperator() =
            SignedInOperator{1, QStringLiteral("001"), QStringLiteral("Administrator"), {}, {}, {}};
        OperatorRecord added;
        added.UserId = QStringLiteral("003");
        added.UserName = QStringLiteral("Quinn");
        added.RoleType = 2;
        // Besides the account, this writes a row titled kOperatorAddedTitle. It is written by 001,
        // yet the filter must find it under 003.
        const bool written = store.addOperator(added, QStringLiteral("580264"), AccountAddedLog(), &error);
        CurrentOperator() = SignedInOperator{};
        QVERIFY2(written, qPrintable(error));
        // The three rows added above join 003's own rows. The sign-in by 001 adds nothing under
        // 003.
        QStringList expected =
            before + QStringList{kAccountLockedTitle, kLoginFailedTitle, kOperatorAddedTitle};
        expected.sort();
        QCOMPARE(found(), expected);
    }

    // What a filter shows, with a cell a spreadsheet would take for a formula
    // made harmless; a file that cannot be written is told and nothing is left.
    void csvExport_data() { AddEngineRows(); }
    void csvExport()
    {
        QFETCH(Engine, engine);
        layOut(engine);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trail.csv"));
        TrailFilter filter;
        // 002 has five timed rows: three uploads, the password change and the sign-in. The untimed
        // hand-edited row is left out, so rows is 5.
        filter.userId = QStringLiteral("002");
        qint64 rows = 0;
        const Result exported = ExportTrailCsv(m_fixture->connection(), filter, path, &rows);
        QVERIFY2(exported.ok, qPrintable(exported.reason));
        QCOMPARE(rows, 5);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file starts with the UTF-8 byte order mark, and mid(3) strips it before splitting.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // Lines end in CRLF. SkipEmptyParts drops the empty piece after the last break.
        const QStringList lines =
            QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // One header line and one line per exported row.
        QCOMPARE(lines.size(), 6);
        QVERIFY(lines[0].startsWith(QStringLiteral("Time,Kind,Operator ID")));
        // The newest row comes first. Its formula-like target gets a leading apostrophe, and the
        // later cells hold the upload's outcome and the sha256 layOut wrote.
        QCOMPARE(lines[1],
                 QStringLiteral("2026-03-03 10:00:00,Upload,002,Jane,'=cmd|' /C calc'!A0,configured,,,,,"
                                "abc123,,,,"));
        // lines[2] is the "/media/A" upload of the same second, which sorts ahead of this log row,
        // as in kNewestFirst.
        QVERIFY(lines[3].startsWith(QStringLiteral("2026-03-01 08:05:00,Account change,002,Jane,修改密码")));

        // The directory does not exist, so the file cannot be created. The export must fail with a
        // reason and leave no file.
        const QString nowhere = dir.filePath(QStringLiteral("missing/trail.csv"));
        const Result refused = ExportTrailCsv(m_fixture->connection(), filter, nowhere);
        QVERIFY(!refused.ok);
        QVERIFY(!refused.reason.isEmpty());
        QVERIFY(!QFile::exists(nowhere));
    }

    // A desk witnesses its writes on either engine, as a desk's role on the
    // server: a failed sign-in before any session too; the heads on record
    // and registering the desk work through what the desk may call; on the
    // server it can neither take its head back nor delete it; a rewrite by
    // the database's owner is found by the heads, and the desk signs no
    // head of the rewritten trail.
    void desksWitnessOnEitherEngine_data() { AddEngineRows(); }
    void desksWitnessOnEitherEngine()
    {
        QFETCH(Engine, engine);
        QString error;
        // This test uses its own SQLite file, apart from the ParamConfig.db that layOut uses, and
        // seeds no rows.
        m_fixture =
            LayOutEngine(engine, *m_cluster, kDatabase, m_dir.filePath(QStringLiteral("Witness.db")), &error);
        QVERIFY2(m_fixture && m_fixture->ok(), qPrintable(error));
        QSqlDatabase db = m_fixture->connection();
        const QString deskName = QStringLiteral("witnessing-desk");
        // db is emptied first so no handle to the desk connection remains when removeDatabase
        // runs. On SQLite the names do not match any open connection.
        const auto closeDesk = qScopeGuard([&deskName, &db] {
            db = QSqlDatabase();
            QSqlDatabase::database(deskName, false).close();
            QSqlDatabase::removeDatabase(deskName);
        });
        // On the server, the desk works as its own login role with only what GrantDeskRole gives
        // it. The role is dropped first so none is left from an earlier run. On SQLite, db stays
        // the fixture's connection.
        if (engine == Engine::PostgreSql) {
            QVERIFY2(m_cluster->exec(kDatabase, {QStringLiteral("drop role if exists paramwitness"),
                                                 QStringLiteral("create role paramwitness login")}),
                     qPrintable(m_cluster->error()));
            const Result granted =
                GrantDeskRole(m_cluster->settings(kDatabase), QStringLiteral("paramwitness"));
            QVERIFY2(granted.ok, qPrintable(granted.message + granted.reason));
            QVERIFY2(OpenServerConnection(m_cluster->settings(kDatabase, QStringLiteral("paramwitness")),
                                          deskName, &error),
                     qPrintable(error));
            db = QSqlDatabase::database(deskName, false);
        }
        QTemporaryDir witness;
        // The witness directory is a temporary one. The restore guard clears it, the witness hook
        // and the signed-in operator however the test ends.
        qputenv("PARAM_WITNESS_DIR", witness.path().toUtf8());
        const auto restore = qScopeGuard([] {
            qunsetenv("PARAM_WITNESS_DIR");
            SetTrailWitness({});
            CurrentOperator() = SignedInOperator();
        });
        InstallDeskWitness();
        // Reads WitnessHeads through the fixture's own connection as "table|seq" strings, so the
        // check does not depend on what the desk may read.
        const auto headsOnRecord = [this] {
            return m_fixture->joinedRows(QStringLiteral("select TableName, ChainSeq from WitnessHeads"));
        };

        OperatorStore store(db);
        // A wrong password, so no session exists when the failed sign-in is logged. Its head
        // LogOper|1 is recorded all the same.
        QCOMPARE(store.signIn(QStringLiteral("001"), QStringLiteral("wrong"), NowUtc()).outcome,
                 SignInResult::Outcome::WrongPassword);
        {
            // Logged as the login window logs it.
            LogEntry failed;
            failed.UserId = QStringLiteral("001");
            failed.OperTitle = kLoginFailedTitle;
            failed.SubjectId = QStringLiteral("001");
            QVERIFY2(store.appendLog(failed, &error), qPrintable(error));
        }
        QCOMPARE(headsOnRecord(), QStringList{QStringLiteral("LogOper|1")});
        const SignInResult admin = store.signIn(QStringLiteral("001"), QStringLiteral("472"), NowUtc());
        QVERIFY2(admin.ok, qPrintable(admin.reason));
        CurrentOperator() =
            SignedInOperator{1, QStringLiteral("001"), QStringLiteral("Administrator"), {}, {}, {}};
        for (int i = 0; i < 3; ++i) {
            LogEntry entry;
            entry.UserId = QStringLiteral("001");
            entry.OperTitle = QStringLiteral("Login system");
            entry.OperMem = QStringLiteral("row %1").arg(i);
            QVERIFY2(store.appendLog(entry, &error), qPrintable(error));
        }
        // Registration goes through the desk's connection, which on the server is the restricted
        // role.
        const Result registered = RegisterThisDesk(db);
        QVERIFY2(registered.ok, qPrintable(registered.message + u' ' + registered.reason));
        QList<WitnessDesk> desks;
        QVERIFY2(ReadWitnessDesks(db, &desks, &error), qPrintable(error));
        QCOMPARE(desks.size(), 1);
        // chains.value(0) is the LogOper chain. If the verification returns no chains, value(0)
        // gives a default whose seq fails the check below.
        const qint64 head = VerifyTrail(db).chains.value(0).head.seq;
        QVERIFY(head >= 5);
        // Still a single row for LogOper, now at the latest seq: the record is replaced with each
        // write, not added to.
        QCOMPARE(headsOnRecord(), QStringList{QStringLiteral("LogOper|%1").arg(head)});
        WitnessJournal recorded;
        QVERIFY2(ReadRecordedHeads(db, &recorded, &error), qPrintable(error));
        QCOMPARE(recorded.heads.size(), 1);
        QVERIFY(recorded.problems.isEmpty());
        // The recorded heads, joined with the registered desks, give the list that VerifyTrail
        // checks the chain against. The untouched trail passes.
        const QStringList known = KnownHeadsOf(recorded.heads, desks);
        QVERIFY(VerifyTrail(db, known).ok);

        // Server only: recording an older head (seq 1) leaves the newer head in place, and the
        // desk role's delete is refused, so the one head stays.
        if (engine == Engine::PostgreSql) {
            WitnessedHead older = recorded.heads.first();
            older.seq = 1;
            QVERIFY2(RecordWitnessedHead(db, older, &error), qPrintable(error));
            QCOMPARE(headsOnRecord(), QStringList{QStringLiteral("LogOper|%1").arg(head)});
            QSqlQuery removal(db);
            QVERIFY(!removal.exec(QStringLiteral("delete from WitnessHeads")));
            QCOMPARE(headsOnRecord().size(), 1);
        }

        QVERIFY(
            m_fixture->exec(QStringLiteral("update LogOper set OperMem = 'rewritten' where ChainSeq = 2")));
        QVERIFY2(RechainTable(m_fixture->connection(), TrailTables::Operations, &error), qPrintable(error));
        QVERIFY2(VerifyTrail(db).ok, "the rewrite was meant to pass the chain check by itself");
        const TrailVerification caught = VerifyTrail(db, known);
        QVERIFY(!caught.ok);
        QVERIFY2(caught.reason.contains(QStringLiteral("Row %1 holds another chain value").arg(head)),
                 qPrintable(caught.reason));
        // On the next write the desk finds its head missing and warns. ignoreMessage expects
        // exactly that warning. The append still succeeds, but the head on record stays at the old
        // seq.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("no longer holds the head LogOper %1 ").arg(head)));
        LogEntry entry;
        entry.UserId = QStringLiteral("001");
        entry.OperTitle = QStringLiteral("Login system");
        QVERIFY2(store.appendLog(entry, &error), qPrintable(error));
        // The desk signs no head of the rewritten chain, so the record still points at the seq
        // from before the rewrite.
        QCOMPARE(headsOnRecord(), QStringList{QStringLiteral("LogOper|%1").arg(head)});
    }

private:
    // Builds a fresh fixture and writes kRows with plain SQL, bypassing the store. No seeded row
    // gets a SubjectId, and none is witnessed.
    void layOut(Engine engine)
    {
        QString error;
        m_fixture = LayOutEngine(engine, *m_cluster, kDatabase,
                                 m_dir.filePath(QStringLiteral("ParamConfig.db")), &error);
        QVERIFY2(m_fixture && m_fixture->ok(), qPrintable(error));
        for (const TrailRow& row : kRows) {
            const QString name = row.userId == QStringLiteral("001") ? QStringLiteral("Administrator")
                                                                     : QStringLiteral("Jane");
            // Uploads get empty DriveLabel, FsId and ProfilePath, Ok 1, the configured outcome and
            // sha "abc123", which is what the CSV export test reads back. Log rows store the title
            // as OperType too.
            if (row.title.isEmpty()) {
                QVERIFY2(
                    m_fixture->exec(QStringLiteral("insert into UploadHistory(UploadTime, UserId, UserName, "
                                                   "TargetPath, DriveLabel, FsId, ProfilePath, Ok, Outcome, "
                                                   "Sha256) values(?, ?, ?, ?, '', '', '', 1, ?, ?)"),
                                    {row.time, row.userId, name, row.remark, kUploadConfigured,
                                     QStringLiteral("abc123")}),
                    qPrintable(m_fixture->error()));
            } else {
                QVERIFY2(m_fixture->exec(
                             QStringLiteral("insert into LogOper(UserId, UserName, OperTitle, OperType, "
                                            "OperMem, OperTime) values(?, ?, ?, ?, ?, ?)"),
                             {row.userId, name, row.title, row.title, row.remark, row.time}),
                         qPrintable(m_fixture->error()));
            }
        }
    }

    // Holds the SQLite files for the whole test object, across every data row.
    QTemporaryDir m_dir;
    // Created once in initTestCase and used by every PostgreSQL row.
    std::unique_ptr<PgCluster> m_cluster;
    // Replaced by each layOut and dropped in cleanup after each row.
    std::unique_ptr<FixtureDatabase> m_fixture;
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestTrail)
#include "test_trail.moc"
