// The upload history at scale, as whole processes: paramconfig-cli's
// `history --csv` over 1,000,000 uploads in the program's SQLite file, paired
// run by run with sqlite3 -csv of the same table (where sqlite3 is
// installed), and `history --since` a date no upload has reached, paired with
// sqlite3 running the same query. Goals: the export within twice sqlite3's
// time and within 64 MiB at any size; the empty range under 50 ms at any size
// (it is looked up in the index of times). Medians of paired runs, the order
// in each pair alternating. BENCH_HISTORY_ROWS sets another number of uploads.
#include "ChainedLog.h"
#include "CliProcess.h"
#include "FixtureDatabase.h"
#include "MeasuredRun.h"

#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include <functional>
#include <memory>

using namespace paramconfig;

namespace {

constexpr int kPairs = 5;
const QString kOperator = QStringLiteral("002");
const QByteArray kPassword = "2468";

qint64 Rows()
{
    bool given = false;
    const qint64 rows = qgetenv("BENCH_HISTORY_ROWS").toLongLong(&given);
    return given && rows > 0 ? rows : 1000000;
}

// Lines in a file, read a part at a time (no field of the bench's rows holds a line break).
qint64 CountLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    qint64 lines = 0;
    while (!file.atEnd())
        lines += file.read(1 << 20).count('\n');
    return lines;
}

struct Figures
{
    QList<double> seconds;
    QList<double> peakMiB;
};

} // namespace

class BenchHistory : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CliAppDir> m_dir;
    std::unique_ptr<CliAppDir> m_empty; // the same program and operator, no upload at all
    QString m_sqlite3;
    qint64 m_rows = 0;

    // An application directory with the database, the operator and `rows` uploads.
    static std::unique_ptr<CliAppDir> LayOut(qint64 rows)
    {
        auto dir = std::make_unique<CliAppDir>();
        if (!dir->ok() || dir->writeFile(QStringLiteral("password"), kPassword + '\n').isEmpty())
            return nullptr;
        FixtureDatabase db(dir->filePath(QStringLiteral("ParamConfig.db")));
        QString error;
        if (!db.ok() ||
            !db.addOperator(kOperator, QStringLiteral("Jane Operator"), QString::fromLatin1(kPassword), 2) ||
            !FillChainedUploads(db.connection(), rows, &error)) {
            qWarning().noquote() << db.error() << error;
            return nullptr;
        }
        return dir;
    }

    // Runs the program and, where sqlite3 is there, sqlite3 in pairs, each
    // pair in the other order than the one before; prints the medians.
    void pairUp(const CliAppDir& dir, qint64 rows, const QString& what, const QStringList& arguments,
                const QString& sqliteQuery, const QString& output,
                const std::function<void(const MeasuredRun&)>& checkRun)
    {
        Figures program;
        Figures reference;
        QList<double> ratios;
        const QStringList withOperator = arguments + QStringList{QStringLiteral("--operator"), kOperator,
                                                                 QStringLiteral("--password-stdin")};
        const QString passwordFile = dir.filePath(QStringLiteral("password"));
        const QString referenceOutput = dir.filePath(QStringLiteral("sqlite3.out"));
        for (int pair = 0; pair < kPairs; ++pair) {
            MeasuredRun ours;
            MeasuredRun theirs;
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == (pair % 2 == 0)) {
                    ours = RunMeasured(dir.program(), withOperator, dir.path(), passwordFile, output);
                    QVERIFY(ours.started);
                    QCOMPARE(ours.status, 0);
                    checkRun(ours);
                    if (QTest::currentTestFailed())
                        return;
                } else if (!m_sqlite3.isEmpty()) {
                    theirs = RunMeasured(m_sqlite3,
                                         {QStringLiteral("-csv"), QStringLiteral("-readonly"),
                                          dir.filePath(QStringLiteral("ParamConfig.db")), sqliteQuery},
                                         dir.path(), QString(), referenceOutput);
                    QVERIFY(theirs.started);
                    QCOMPARE(theirs.status, 0);
                }
            }
            program.seconds << ours.seconds;
            program.peakMiB << ours.peakMiB;
            if (!m_sqlite3.isEmpty()) {
                reference.seconds << theirs.seconds;
                reference.peakMiB << theirs.peakMiB;
                ratios << ours.seconds / theirs.seconds;
            }
        }
        qInfo().noquote() << QStringLiteral(
                                 "%1, %2 uploads: paramconfig-cli %3 s, %4 MiB peak (medians of %5)")
                                 .arg(what)
                                 .arg(rows)
                                 .arg(Median(program.seconds), 0, 'f', 3)
                                 .arg(Median(program.peakMiB), 0, 'f', 1)
                                 .arg(kPairs);
        if (m_sqlite3.isEmpty()) {
            qInfo().noquote() << QStringLiteral("  sqlite3 is not installed: no paired figure");
            return;
        }
        qInfo().noquote() << QStringLiteral(
                                 "  sqlite3 -csv %1 s, %2 MiB peak; ratio %3 (median of the pairs)")
                                 .arg(Median(reference.seconds), 0, 'f', 3)
                                 .arg(Median(reference.peakMiB), 0, 'f', 1)
                                 .arg(Median(ratios), 0, 'f', 2);
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PARAM_APP_DIR"))
            qputenv("PARAM_APP_DIR", PARAM_APP_DIR);
        m_rows = Rows();
        m_sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        m_empty = LayOut(0);
        QVERIFY(m_empty);
        m_dir = LayOut(m_rows);
        QVERIFY(m_dir);
    }
    void cleanupTestCase()
    {
        m_dir.reset();
        m_empty.reset();
    }

    void exportCsv()
    {
        const QString csv = m_dir->filePath(QStringLiteral("history.csv"));
        pairUp(
            *m_dir, m_rows, QStringLiteral("history --csv"),
            {QStringLiteral("history"), QStringLiteral("--csv"), csv},
            QStringLiteral("select UploadTime, UserId, UserName, TargetPath, DriveLabel, FsId, ProfilePath, "
                           "Outcome, Sha256, ApprovalId from UploadHistory order by Id"),
            QString(), [&](const MeasuredRun&) { QCOMPARE(CountLines(csv), m_rows + 1); });
    }

    // The same command on a history without a single upload: what a run
    // costs whatever the history holds (the start, the sign-in and its
    // password hash, the log row), for the figure below.
    void sinceOnAnEmptyHistory() { since(*m_empty, 0); }
    void sinceNoUpload() { since(*m_dir, m_rows); }

private:
    void since(const CliAppDir& dir, qint64 rows)
    {
        const QString listed = dir.filePath(QStringLiteral("since.out"));
        pairUp(dir, rows, QStringLiteral("history --since 2999-01-01 (no row)"),
               {QStringLiteral("history"), QStringLiteral("--since"), QStringLiteral("2999-01-01")},
               QStringLiteral("select * from UploadHistory where UploadTime >= '2999-01-01 00:00:00' "
                              "order by Id desc"),
               listed, [&](const MeasuredRun&) { QCOMPARE(QFileInfo(listed).size(), 0); });
    }
};

QTEST_GUILESS_MAIN(BenchHistory)
#include "bench_history.moc"
