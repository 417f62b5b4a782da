// Heads witnessed by a desk: a trail rewritten from a row on, every chain
// value after it computed again, passes the chain check but not the desk's
// signed heads; the key is the desk's own and stays so; a journal line
// altered is found; heads of another database, or of another key where only
// the desk's own count, are not held against this one.
#include "FixtureDatabase.h"
#include "accounts/Operator.h"
#include "accounts/OperatorStore.h"
#include "store/TrailChain.h"
#include "store/TrailWitnessHook.h"
#include "trail/Witness.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace paramconfig;

class TestWitness : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FixtureDatabase> m_db;

    QSqlDatabase db() { return m_db->connection(); }

    void appendLog(int count)
    {
        for (int i = 0; i < count; ++i) {
            LogEntry entry;
            entry.UserId = QStringLiteral("001");
            entry.UserName = QStringLiteral("Administrator");
            entry.OperTitle = QStringLiteral("Login system");
            entry.OperMem = QStringLiteral("remark %1").arg(i);
            QString error;
            QVERIFY2(OperatorStore(db()).appendLog(entry, &error), qPrintable(error));
        }
    }

    // What one who holds the database file can do: alter a row, then compute
    // the chain value of it and of every row after it again.
    void rewriteFrom(qint64 seq)
    {
        QVERIFY(
            m_db->exec(QStringLiteral("update LogOper set OperMem = 'rewritten' where ChainSeq = ?"), {seq}));
        QString previous =
            m_db->rows(QStringLiteral("select Chain from LogOper where ChainSeq = ?"), {seq - 1})
                .value(0)
                .value(0)
                .toString();
        const QStringList& fields = TrailFields(TrailTables::Operations);
        QSqlQuery rows(db());
        QVERIFY(rows.exec(QStringLiteral("select %1 from LogOper where ChainSeq >= %2 order by ChainSeq")
                              .arg(fields.join(QStringLiteral(", ")))
                              .arg(seq)));
        QList<QPair<qint64, QString>> chains;
        while (rows.next()) {
            TrailValues values;
            for (const QString& field : fields)
                values.append({field, rows.record().value(field)});
            previous = NextTrailChain(previous, EncodeTrailRow(TrailTables::Operations, values));
            chains.append({rows.record().value(QStringLiteral("ChainSeq")).toLongLong(), previous});
        }
        rows.finish();
        for (const auto& [place, chain] : chains)
            QVERIFY(m_db->exec(QStringLiteral("update LogOper set Chain = ? where ChainSeq = ?"),
                               {chain, place}));
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        qputenv("PARAM_WITNESS_DIR", m_dir->filePath(QStringLiteral("witness")).toUtf8());
        m_db = std::make_unique<FixtureDatabase>(m_dir->filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
    }
    void cleanup()
    {
        SetTrailWitness({});
        CurrentOperator() = SignedInOperator();
        m_db.reset();
        m_dir.reset();
        qunsetenv("PARAM_WITNESS_DIR");
    }

    void rewriteIsFoundOnlyWithTheWitnessedHeads()
    {
        appendLog(5);
        QList<WitnessedHead> heads;
        const Result witnessed = WitnessTrail(db(), &heads);
        QVERIFY2(witnessed.ok, qPrintable(witnessed.message + u' ' + witnessed.reason));
        // No upload yet: only the log's head.
        QCOMPARE(heads.size(), 1);
        QCOMPARE(heads.first().table, TrailTables::Operations);
        QCOMPARE(heads.first().seq, 5);
        appendLog(2); // written after the witness: still held to it
        WitnessJournal journal;
        QString error;
        QVERIFY2(ReadWitnessJournal(WitnessJournalPath(), &journal, &error), qPrintable(error));
        QVERIFY(journal.problems.isEmpty());
        QByteArray key;
        QVERIFY2(DeskPublicKey(&key, &error), qPrintable(error));
        const QStringList held = WitnessedHeadsFor(db(), journal, key);
        QCOMPARE(held.size(), 1);
        QVERIFY(VerifyTrail(db(), held).ok);

        rewriteFrom(3);
        QVERIFY2(VerifyTrail(db()).ok, "the rewrite was meant to pass the chain check by itself");
        const TrailVerification caught = VerifyTrail(db(), held);
        QVERIFY(!caught.ok);
        QVERIFY2(caught.reason.contains(QStringLiteral("Row 5 holds another chain value")),
                 qPrintable(caught.reason));

        // The rows after the head removed as well: the place is gone.
        QVERIFY(m_db->exec(QStringLiteral("delete from LogOper where ChainSeq >= 5")));
        QVERIFY(VerifyTrail(db()).ok);
        QVERIFY(!VerifyTrail(db(), held).ok);
    }

    void keyIsTheDesksOwn()
    {
        QByteArray first;
        QByteArray again;
        QString error;
        QVERIFY2(DeskPublicKey(&first, &error), qPrintable(error));
        QVERIFY2(DeskPublicKey(&again, &error), qPrintable(error));
        QCOMPARE(first, again);
        QCOMPARE(first.size(), 32);
        const QFile::Permissions permissions =
            QFile::permissions(m_dir->filePath(QStringLiteral("witness/desk.key")));
        QCOMPARE(permissions & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFile::Permissions());
        QCOMPARE(KeyFingerprint(first).size(), 39); // eight groups of four hex digits
    }

    // A journal is held to the database it was read from, signed by the key
    // it says; an altered line is a finding, not a head.
    void journalLinesAreCheckedAndSorted()
    {
        appendLog(2);
        QVERIFY(WitnessTrail(db()).ok);
        appendLog(1);
        QVERIFY(WitnessTrail(db()).ok);
        QFile file(WitnessJournalPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        QCOMPARE(lines.size(), 3); // two heads and the end
        WitnessJournal journal;
        QString error;
        QVERIFY2(ReadWitnessJournal(WitnessJournalPath(), &journal, &error), qPrintable(error));
        QCOMPARE(WitnessedHeadsFor(db(), journal).size(), 1);
        QVERIFY2(WitnessedHeadsFor(db(), journal).first().startsWith(QStringLiteral("LogOper 3 ")),
                 qPrintable(WitnessedHeadsFor(db(), journal).first()));
        // Another key than the one asked for, and another database: not held here.
        QVERIFY(WitnessedHeadsFor(db(), journal, QByteArray(32, 'x')).isEmpty());
        FixtureDatabase other(m_dir->filePath(QStringLiteral("Other.db")));
        QVERIFY(WitnessedHeadsFor(other.connection(), journal).isEmpty());

        // The later head moved back to an earlier place, and a line of no use.
        lines[1].replace("\"seq\":3", "\"seq\":2");
        lines.insert(1, "not a head");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.join('\n'));
        file.close();
        QVERIFY2(ReadWitnessJournal(WitnessJournalPath(), &journal, &error), qPrintable(error));
        QCOMPARE(journal.heads.size(), 1);
        QCOMPARE(journal.problems.size(), 2);
        QVERIFY2(journal.problems.at(0).contains(QStringLiteral("Line 2 ")) &&
                     journal.problems.at(1).contains(QStringLiteral("was altered")),
                 qPrintable(journal.problems.join(u'\n')));
    }

    // With the desk's witness installed, every write is signed once it is
    // over, into the journal and the database; a rolled-back write is not;
    // a rewrite is found by the heads on record and, with those deleted, by
    // the desk's own journal; the desk then signs no head of the rewritten
    // trail; an altered head on record is a finding.
    void everyWriteIsWitnessedAndHeldOnRecord()
    {
        InstallDeskWitness();
        appendLog(3);
        auto journalLines = [] {
            QFile file(WitnessJournalPath());
            return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : -1;
        };
        QCOMPARE(journalLines(), 3);
        {
            const TrailWriteScope scope(db());
            QString error;
            QVERIFY2(BeginTrailWrite(db(), &error), qPrintable(error));
            QVERIFY2(AppendTrailRow(db(), TrailTables::Operations,
                                    {{QStringLiteral("UserId"), QStringLiteral("001")},
                                     {QStringLiteral("OperMem"), QStringLiteral("undone")}},
                                    &error),
                     qPrintable(error));
            QSqlDatabase connection = db();
            QVERIFY(connection.rollback());
        }
        QCOMPARE(journalLines(), 3);
        QCOMPARE(m_db->rows(QStringLiteral("select TableName, ChainSeq from WitnessHeads")),
                 (QList<QVariantList>{{QStringLiteral("LogOper"), 3}}));

        WitnessJournal recorded;
        QString error;
        QVERIFY2(ReadRecordedHeads(db(), &recorded, &error), qPrintable(error));
        QVERIFY(recorded.problems.isEmpty());
        const QStringList onRecord = KnownHeadsOf(recorded.heads);
        QCOMPARE(onRecord.size(), 1);
        QVERIFY2(onRecord.first().contains(QStringLiteral("(not registered): LogOper 3 ")),
                 qPrintable(onRecord.first()));
        QVERIFY(VerifyTrail(db(), onRecord).ok);

        rewriteFrom(2);
        TrailVerification caught = VerifyTrail(db(), onRecord);
        QVERIFY(!caught.ok);
        QVERIFY2(caught.reason.contains(QStringLiteral("Row 3 holds another chain value")) &&
                     caught.reason.contains(QStringLiteral("signed")),
                 qPrintable(caught.reason));
        // The heads on record deleted as well: the desk's journal still holds.
        QVERIFY(m_db->exec(QStringLiteral("delete from WitnessHeads")));
        QStringList problems;
        const QStringList own = OwnWitnessedHeads(db(), &problems);
        QVERIFY(problems.isEmpty());
        QVERIFY(!VerifyTrail(db(), own).ok);
        // The desk does not vouch for the rewritten trail by its next write.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("no longer holds the head LogOper 3 ")));
        appendLog(1);
        QCOMPARE(journalLines(), 3);
        QVERIFY(m_db->rows(QStringLiteral("select 1 from WitnessHeads")).isEmpty());

        // A head on record altered: a finding, not a head.
        FixtureDatabase fresh(m_dir->filePath(QStringLiteral("Fresh.db")));
        InstallDeskWitness();
        {
            LogEntry entry;
            entry.UserId = QStringLiteral("001");
            entry.OperTitle = QStringLiteral("Login system");
            QVERIFY2(OperatorStore(fresh.connection()).appendLog(entry, &error), qPrintable(error));
        }
        QVERIFY(fresh.exec(QStringLiteral("update WitnessHeads set ChainSeq = 2")));
        QVERIFY2(ReadRecordedHeads(fresh.connection(), &recorded, &error), qPrintable(error));
        QVERIFY(recorded.heads.isEmpty());
        QCOMPARE(recorded.problems.size(), 1);
        QVERIFY2(recorded.problems.first().contains(QStringLiteral("does not hold its signature")),
                 qPrintable(recorded.problems.first()));
    }

    // The start reads the signed copy of the latest heads, not the whole
    // journal: the journal's heads and the copy's agree, and a copy whose
    // head was changed is a finding.
    void startReadsTheSignedLatestHeads()
    {
        appendLog(2);
        QVERIFY(WitnessTrail(db()).ok);
        appendLog(1);
        QVERIFY(WitnessTrail(db()).ok);
        QStringList problems;
        const QStringList own = OwnWitnessedHeads(db(), &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        WitnessJournal journal;
        QString error;
        QVERIFY2(ReadWitnessJournal(WitnessJournalPath(), &journal, &error), qPrintable(error));
        QCOMPARE(own, WitnessedHeadsFor(db(), journal));

        QFile latest(m_dir->filePath(QStringLiteral("witness/latest.json")));
        QVERIFY(latest.open(QIODevice::ReadOnly));
        QByteArray text = latest.readAll();
        latest.close();
        QVERIFY(text.contains("\"seq\":3"));
        text.replace("\"seq\":3", "\"seq\":2");
        QVERIFY(latest.open(QIODevice::WriteOnly | QIODevice::Truncate));
        latest.write(text);
        latest.close();
        QVERIFY(OwnWitnessedHeads(db(), &problems).isEmpty());
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains(QStringLiteral("does not hold its signature")),
                 qPrintable(problems.first()));
    }

    // Only an administrator registers the desk, once, logged with the key's
    // fingerprint; its heads are then no longer marked as a stranger's.
    void onlyAnAdministratorRegistersADesk()
    {
        CurrentOperator().UserId = QStringLiteral("002");
        CurrentOperator().RoleType = 2;
        QVERIFY(!RegisterThisDesk(db()).ok);
        QVERIFY(m_db->rows(QStringLiteral("select 1 from WitnessDesks")).isEmpty());

        CurrentOperator().UserId = QStringLiteral("001");
        CurrentOperator().UserName = QStringLiteral("Administrator");
        CurrentOperator().RoleType = 1;
        WitnessDesk desk;
        bool added = false;
        const Result registered = RegisterThisDesk(db(), &desk, &added);
        QVERIFY2(registered.ok, qPrintable(registered.message + u' ' + registered.reason));
        QVERIFY(added);
        QVERIFY(RegisterThisDesk(db(), nullptr, &added).ok);
        QVERIFY(!added);
        QList<WitnessDesk> desks;
        QString error;
        QVERIFY2(ReadWitnessDesks(db(), &desks, &error), qPrintable(error));
        QCOMPARE(desks.size(), 1);
        QCOMPARE(desks.first().fingerprint, desk.fingerprint);
        QCOMPARE(desks.first().registeredBy, QStringLiteral("001"));
        const QList<QVariantList> logged =
            m_db->rows(QStringLiteral("select UserId, OperTitle, OperMem from LogOper"));
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.first().value(1).toString(), QStringLiteral("Desk registered"));
        QVERIFY2(logged.first().value(2).toString().contains(desk.fingerprint),
                 qPrintable(logged.first().value(2).toString()));

        QList<WitnessedHead> heads;
        QVERIFY(WitnessTrail(db(), &heads).ok);
        QCOMPARE(heads.size(), 1);
        QVERIFY(!KnownHeadsOf(heads, desks).first().contains(QStringLiteral("not registered")));
        QVERIFY(VerifyTrail(db(), KnownHeadsOf(heads, desks)).ok);
    }
};

QTEST_GUILESS_MAIN(TestWitness)
#include "test_witness.moc"
