#include "upload/UploadHistory.h"

#include "FixtureDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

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
    r.sha256 = ok ? QStringLiteral("ab").repeated(32) : QString();
    return r;
}

} // namespace

class TestUploadHistory : public QObject
{
    Q_OBJECT

private slots:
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

    void hostileTextsAreStoredAsTheyAre()
    {
        QTemporaryDir dir;
        FixtureDatabase db(dir.filePath(QStringLiteral("ParamConfig.db")));
        UploadRecord r = Upload(3, QStringLiteral("/media/x'); drop table Operators; --/SETTING.txt"), true,
                                QStringLiteral("configured"));
        r.driveLabel = QStringLiteral("\"LOG\",GER");
        QVERIFY(RecordUpload(db.connection(), r));
        QCOMPARE(RecentUploads(db.connection(), 0), (QList<UploadRecord>{r}));
        QVERIFY(!db.rows(QStringLiteral("select * from Operators")).isEmpty());
    }

    void csvFields_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << QStringLiteral("LOGGER") << QStringLiteral("LOGGER");
        QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
        QTest::newRow("quote") << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \"\"hi\"\"\"");
        QTest::newRow("line break") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"");
        QTest::newRow("formula") << QStringLiteral("=HYPERLINK(\"x\")")
                                 << QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\"");
        QTest::newRow("minus") << QStringLiteral("-1") << QStringLiteral("'-1");
        QTest::newRow("plus") << QStringLiteral("+1") << QStringLiteral("'+1");
        QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
        // A spreadsheet drops a leading tab or carriage return and then reads a formula.
        QTest::newRow("leading tab") << QStringLiteral("\t=1+1") << QStringLiteral("'\t=1+1");
        QTest::newRow("leading carriage return") << QStringLiteral("\r=1+1") << QStringLiteral("\"'\r=1+1\"");
        QTest::newRow("tab inside") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
        QTest::newRow("empty") << QString() << QString();
    }
    void csvFields()
    {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(CsvField(value), field);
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
        QVERIFY(lines[2].contains(",\"The drive was taken out, then, again.\","));

        // A target that cannot be written is reported, and nothing is left behind.
        QVERIFY(!ExportUploadHistoryCsv(db.connection(), dir.filePath(QStringLiteral("no/such/folder.csv")),
                                        &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUploadHistory)
#include "test_uploadhistory.moc"
