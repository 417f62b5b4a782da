/*
 * Exercises the upload history: rows recorded in the database and read back, the queue file on
 * this computer that holds rows while the database refuses writes, the later sending of that
 * queue, the CSV field rule and the CSV export. The two helpers build UploadRecord values with
 * fixed fields, so whole records can be compared for equality. QueueFixture opens a
 * FixtureDatabase in a temporary application directory, where the queue also lives. It adds a
 * second SQLite connection named "desk", which the queue tests pass to KeepUpload and
 * SendQueuedUploads and can make refuse writes. Each slot builds its own database or fixture, so
 * no slot depends on another having run.
 */
#include "upload/UploadHistory.h"

#include "FixtureDatabase.h"
#include "TestAppDir.h"
#include "TestFiles.h"
#include "base/AtomicFile.h"
#include "upload/UploadQueue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

using namespace paramconfig;

namespace {

// Builds a record at the given second with fixed operator, drive and profile fields, so two calls
// with the same arguments compare equal.
UploadRecord Upload(int second, const QString& target, bool ok, const QString& outcome)
{
    UploadRecord r;
    r.time = QDateTime(QDate(2026, 12, 12), QTime(9, 30, second));
    r.userId = QStringLiteral("002");
    r.userName = QStringLiteral("Jane O'Neil");
    r.targetPath = target;
    r.driveLabel = QStringLiteral("LOGGER");
    r.fsId = QStringLiteral("1A2B-3C4D");
    r.profilePath = QStringLiteral("/home/op/setting12122026.txt");
    r.ok = ok;
    r.outcome = outcome;
    // Only a successful upload gets a hash: 32 repeats of "ab", 64 hex characters. A failed one
    // gets an empty hash, which the first slot uses to show that an empty value is not stored as
    // NULL.
    r.sha256 = ok ? QStringLiteral("ab").repeated(32) : QString();
    return r;
}

// A successful record with its own target per second and an explicit row key. The queue slots
// follow these keys to see which rows reached the table, in what order, and that none is stored
// twice.
UploadRecord Keyed(int second, const QString& key)
{
    UploadRecord r = Upload(second, QStringLiteral("/media/L%1/SETTING.txt").arg(second), true,
                            QStringLiteral("configured"));
    r.rowKey = key;
    return r;
}

// How the database stops taking statements for a while.
enum class Fault { ReadOnly, Closed, NoTable };

} // namespace

// Registers Fault with Qt's meta-type system so QTest::addColumn<Fault> and QFETCH can carry it as
// a data column.
Q_DECLARE_METATYPE(Fault)

// The program's database for the queue's tests, in a temporary application
// directory (where the queue lies), with a connection of its own that a
// test can make refuse writes and take them again.
class QueueFixture
{
public:
    // m_dir is declared before m_db, so the temporary application directory exists before the
    // database path is built from it. The desk connection is then opened on that same file.
    QueueFixture() : m_db(std::make_unique<FixtureDatabase>(m_dir.filePath(QStringLiteral("ParamConfig.db"))))
    {
        // Connection names are process-wide in Qt. Adding "desk" while another fixture still holds
        // that name would replace that fixture's connection.
        m_desk = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("desk"));
        m_desk.setDatabaseName(m_dir.filePath(QStringLiteral("ParamConfig.db")));
        m_desk.open();
    }
    // The member handle is closed and reset before removeDatabase, because Qt warns if a
    // QSqlDatabase still refers to a connection when it is removed.
    ~QueueFixture()
    {
        m_desk.close();
        m_desk = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("desk"));
    }
    Q_DISABLE_COPY_MOVE(QueueFixture)

    bool ok() const { return m_db->ok() && m_desk.isOpen(); }
    QSqlDatabase& desk() { return m_desk; }
    FixtureDatabase& db() { return *m_db; }

    void refuse(Fault fault)
    {
        switch (fault) {
        case Fault::ReadOnly:
            QSqlQuery(m_desk).exec(QStringLiteral("pragma query_only = 1"));
            break;
        case Fault::Closed:
            m_desk.close();
            break;
        case Fault::NoTable:
            // The rename goes through the fixture's own connection, so the table is moved without
            // using the desk being refused.
            m_db->exec(QStringLiteral("alter table UploadHistory rename to UploadHistoryAway"));
            break;
        }
    }
    // Reverses refuse for the same Fault; undoing a different Fault leaves the first one in force.
    void takeAgain(Fault fault)
    {
        switch (fault) {
        case Fault::ReadOnly:
            QSqlQuery(m_desk).exec(QStringLiteral("pragma query_only = 0"));
            break;
        case Fault::Closed:
            m_desk.open();
            break;
        case Fault::NoTable:
            m_db->exec(QStringLiteral("alter table UploadHistoryAway rename to UploadHistory"));
            break;
        }
    }
    // The keys stored, in the order the rows were written.
    QStringList storedKeys()
    {
        QStringList keys;
        // Ordering by Id gives the order in which rows reached the table, including rows sent from
        // the queue, which is what the slots compare against.
        for (const QVariantList& row :
             m_db->rows(QStringLiteral("select RowKey from UploadHistory order by Id")))
            keys << row.first().toString();
        return keys;
    }
    QStringList queuedKeys()
    {
        QStringList keys;
        // Reads the keys from the queue file in the temporary application directory, without
        // opening the database.
        for (const UploadRecord& r : QueuedUploads())
            keys << r.rowKey;
        return keys;
    }

private:
    TestAppDir m_dir; // first: the queue's folder from here on
    std::unique_ptr<FixtureDatabase> m_db;
    QSqlDatabase m_desk;
};

// Each private slot is one Qt Test case. A slot with a matching _data slot runs once for each row
// of that table.
class TestUploadHistory : public QObject
{
    Q_OBJECT

private slots:
    // Records one success and then one failure. RecentUploads must list them newest first, with
    // limit 0 meaning every row and limit 1 only the latest.
    void recordsAndReadsBackNewestFirst()
    {
        QTemporaryDir dir;
        FixtureDatabase db(dir.filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const UploadRecord first =
            Upload(1, QStringLiteral("/media/a/SETTING.txt"), true, QStringLiteral("configured"));
        const UploadRecord second = Upload(2, QStringLiteral("/media/b/SETTING.txt"), false,
                                           QStringLiteral("The drive was taken out."));
        QString error;
        // The error out-parameter lets QVERIFY2 print the database's reason if recording fails.
        QVERIFY2(RecordUpload(db.connection(), first, &error), qPrintable(error));
        QVERIFY2(RecordUpload(db.connection(), second, &error), qPrintable(error));

        QCOMPARE(RecentUploads(db.connection(), 0), (QList<UploadRecord>{second, first}));
        QCOMPARE(RecentUploads(db.connection(), 1), (QList<UploadRecord>{second}));
        // Nothing unknown is stored as NULL.
        QCOMPARE(db.rows(QStringLiteral("select count(*) from UploadHistory where Sha256 is null"))
                     .first()
                     .first(),
                 QVariant(0));
    }

    // A target holding a quote, a semicolon and an SQL comment, and a label holding quotes and a
    // comma, must be read back unchanged.
    void hostileTextsAreStoredAsTheyAre()
    {
        QTemporaryDir dir;
        FixtureDatabase db(dir.filePath(QStringLiteral("ParamConfig.db")));
        UploadRecord r = Upload(3, QStringLiteral("/media/x'); drop table Operators; --/SETTING.txt"), true,
                                QStringLiteral("configured"));
        r.driveLabel = QStringLiteral("\"LOG\",GER");
        QVERIFY(RecordUpload(db.connection(), r));
        QCOMPARE(RecentUploads(db.connection(), 0), (QList<UploadRecord>{r}));
        // The Operators table must still hold rows afterwards, so the target's text was not run as
        // a statement.
        QVERIFY(!db.rows(QStringLiteral("select * from Operators")).isEmpty());
    }

    // While the database does not take a statement, upload rows wait on this
    // computer in the order they were made; the next write that the database
    // takes sends them first, each once, and the queue is then empty.
    void rowsWaitWhileTheDatabaseRefuses_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("read-only connection") << Fault::ReadOnly;
        QTest::newRow("connection gone") << Fault::Closed;
        QTest::newRow("table missing") << Fault::NoTable;
    }
    // Runs once for each way of refusing listed in the data slot above, with the same expectations
    // for all three.
    void rowsWaitWhileTheDatabaseRefuses()
    {
        QFETCH(Fault, fault);
        QueueFixture f;
        QVERIFY(f.ok());
        // k1 goes in while the desk still takes writes, so it is stored at once and gets the first
        // Id.
        QCOMPARE(KeepUpload(f.desk(), Keyed(1, QStringLiteral("k1"))).outcome, KeptUpload::Outcome::Recorded);
        f.refuse(fault);
        const UploadRecord second = Keyed(2, QStringLiteral("k2"));
        // k2 and k3 arrive while the desk refuses; each must come back Queued with a non-empty
        // reason.
        for (const UploadRecord& r : {second, Keyed(3, QStringLiteral("k3"))}) {
            const KeptUpload kept = KeepUpload(f.desk(), r);
            QCOMPARE(kept.outcome, KeptUpload::Outcome::Queued);
            QVERIFY(!kept.reason.isEmpty());
        }
        // Sending while it still refuses keeps every row.
        int sent = -1;
        // sent starts at -1, so the comparison with 0 shows that SendQueuedUploads set it rather
        // than leaving it alone.
        const Result refused = SendQueuedUploads(f.desk(), &sent);
        QVERIFY(!refused.ok);
        QVERIFY(!refused.reason.isEmpty());
        QCOMPARE(sent, 0);
        QCOMPARE(QueuedUploads(), (QList<UploadRecord>{second, Keyed(3, QStringLiteral("k3"))}));
        // One row a line, in the documented form, for this user only.
        const QList<QByteArray> lines = ReadAll(UploadQueuePath()).split('\n');
        QCOMPARE(lines.size(), 3);
        const QJsonObject row = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(row.value(QLatin1String("key")).toString(), QStringLiteral("k2"));
        // Second 2 of Keyed is stored as a time ending 09:30:02, date and time separated by a
        // space, not an ISO "T".
        QCOMPARE(row.value(QLatin1String("time")).toString(), QStringLiteral("2026-12-12 09:30:02"));
        QCOMPARE(row.value(QLatin1String("userName")).toString(), QStringLiteral("Jane O'Neil"));
        QCOMPARE(row.value(QLatin1String("ok")).toBool(), true);
        // Only the owner may read or write the queue file. For a file the current user owns, Qt
        // reports both the owner and the user bits.
        QCOMPARE(QFile::permissions(UploadQueuePath()),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

        // After the fault is undone, the next write the database takes stores the queued k2 and k3
        // before k4, so the table reads k1 to k4 and the queue file is gone.
        f.takeAgain(fault);
        QCOMPARE(KeepUpload(f.desk(), Keyed(4, QStringLiteral("k4"))).outcome, KeptUpload::Outcome::Recorded);
        QCOMPARE(f.storedKeys(), (QStringList{"k1", "k2", "k3", "k4"}));
        QVERIFY(QueuedUploads().isEmpty());
        QVERIFY(!QFile::exists(UploadQueuePath()));
        // A second send with nothing queued succeeds, reports 0 and adds no row.
        QVERIFY(SendQueuedUploads(f.desk(), &sent).ok);
        QCOMPARE(sent, 0);
        QCOMPARE(f.storedKeys().size(), 4);
    }

    // Rows sent whose removal from the queue never happened (the rewrite
    // failed, or the program ended between the two) are sent again and
    // passed over: the database holds each key once.
    void rowsSentAgainAreStoredOnce_data()
    {
        QTest::addColumn<bool>("rewriteFails"); // else: the old queue is back, as after a crash
        QTest::newRow("queue rewrite fails") << true;
        QTest::newRow("ended before the rewrite") << false;
    }
    void rowsSentAgainAreStoredOnce()
    {
        QFETCH(bool, rewriteFails);
        QueueFixture f;
        QVERIFY(f.ok());
        // With the desk read-only, k1 and k2 go only to the queue.
        f.refuse(Fault::ReadOnly);
        for (int i = 1; i <= 2; ++i)
            QCOMPARE(KeepUpload(f.desk(), Keyed(i, QStringLiteral("k%1").arg(i))).outcome,
                     KeptUpload::Outcome::Queued);
        f.takeAgain(Fault::ReadOnly);
        // A line that is no row stays, so the queue is rewritten, not removed.
        const QByteArray queue = "a line typed by hand\n" + ReadAll(UploadQueuePath());
        QVERIFY(QFile::remove(UploadQueuePath()));
        QVERIFY(WriteBytes(UploadQueuePath(), queue));
        int sent = 0;
        if (rewriteFails) {
            // The rename step of the next atomic write fails with EIO. The rows are inserted, but
            // the queue keeps its old bytes and the call reports that mixed state.
            FailNextAtomicWrite(AtomicWriteStep::Rename, EIO);
            const Result result = SendQueuedUploads(f.desk(), &sent);
            QVERIFY(!result.ok);
            QCOMPARE(
                result.message,
                QStringLiteral("The queued upload history was sent, but the queue cannot be rewritten."));
            QCOMPARE(ReadAll(UploadQueuePath()), queue);
        } else {
            QVERIFY(SendQueuedUploads(f.desk(), &sent).ok);
            QCOMPARE(ReadAll(UploadQueuePath()), QByteArray("a line typed by hand\n"));
            // Writing the old queue back puts both sent rows in it again, as after a program that
            // ended between inserting and rewriting.
            QVERIFY(WriteBytes(UploadQueuePath(), queue));
        }
        // Both branches count 2 sent, since the inserts went through either way.
        QCOMPARE(sent, 2);
        QCOMPARE(f.storedKeys(), (QStringList{"k1", "k2"}));
        // Recording k3 first sends the replayed k1 and k2 again. Their keys are already stored, so
        // they are passed over, only k3 is added, and the queue ends empty.
        QCOMPARE(KeepUpload(f.desk(), Keyed(3, QStringLiteral("k3"))).outcome, KeptUpload::Outcome::Recorded);
        QCOMPARE(f.storedKeys(), (QStringList{"k1", "k2", "k3"}));
        QVERIFY(QueuedUploads().isEmpty());
        // The database itself refuses a key twice.
        QVERIFY(!f.db().exec(QStringLiteral("insert into UploadHistory (UploadTime, Ok, RowKey) "
                                            "values ('2026-12-12 09:30:00', 1, 'k1')")));
    }

    // The note of an upload still being made is left to its process; one
    // whose process no longer runs is completed from what the device holds.
    void notesOfRunningUploadsWait()
    {
        QueueFixture f;
        QVERIFY(f.ok());
        QTemporaryDir device;
        // The bytes the device holds. Each note carries their SHA-256, so the note of the ended
        // process whose file matches is recorded as configured.
        const QByteArray written("Stop mode:automatic\r\n");
        QVERIFY(WriteBytes(device.filePath(QStringLiteral("SETTING.txt")), written));
        // Runs "true" to completion, so ended.processId() is the id of a process that has
        // finished.
        QProcess ended;
        ended.start(QStringLiteral("true"));
        QVERIFY(ended.waitForFinished());
        // A link in the place of SETTING.txt, to the same bytes, is not followed.
        QVERIFY(QDir().mkpath(device.filePath(QStringLiteral("linked"))));
        QVERIFY(QFile::link(device.filePath(QStringLiteral("SETTING.txt")),
                            device.filePath(QStringLiteral("linked/SETTING.txt"))));
        // Builds one queue line as compact JSON: an intent note, ok false with the interrupted
        // outcome, and the pid of the process doing the upload. The pid is passed as a double
        // because that is the JSON number type.
        const auto noteOf = [&](const QString& key, qint64 pid,
                                const QString& target = QStringLiteral("SETTING.txt")) {
            QJsonObject line{
                {QStringLiteral("key"), key},
                {QStringLiteral("time"), QStringLiteral("2026-12-12 09:30:00")},
                {QStringLiteral("userId"), QStringLiteral("002")},
                {QStringLiteral("userName"), QStringLiteral("Jane")},
                {QStringLiteral("target"), device.filePath(target)},
                {QStringLiteral("driveLabel"), QString()},
                {QStringLiteral("fsId"), QString()},
                {QStringLiteral("profile"), QString()},
                {QStringLiteral("ok"), false},
                {QStringLiteral("outcome"), kUploadInterrupted},
                {QStringLiteral("sha256"),
                 QString::fromLatin1(QCryptographicHash::hash(written, QCryptographicHash::Sha256).toHex())},
                {QStringLiteral("intent"), true},
                {QStringLiteral("pid"), double(pid)}};
            return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
        };
        // This note names the running test's own pid, so it counts as still being made and must be
        // left in the queue.
        const QByteArray running = noteOf(QStringLiteral("running"), QCoreApplication::applicationPid());
        QVERIFY(WriteBytes(UploadQueuePath(), running + noteOf(QStringLiteral("stopped"), ended.processId()) +
                                                  noteOf(QStringLiteral("linked"), ended.processId(),
                                                         QStringLiteral("linked/SETTING.txt"))));
        int sent = 0;
        QVERIFY(SendQueuedUploads(f.desk(), &sent).ok);
        // Only the two notes of the ended process are sent. The plain file becomes ok with the
        // outcome for a configured device; the link becomes a failure with the not-there outcome.
        QCOMPARE(sent, 2);
        QCOMPARE(
            f.db().joinedRows(QStringLiteral("select RowKey, Ok, Outcome from UploadHistory order by Id")),
            (QStringList{QStringLiteral("stopped|1|") + kUploadConfiguredAfterInterruption,
                         QStringLiteral("linked|0|") + kUploadInterruptedNotThere}));
        // The running note is the only line left, byte for byte.
        QCOMPARE(ReadAll(UploadQueuePath()), running);
    }

    // A row neither the database nor the queue takes is told as lost, with
    // both reasons; a line of the queue that is no row (edited by hand) is
    // kept, never sent, and does not hold up the rows after it.
    void lostRowsAndForeignLinesAreTold()
    {
        QueueFixture f;
        QVERIFY(f.ok());
        // With the desk read-only and the next atomic write failing at open with EACCES, the row
        // has nowhere to go. It comes back Lost, and no queue file is created.
        f.refuse(Fault::ReadOnly);
        FailNextAtomicWrite(AtomicWriteStep::Open, EACCES);
        const KeptUpload lost = KeepUpload(f.desk(), Keyed(1, QStringLiteral("k1")));
        QCOMPARE(lost.outcome, KeptUpload::Outcome::Lost);
        QVERIFY2(lost.reason.contains(QLatin1String("cannot be kept on this computer")),
                 qPrintable(lost.reason));
        QVERIFY(!QFile::exists(UploadQueuePath()));

        // The atomic write works again, so k2 is queued normally.
        QCOMPARE(KeepUpload(f.desk(), Keyed(2, QStringLiteral("k2"))).outcome, KeptUpload::Outcome::Queued);
        // A JSON object with an empty key and none of the row fields, standing for a line edited
        // by hand.
        const QByteArray foreign = "{\"key\":\"\",\"note\":\"typed by hand\"}";
        // The queue becomes the foreign object, k2's line, and then a line that is not JSON.
        const QByteArray queue = foreign + '\n' + ReadAll(UploadQueuePath()) + "not json at all\n";
        QVERIFY(QFile::remove(UploadQueuePath()));
        QVERIFY(WriteBytes(UploadQueuePath(), queue));
        // Only k2 is read as a row; the lines before and after it are skipped, not treated as
        // errors.
        QCOMPARE(f.queuedKeys(), QStringList{QStringLiteral("k2")});
        f.takeAgain(Fault::ReadOnly);
        int sent = 0;
        QVERIFY(SendQueuedUploads(f.desk(), &sent).ok);
        QCOMPARE(sent, 1);
        QCOMPARE(f.storedKeys(), QStringList{QStringLiteral("k2")});
        // After sending, both foreign lines stay in their order and only k2's line is gone.
        QCOMPARE(ReadAll(UploadQueuePath()), foreign + "\nnot json at all\n");
    }

    // The field rule. A field holding a comma, a quote or a line break is wrapped in quotes, with
    // inner quotes doubled. A field starting with =, -, +, @, a tab or a carriage return first
    // gets a leading apostrophe.
    void csvFields_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << QStringLiteral("LOGGER") << QStringLiteral("LOGGER");
        QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
        QTest::newRow("quote") << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \"\"hi\"\"\"");
        QTest::newRow("line break") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"");
        // The apostrophe is added before quoting, so it ends up inside the quotes, and the two
        // inner quotes are doubled.
        QTest::newRow("formula") << QStringLiteral("=HYPERLINK(\"x\")")
                                 << QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\"");
        QTest::newRow("minus") << QStringLiteral("-1") << QStringLiteral("'-1");
        QTest::newRow("plus") << QStringLiteral("+1") << QStringLiteral("'+1");
        QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
        // A spreadsheet drops a leading tab or carriage return and then reads a formula.
        QTest::newRow("leading tab") << QStringLiteral("\t=1+1") << QStringLiteral("'\t=1+1");
        // The carriage return both triggers the apostrophe and forces the quotes; a leading tab
        // only gets the apostrophe.
        QTest::newRow("leading carriage return") << QStringLiteral("\r=1+1") << QStringLiteral("\"'\r=1+1\"");
        // A tab that is not the first character needs neither apostrophe nor quotes.
        QTest::newRow("tab inside") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
        QTest::newRow("empty") << QString() << QString();
    }
    void csvFields()
    {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(CsvField(value), field);
    }

    // Each row names the approval its upload relied on: stored, read back in
    // words, exported, and kept in the queue while the database refuses.
    void aRowNamesTheApprovalItReliedOn()
    {
        QueueFixture fixture;
        QVERIFY(fixture.ok());
        // Inserts one approval with a bound 64-character hash, then reads back the Id it was given
        // using max(Id).
        QVERIFY(fixture.db().exec(
            QStringLiteral(
                "insert into ProfileApprovals (SignerId, SignerName, SignedAt, SignedUtc, Meaning, "
                "ProfilePath, Sha256) values ('003', 'Quinn', '2026-12-12 08:00:00', "
                "'2026-12-12T07:00:00Z', 'approved', '/home/op/a.txt', ?)"),
            {QStringLiteral("cd").repeated(32)}));
        const qint64 id = fixture.db()
                              .rows(QStringLiteral("select max(Id) from ProfileApprovals"))
                              .first()
                              .first()
                              .toLongLong();
        UploadRecord relied = Keyed(1, QStringLiteral("k1"));
        relied.approvalId = id;
        UploadRecord none = Keyed(2, QStringLiteral("k2"));
        UploadRecord gone = Keyed(3, QStringLiteral("k3"));
        gone.approvalId = id + 100; // an approval row that is not there
        // Writes through the desk: the first row relies on the approval, the second on none, and
        // the third on an Id with no approval row.
        for (const UploadRecord& r : {relied, none, gone})
            QVERIFY(RecordUpload(fixture.desk(), r));
        // An approval that is found reads as #Id, then its meaning, the signer's id and name, and
        // the signed time.
        const QString described = QStringLiteral("#%1 approved by 003 Quinn 2026-12-12 08:00:00").arg(id);
        // Newest first, so read[2] is the row relying on the approval, read[1] the one with none,
        // and read[0] the missing one.
        const QList<UploadRecord> read = RecentUploads(fixture.desk(), 0);
        QCOMPARE(read.size(), 3);
        QCOMPARE(read[2].approvalId, id);
        QCOMPARE(read[2].approval, described);
        QCOMPARE(read[1].approvalId, 0);
        QCOMPARE(read[1].approval, QString());
        // An Id with no approval row still reads as #Id, with no words after it.
        QCOMPARE(read[0].approval, QStringLiteral("#%1").arg(id + 100));

        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("h.csv"));
        QVERIFY(ExportUploadHistoryCsv(fixture.desk(), csv));
        // mid(3) skips the three bytes the export starts with. Splitting on \n leaves each line's
        // \r at its end, since the export ends lines with CRLF.
        const QList<QByteArray> lines = ReadAll(csv).mid(3).split('\n');
        QVERIFY(lines[0].startsWith("Time,") && lines[0].endsWith(",SHA-256,Approval\r"));
        QVERIFY2(lines[1].endsWith(',' + described.toUtf8() + '\r'), lines[1].constData());
        // The row relying on no approval ends with an empty Approval cell.
        QVERIFY(lines[2].endsWith(",\r"));

        // Queued while refused, sent later with its approval.
        fixture.refuse(Fault::ReadOnly);
        UploadRecord waiting = Keyed(4, QStringLiteral("k4"));
        waiting.approvalId = id;
        // The approval Id is kept in the queue line while the desk refuses.
        QCOMPARE(KeepUpload(fixture.desk(), waiting).outcome, KeptUpload::Outcome::Queued);
        QCOMPARE(QueuedUploads().first().approvalId, id);
        fixture.takeAgain(Fault::ReadOnly);
        // The later send writes the queued row, and it reads back with the same description as a
        // row recorded directly.
        QVERIFY(SendQueuedUploads(fixture.desk()).ok);
        QCOMPARE(RecentUploads(fixture.desk(), 1).first().approval, described);
    }

    // A queue line written before approvals reads as relying on none; one
    // whose approval is no row number is no row of ours and is kept, unsent.
    void queueLinesWithAndWithoutAnApproval_data()
    {
        QTest::addColumn<QString>("approval"); // JSON text after "approval":, empty for none
        QTest::addColumn<bool>("read");
        QTest::addColumn<qint64>("id");
        // Only a JSON integer above zero is read as an approval Id. A missing key reads as 0.
        // Text, a fraction or 0 makes the whole line not a row, so nothing is read.
        QTest::newRow("before approvals") << QString() << true << qint64(0);
        QTest::newRow("a row number") << QStringLiteral("7") << true << qint64(7);
        QTest::newRow("a text") << QStringLiteral("\"7\"") << false << qint64(0);
        QTest::newRow("a fraction") << QStringLiteral("7.5") << false << qint64(0);
        QTest::newRow("zero") << QStringLiteral("0") << false << qint64(0);
    }
    void queueLinesWithAndWithoutAnApproval()
    {
        QFETCH(QString, approval);
        QFETCH(bool, read);
        QFETCH(qint64, id);
        // No database is opened; the slot only writes and reads the queue file in this application
        // directory.
        TestAppDir appDir;
        QString line = QStringLiteral(
            R"({"key":"k","time":"2026-12-12 09:30:01","userId":"002","userName":"Jane","target":"/m/SETTING.txt",)"
            R"("driveLabel":"L","fsId":"F","profile":"/p.txt","ok":true,"outcome":"configured","sha256":"ab")");
        if (!approval.isEmpty())
            line += QStringLiteral(",\"approval\":") + approval;
        line += QStringLiteral("}\n");
        QVERIFY(WriteBytes(UploadQueuePath(), line.toUtf8()));
        const QList<UploadRecord> queued = QueuedUploads();
        QCOMPARE(queued.size(), read ? 1 : 0);
        if (read)
            QCOMPARE(queued.first().approvalId, id);
    }

    // A range of the history: the rows at or after the date, whatever their
    // place (the clock may have been set back between two uploads), newest
    // or oldest first by the order they were written, and at most the limit.
    void readsTheRangeAsked_data()
    {
        QTest::addColumn<QDateTime>("since");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("oldestFirst");
        QTest::addColumn<QStringList>("targets");
        const QDateTime noon(QDate(2026, 12, 12), QTime(12, 0));
        // A default since means no lower bound: all five rows, newest written first.
        QTest::newRow("all") << QDateTime() << 0 << false << QStringList{"e", "d", "c", "b", "a"};
        // From noon, b at exactly 12:00 is included (at or after), a at 11:59:59 is not, and d,
        // timed a day earlier, is not either. The order follows writing, not time: e, c, b.
        QTest::newRow("since noon") << noon << 0 << false << QStringList{"e", "c", "b"};
        QTest::newRow("since noon, oldest first") << noon << 0 << true << QStringList{"b", "c", "e"};
        // A limit of 2 keeps the first two rows in the order asked.
        QTest::newRow("since noon, latest two") << noon << 2 << false << QStringList{"e", "c"};
        QTest::newRow("since the second")
            << QDateTime(QDate(2026, 12, 13), QTime(9, 0, 1)) << 0 << false << QStringList{"e"};
        QTest::newRow("since no upload")
            << QDateTime(QDate(2999, 1, 1), QTime(0, 0)) << 0 << false << QStringList();
    }
    void readsTheRangeAsked()
    {
        QFETCH(QDateTime, since);
        QFETCH(int, limit);
        QFETCH(bool, oldestFirst);
        QFETCH(QStringList, targets);
        QTemporaryDir dir;
        FixtureDatabase db(dir.filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(db.ok(), qPrintable(db.error()));
        // Written a, b, c, d, e; d while the clock said the day before.
        const QList<QPair<QString, QDateTime>> uploads = {
            {QStringLiteral("a"), QDateTime(QDate(2026, 12, 12), QTime(11, 59, 59))},
            {QStringLiteral("b"), QDateTime(QDate(2026, 12, 12), QTime(12, 0))},
            {QStringLiteral("c"), QDateTime(QDate(2026, 12, 13), QTime(9, 0))},
            {QStringLiteral("d"), QDateTime(QDate(2026, 12, 11), QTime(9, 0))},
            {QStringLiteral("e"), QDateTime(QDate(2026, 12, 13), QTime(9, 0, 1))},
        };
        // Each row's key and target are the same letter, and its time is replaced with the one
        // from the table above.
        for (const auto& [target, time] : uploads) {
            UploadRecord r = Upload(0, target, true, QStringLiteral("configured"));
            r.time = time;
            r.rowKey = target;
            QVERIFY(RecordUpload(db.connection(), r));
        }
        QStringList read;
        QString error;
        // The callback returns true to keep reading; its second argument is not used here.
        QVERIFY2(ReadUploads(
                     db.connection(), UploadRange{limit, since, oldestFirst},
                     [&read](const UploadRecord& r, const QString&) {
                         read << r.targetPath;
                         return true;
                     },
                     &error),
                 qPrintable(error));
        QCOMPARE(read, targets);
    }

    // The exported file, byte for byte, over rows whose every cell needs the
    // field rule: formula signs, quotes, commas, line breaks, text beyond
    // ASCII, NULL columns of rows an earlier version wrote, a time that is
    // not in the stored shape, and approvals found and not found.
    void exportWritesEveryCellByTheFieldRule()
    {
        QTemporaryDir dir;
        FixtureDatabase db(dir.filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(db.ok(), qPrintable(db.error()));
        // Approval 7 has a signer name starting with =. In the export that sign sits inside the
        // approval text after "#7", so the cell gets no apostrophe.
        QVERIFY(
            db.exec(QStringLiteral("insert into ProfileApprovals (Id, SignerId, SignerName, SignedAt, "
                                   "SignedUtc, Meaning, ProfilePath, Sha256) values (7, '003', '=Quinn', "
                                   "'2026-12-12 08:00:00', '2026-12-12T07:00:00Z', 'approved', '/p.txt', ?)"),
                    {QStringLiteral("cd").repeated(32)}));
        const QString insert = QStringLiteral(
            "insert into UploadHistory (UploadTime, UserId, UserName, TargetPath, DriveLabel, FsId, "
            "ProfilePath, Ok, Outcome, Sha256, ApprovalId) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Typed null QVariants bind as SQL NULL for text and integer columns.
        const QVariant null(QMetaType::fromType<QString>());
        const QVariant noApproval(QMetaType::fromType<qlonglong>());
        // Every text cell of this row starts with a formula sign, holds a comma or quote, or
        // breaks the line. It has an empty hash and no approval.
        QVERIFY(db.exec(insert,
                        {QStringLiteral("2026-12-12 09:30:01"), QStringLiteral("=1+1"),
                         QStringLiteral("+J\u00fcrgen \u674e"), QStringLiteral("-/media/x/SETTING.txt"),
                         QStringLiteral("@LABEL"), QStringLiteral("\tA"), QStringLiteral("cold, \"2-8\".txt"),
                         0, QStringLiteral("line\r\nbreak"), QString(""), noApproval}));
        // A time not in the stored form and NULL columns; the expected output shows them all as
        // empty cells.
        QVERIFY(db.exec(insert, {QStringLiteral("12/12/2026 9:30"), null, null, null, null, null, null, 0,
                                 QStringLiteral("\r=1"), null, noApproval}));
        // A plain row relying on approval 7, which is found.
        QVERIFY(db.exec(insert, {QStringLiteral("2026-12-12 09:30:03"), QStringLiteral("002"),
                                 QStringLiteral("Jane"), QStringLiteral("/media/a/SETTING.txt"),
                                 QStringLiteral("A"), QStringLiteral("1A2B"), QStringLiteral("/p.txt"), 1,
                                 QStringLiteral("configured"), QStringLiteral("ab").repeated(32), 7}));
        // A row relying on approval 99, which has no row, so it exports as just #99.
        QVERIFY(db.exec(insert, {QStringLiteral("2026-12-12 09:30:04"), QStringLiteral("002"),
                                 QStringLiteral("Jane"), QStringLiteral("/media/b/SETTING.txt"),
                                 QStringLiteral("B"), QString(""), QString(""), 1,
                                 QStringLiteral("configured"), QStringLiteral("ef").repeated(32), 99}));
        const QString path = dir.filePath(QStringLiteral("history.csv"));
        qint64 rows = 0;
        QString error;
        QVERIFY2(ExportUploadHistoryCsv(db.connection(), path, &error, &rows), qPrintable(error));
        // rows counts the exported data rows, not the header.
        QCOMPARE(rows, 4);
        // The header and then every row in Id order, each line ending in CRLF. Only cells with a
        // comma, a quote or a line break are quoted, and formula signs get an apostrophe.
        const QByteArray expected =
            "\xEF\xBB\xBF"
            "Time,Operator ID,Operator name,Target,Drive label,Filesystem "
            "ID,Profile,Result,SHA-256,Approval\r\n"
            "2026-12-12 09:30:01,'=1+1,'+J\xC3\xBCrgen \xE6\x9D\x8E,'-/media/x/SETTING.txt,'@LABEL,'\tA,"
            "\"cold, \"\"2-8\"\".txt\",\"line\r\nbreak\",,\r\n"
            ",,,,,,,\"'\r=1\",,\r\n"
            "2026-12-12 09:30:03,002,Jane,/media/a/SETTING.txt,A,1A2B,/p.txt,configured," +
            QByteArray("ab").repeated(32) +
            ",#7 approved by 003 =Quinn 2026-12-12 08:00:00\r\n"
            "2026-12-12 09:30:04,002,Jane,/media/b/SETTING.txt,B,,,configured," +
            QByteArray("ef").repeated(32) + ",#99\r\n";
        QCOMPARE(ReadAll(path), expected);
    }

    void exportsOldestFirstWithAHeader()
    {
        QTemporaryDir dir;
        FixtureDatabase db(dir.filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY(RecordUpload(db.connection(), Upload(1, QStringLiteral("/media/a/SETTING.txt"), true,
                                                     QStringLiteral("configured"))));
        QVERIFY(
            RecordUpload(db.connection(), Upload(2, QStringLiteral("/media/b/SETTING.txt"), false,
                                                 QStringLiteral("The drive was taken out, then, again."))));
        const QString path = dir.filePath(QStringLiteral("history.csv"));
        QString error;
        QVERIFY2(ExportUploadHistoryCsv(db.connection(), path, &error), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBFTime,Operator ID,"));
        const QList<QByteArray> lines = bytes.mid(3).split('\n');
        QCOMPARE(lines.size(), 4); // header, two rows, the final line end
        QVERIFY(lines[1].startsWith("2026-12-12 09:30:01,002,Jane O'Neil,/media/a/SETTING.txt,LOGGER,"));
        QVERIFY(lines[1].contains(",configured," + QByteArray("ab").repeated(32)));
        // The outcome with commas is quoted as one cell.
        QVERIFY(lines[2].contains(",\"The drive was taken out, then, again.\","));

        // A target that cannot be written is reported, and nothing is left behind.
        QVERIFY(!ExportUploadHistoryCsv(db.connection(), dir.filePath(QStringLiteral("no/such/folder.csv")),
                                        &error));
        // The failure comes with a reason in error.
        QVERIFY(!error.isEmpty());
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestUploadHistory)
#include "test_uploadhistory.moc"
