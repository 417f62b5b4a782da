#include "TestFiles.h"
#include "base/SingleInstance.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace paramconfig;

// One running copy per application directory, with real processes: a copy of
// the program in a folder of its own (a portable folder), started twice.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_program = m_folder->filePath(QStringLiteral("paramconfig"));
        QVERIFY(QFile::copy(QStringLiteral(PARAM_PROGRAM_FILE), m_program));
        // No database beside it: the copy stays in its connection message.
        QVERIFY(WriteBytes(m_folder->filePath(QStringLiteral("Config.ini")), "[Server]\r\nDBMod=2\r\n"));
    }
    void cleanup()
    {
        for (QProcess* process : {&m_first, &m_second}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
        m_folder.reset();
    }

    // The second start for the folder asks the running copy for its window
    // and ends at once, saying so.
    void secondStartRaisesTheRunningCopy()
    {
        SingleInstance running(m_folder->path());
        QVERIFY(running.claim());
        QSignalSpy raised(&running, &SingleInstance::activationRequested);

        m_second.start(m_program, {});
        QTRY_COMPARE_WITH_TIMEOUT(m_second.state(), QProcess::NotRunning, 30000);

        QCOMPARE(m_second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_second.exitCode(), 0);
        const QString said = QString::fromLocal8Bit(m_second.readAllStandardError());
        QVERIFY2(said.contains(QLatin1String("already running")) && said.contains(m_folder->path()),
                 qPrintable(said));
        QTRY_COMPARE(raised.count(), 1);
    }

    // Two copies of the program itself: the first keeps running, the second
    // ends; once the first is gone (even killed) the folder is free again.
    void twoProgramsOnOneFolder()
    {
        m_first.start(m_program, {});
        QVERIFY(m_first.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(SingleInstance::RunningProcess(m_folder->path()), m_first.processId(),
                                  30000);

        m_second.start(m_program, {});
        QTRY_COMPARE_WITH_TIMEOUT(m_second.state(), QProcess::NotRunning, 30000);
        QCOMPARE(m_second.exitCode(), 0);
        QVERIFY(QString::fromLocal8Bit(m_second.readAllStandardError())
                    .contains(QLatin1String("already running")));
        QCOMPARE(m_first.state(), QProcess::Running);

        // Another folder is another claim.
        QTemporaryDir other;
        SingleInstance elsewhere(other.path());
        QVERIFY(elsewhere.claim());

        m_first.kill();
        QVERIFY(m_first.waitForFinished());
        SingleInstance after(m_folder->path());
        QVERIFY(after.claim());
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_program;
    QProcess m_first;
    QProcess m_second;
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
