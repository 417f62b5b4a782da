// paramconfig-cli as whole processes: `check` of 1,000 profiles in one call,
// and `workbook` beside LibreOffice converting the same template headless
// (measured only where LibreOffice is installed), in one paired run.
#include "CliProcess.h"
#include "WorkedExample.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

class BenchCli : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CliAppDir> m_dir;

private slots:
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
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("profiles")));
        QStringList arguments = {QStringLiteral("check")};
        for (int n = 0; n < 1000; ++n) {
            QByteArray bytes = WorkedExampleBytes();
            bytes.replace(
                "Recording days:090days",
                QStringLiteral("Recording days:%1days").arg(1 + n % 400, 3, 10, QLatin1Char('0')).toLatin1());
            arguments << m_dir->writeFile(QStringLiteral("profiles/setting%1.txt").arg(n), bytes);
        }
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
        QBENCHMARK
        {
            QFile::remove(target);
            QCOMPARE(m_dir->run({QStringLiteral("workbook"), profile, QStringLiteral("-o"), target}).status,
                     0);
        }
    }

    void libreOfficeConvertsTheTemplate()
    {
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (office.isEmpty())
            QSKIP("LibreOffice is not installed: no paired figure");
        QTemporaryDir out;
        const QString source = m_dir->filePath(QStringLiteral("Thermal indicator settings, USER.xlsx"));
        QBENCHMARK
        {
            QProcess convert;
            convert.start(office, {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                   QStringLiteral("xlsx"), QStringLiteral("--outdir"), out.path(), source});
            QVERIFY(convert.waitForFinished(120000));
            QCOMPARE(convert.exitCode(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(BenchCli)
#include "bench_cli.moc"
