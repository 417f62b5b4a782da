// paramconfig-cli as whole processes: `check` of 1,000 profiles in one call,
// and `workbook`, alone and paired run by run with LibreOffice converting the
// same template headless (where LibreOffice is installed).
#include "CliProcess.h"
#include "MeasuredRun.h"
#include "WorkedExample.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace paramconfig;

class BenchCli : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CliAppDir> m_dir;

private slots:
    // The environment variable is set only when empty, so a caller's PARAM_APP_DIR wins over the
    // build's.
    void initTestCase()
    {
        // The program and the template of this build, unless the environment names others.
        if (qEnvironmentVariableIsEmpty("PARAM_APP_DIR"))
            qputenv("PARAM_APP_DIR", PARAM_APP_DIR);
        m_dir = std::make_unique<CliAppDir>(true);
        QVERIFY(m_dir->ok());
    }

    void check1000Profiles()
    {
        // The profiles are written once, outside QBENCHMARK, so repeated iterations time only the
        // single check call.
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("profiles")));
        QStringList arguments = {QStringLiteral("check")};
        for (int n = 0; n < 1000; ++n) {
            QByteArray bytes = WorkedExampleBytes();
            // Each copy gets recording days 1 + n % 400, padded to three digits: n=0 gives 001,
            // n=399 gives 400, and n=400 wraps to 001. replace changes nothing if the worked
            // example lacks that exact text.
            bytes.replace(
                "Recording days:090days",
                QStringLiteral("Recording days:%1days").arg(1 + n % 400, 3, 10, QLatin1Char('0')).toLatin1());
            arguments << m_dir->writeFile(QStringLiteral("profiles/setting%1.txt").arg(n), bytes);
        }
        // One process checks all 1,000 files, and exactly one ": ok" line per file must appear.
        QBENCHMARK
        {
            const CliRun run = m_dir->run(arguments);
            QCOMPARE(run.status, 0);
            QCOMPARE(run.out.count(": ok\n"), 1000);
        }
    }

    void workbookProcess()
    {
        const QString profile = m_dir->writeFile(QStringLiteral("example.txt"), WorkedExampleBytes());
        const QString target = m_dir->filePath(QStringLiteral("book.xlsx"));
        // The target is removed in every iteration, so each run must write the workbook anew
        // rather than find an old one.
        QBENCHMARK
        {
            QFile::remove(target);
            QCOMPARE(m_dir->run({QStringLiteral("workbook"), profile, QStringLiteral("-o"), target}).status,
                     0);
        }
    }

    // Each workbook run paired with LibreOffice converting the same template
    // (its own profile folder, warmed by one conversion first), the order in
    // each pair alternating; the ratio is the median of the pairs'.
    void workbookBesideLibreOffice()
    {
        // The executable is found on PATH; without it the test is skipped rather than failed.
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (office.isEmpty())
            QSKIP("LibreOffice is not installed: no paired figure");
        // An odd count lets Median take the middle pair's value instead of averaging two.
        constexpr int kPairs = 7;
        QTemporaryDir profile;
        QTemporaryDir out;
        QVERIFY(profile.isValid() && out.isValid());
        const QString source = m_dir->filePath(QStringLiteral("Thermal indicator settings, USER.xlsx"));
        // The UserInstallation URL keeps LibreOffice's profile in the temporary folder, apart from
        // the user's own.
        const QStringList convert = {QStringLiteral("-env:UserInstallation=") +
                                         QUrl::fromLocalFile(profile.path()).toString(),
                                     QStringLiteral("--headless"),
                                     QStringLiteral("--convert-to"),
                                     QStringLiteral("xlsx"),
                                     QStringLiteral("--outdir"),
                                     out.path(),
                                     source};
        const QString example = m_dir->writeFile(QStringLiteral("example.txt"), WorkedExampleBytes());
        const QString target = m_dir->filePath(QStringLiteral("book.xlsx"));
        const QStringList workbook = {QStringLiteral("workbook"), example, QStringLiteral("-o"), target};
        // Each run's time, or -1 when it failed or wrote no file.
        const QString converted = QDir(out.path()).filePath(QFileInfo(source).fileName());
        const auto runOffice = [&] {
            // Removing it first means a file left by an earlier run cannot count as success.
            QFile::remove(converted);
            const MeasuredRun run = RunMeasured(office, convert, out.path());
            return run.status == 0 && QFileInfo(converted).size() > 0 ? run.seconds : -1.0;
        };
        const auto runWorkbook = [&] {
            QFile::remove(target);
            const MeasuredRun run = RunMeasured(m_dir->program(), workbook, m_dir->path());
            return run.status == 0 && QFileInfo(target).size() > 0 ? run.seconds : -1.0;
        };
        // The first start lays out LibreOffice's profile: not part of a conversion.
        QVERIFY(runOffice() > 0);
        // The workbook program also gets one discarded run, so both sides start the pairs warmed.
        QVERIFY(runWorkbook() > 0);
        QList<double> ours;
        QList<double> theirs;
        QList<double> ratios;
        for (int pair = 0; pair < kPairs; ++pair) {
            // Pairs 0, 2, 4 and 6 run the workbook first; pairs 1, 3 and 5 run LibreOffice first.
            const bool workbookFirst = pair % 2 == 0;
            const double first = workbookFirst ? runWorkbook() : runOffice();
            const double second = workbookFirst ? runOffice() : runWorkbook();
            const double workbookSeconds = workbookFirst ? first : second;
            const double officeSeconds = workbookFirst ? second : first;
            // A failed run returns -1, which stops the test here before it skews a median.
            QVERIFY(workbookSeconds > 0 && officeSeconds > 0);
            ours << workbookSeconds;
            theirs << officeSeconds;
            // The ratio is taken per pair and its median reported, which need not equal the ratio
            // of the two medians.
            ratios << workbookSeconds / officeSeconds;
        }
        qInfo().noquote() << QStringLiteral(
                                 "workbook %1 ms, LibreOffice %2 ms (medians of %3 pairs); ratio %4 "
                                 "(median of the pairs), %5x")
                                 .arg(Median(ours) * 1000, 0, 'f', 1)
                                 .arg(Median(theirs) * 1000, 0, 'f', 1)
                                 .arg(kPairs)
                                 .arg(Median(ratios), 0, 'f', 4)
                                 .arg(1 / Median(ratios), 0, 'f', 0);
    }
};

QTEST_GUILESS_MAIN(BenchCli)
#include "bench_cli.moc"
