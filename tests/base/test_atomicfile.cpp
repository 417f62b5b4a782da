#include "TestFiles.h"
#include "base/AtomicFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

using namespace paramconfig;

Q_DECLARE_METATYPE(AtomicWriteStep)

// A write that fails at each step of the atomic write, as a failing device
// makes it fail, for every user: the old file stays as it was (or no file
// appears), no temporary file is left, the reason is the system's, and the
// next write succeeds.
class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void failingDeviceKeepsTheOldFile_data()
    {
        QTest::addColumn<AtomicWriteStep>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("existed"); // an older file lies there first
        QTest::newRow("open refused, read-only folder") << AtomicWriteStep::Open << EACCES << true;
        QTest::newRow("open refused, write-protected drive") << AtomicWriteStep::Open << EROFS << false;
        QTest::newRow("write, drive full") << AtomicWriteStep::Write << ENOSPC << true;
        QTest::newRow("write, drive pulled") << AtomicWriteStep::Write << EIO << false;
        QTest::newRow("sync, drive pulled") << AtomicWriteStep::Sync << EIO << true;
        QTest::newRow("rename refused") << AtomicWriteStep::Rename << EACCES << true;
        QTest::newRow("rename, drive pulled") << AtomicWriteStep::Rename << EIO << false;
    }
    void failingDeviceKeepsTheOldFile()
    {
        QFETCH(AtomicWriteStep, step);
        QFETCH(int, error);
        QFETCH(bool, existed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("SETTING.txt"));
        const QByteArray old("settings of the last trip\r\n");
        if (existed)
            QVERIFY(WriteBytes(path, old));
        const QStringList before = DirEntries(dir.path());

        FailNextAtomicWrite(step, error);
        QString why;
        QVERIFY(!WriteFileAtomically(path, "new settings\r\n", &why));

        QCOMPARE(why, QString::fromLocal8Bit(std::strerror(error)));
        QCOMPARE(DirEntries(dir.path()), before);
        QCOMPARE(QFile::exists(path), existed);
        if (existed)
            QCOMPARE(ReadAll(path), old);
        // The fault was the one write's: the next one goes through.
        QVERIFY2(WriteFileAtomically(path, "new settings\r\n", &why), qPrintable(why));
        QCOMPARE(ReadAll(path), QByteArray("new settings\r\n"));
        QCOMPARE(DirEntries(dir.path()), QStringList{QStringLiteral("SETTING.txt")});
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "test_atomicfile.moc"
