/*
 * Tests how the program finds removable drives and judges a folder as a logger drive. Mount table
 * lines are parsed into entries, including escaped blanks and malformed lines. A system source is
 * run over a made-up tree of block device links, label and id links and a mount table, and must
 * pick only the removable partitions. A watch over a scripted source must report only drives that
 * appear while it is started. The folder check must refuse bad paths, accept the root of /proc,
 * and accept a tmpfs mounted for real when the machine allows it.
 */
#include "ScriptedDrives.h"
#include "upload/RemovableDrives.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace paramconfig;

// This lets MountEntry travel in a QTest data column and come back through QFETCH.
Q_DECLARE_METATYPE(MountEntry)

namespace {

DriveInfo Drive(const QString& mountPoint, const QString& device)
{
    return ScriptedDrives::Drive(mountPoint, device);
}

// Parent folders are made first. The result is true only when the file opened and every byte was
// written.
bool WriteText(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Makes the folder that will hold the symbolic link before QFile::link creates it.
bool Link(const QString& target, const QString& link)
{
    QDir().mkpath(QFileInfo(link).path());
    return QFile::link(target, link);
}

// Mounts a small tmpfs at dir; false where this machine does not allow it.
bool MountTmpfs(const QString& dir)
{
    // The result is true only when mount exits with status 0. The 1 MB size keeps the filesystem
    // small.
    return QProcess::execute(QStringLiteral("mount"),
                             {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                              QStringLiteral("size=1m"), QStringLiteral("tmpfs"), dir}) == 0;
}

// The exit status is ignored; the test checks the folder afterwards instead.
void Unmount(const QString& dir)
{
    QProcess::execute(QStringLiteral("umount"), {dir});
}

} // namespace

class TestRemovableDrives : public QObject
{
    Q_OBJECT

private slots:
    void mountInfoLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("read");
        QTest::addColumn<MountEntry>("expected");
        // The optional field shared:52 comes before the "-" separator. The entry is still read,
        // with the filesystem type and source taken from the fields after the separator.
        QTest::newRow("usb stick with optional fields")
            << QByteArray("97 28 8:17 / /media/op/LOGGER rw,nosuid shared:52 - vfat /dev/sdb1 rw,uid=1000")
            << true
            << MountEntry{8,
                          17,
                          QStringLiteral("/"),
                          QStringLiteral("/media/op/LOGGER"),
                          QStringLiteral("vfat"),
                          QStringLiteral("/dev/sdb1")};
        // The mount table writes a blank as \040. The parsed mount point must contain a real
        // space.
        QTest::newRow("blank in the mount point")
            << QByteArray("98 28 8:33 / /media/op/MY\\040LOGGER rw - exfat /dev/sdc1 rw") << true
            << MountEntry{8,
                          33,
                          QStringLiteral("/"),
                          QStringLiteral("/media/op/MY LOGGER"),
                          QStringLiteral("exfat"),
                          QStringLiteral("/dev/sdc1")};
        // A root field other than "/" marks a mount of a folder inside a filesystem. It is still
        // parsed; the system source test shows such a mount is not listed as a drive.
        QTest::newRow("bind mount of a folder") << QByteArray("99 28 8:17 /sub /mnt/x rw - vfat /dev/sdb1 rw")
                                                << true << MountEntry{8,
                                                                      17,
                                                                      QStringLiteral("/sub"),
                                                                      QStringLiteral("/mnt/x"),
                                                                      QStringLiteral("vfat"),
                                                                      QStringLiteral("/dev/sdb1")};
        // Without the "-" separator the line yields no entry.
        QTest::newRow("no separator")
            << QByteArray("97 28 8:17 / /media/x rw vfat /dev/sdb1") << false << MountEntry{};
        // Device numbers that are not "major:minor" integers reject the line.
        QTest::newRow("device numbers unreadable")
            << QByteArray("97 28 x:y / /m rw - vfat /dev/sdb1 rw") << false << MountEntry{};
        // The separator is present, but the filesystem type and source after it are missing.
        QTest::newRow("cut short") << QByteArray("97 28 8:17 / /media/x rw -") << false << MountEntry{};
        QTest::newRow("empty") << QByteArray() << false << MountEntry{};
    }
    void mountInfoLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, read);
        QFETCH(MountEntry, expected);
        const QList<MountEntry> entries = ParseMountInfo(line);
        // A readable line gives exactly one entry, and any rejected line gives none.
        QCOMPARE(entries.size(), read ? 1 : 0);
        if (!read)
            return;
        const MountEntry& e = entries.first();
        QCOMPARE(e.major, expected.major);
        QCOMPARE(e.minor, expected.minor);
        QCOMPARE(e.root, expected.root);
        QCOMPARE(e.mountPoint, expected.mountPoint);
        QCOMPARE(e.fsType, expected.fsType);
        QCOMPARE(e.source, expected.source);
    }

    // A made-up machine: a USB stick flagged removable, a USB hard disk that
    // is not flagged, an internal disk, a tmpfs, a bind mount of the stick.
    void systemSourceFindsRemovableDrives()
    {
        // Everything the source reads lives under this temporary root: the sys tree, the disk
        // label and id links, and the mount table.
        QTemporaryDir root;
        const QString sys = root.filePath(QStringLiteral("sys"));
        const QString devices = sys + QStringLiteral("/devices/pci0000:00");
        const QString stick = devices + QStringLiteral("/usb1/1-1/host6/target6:0:0/6:0:0:0/block/sdb");
        const QString usbDisk = devices + QStringLiteral("/usb2/2-1/host7/target7:0:0/7:0:0:0/block/sdc");
        const QString internal = devices + QStringLiteral("/ata1/host0/target0:0:0/0:0:0:0/block/sda");
        // The stick is flagged removable (1) and the USB disk is not (0). The expected results
        // below still include the USB disk and leave out the internal disk.
        QVERIFY(WriteText(stick + QStringLiteral("/removable"), "1\n"));
        QVERIFY(WriteText(stick + QStringLiteral("/sdb1/partition"), "1\n"));
        QVERIFY(WriteText(usbDisk + QStringLiteral("/removable"), "0\n"));
        QVERIFY(WriteText(usbDisk + QStringLiteral("/sdc1/partition"), "1\n"));
        QVERIFY(WriteText(internal + QStringLiteral("/removable"), "0\n"));
        QVERIFY(WriteText(internal + QStringLiteral("/sda2/partition"), "2\n"));
        const QString block = sys + QStringLiteral("/dev/block");
        // These links are named by major:minor and lead to the partition folders. That is how a
        // mount table line's 8:17 reaches the stick's sdb1.
        QVERIFY(Link(stick + QStringLiteral("/sdb1"), block + QStringLiteral("/8:17")));
        QVERIFY(Link(usbDisk + QStringLiteral("/sdc1"), block + QStringLiteral("/8:33")));
        QVERIFY(Link(internal + QStringLiteral("/sda2"), block + QStringLiteral("/8:2")));
        const QString disk = root.filePath(QStringLiteral("disk"));
        // The label link uses the \x20 escape for a blank, so the label must come out as "TRIP
        // 12".
        QVERIFY(
            Link(root.filePath(QStringLiteral("dev/sdb1")), disk + QStringLiteral("/by-label/TRIP\\x2012")));
        QVERIFY(Link(root.filePath(QStringLiteral("dev/sdb1")), disk + QStringLiteral("/by-uuid/1A2B-3C4D")));
        QVERIFY(Link(root.filePath(QStringLiteral("dev/sda2")), disk + QStringLiteral("/by-label/SYSTEM")));
        const QString mountInfo = root.filePath(QStringLiteral("mountinfo"));
        // There are five mounts: the internal root, a tmpfs with device 0:28 and no block link,
        // the stick, the USB disk, and a bind mount of the stick's /DATA folder.
        QVERIFY(WriteText(mountInfo, "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                     "31 28 0:28 / /dev/shm rw - tmpfs tmpfs rw\n"
                                     "97 28 8:17 / /media/op/TRIP\\04012 rw - vfat /dev/sdb1 rw\n"
                                     "98 28 8:33 / /media/op/BIG rw - exfat /dev/sdc1 rw\n"
                                     "99 28 8:17 /DATA /srv/bound rw - vfat /dev/sdb1 rw\n"));

        // The source gets the mount table, the block link folder and the disk link folder.
        SystemDriveSource source({mountInfo, block, disk});
        const QList<DriveInfo> drives = source.removableDrives();
        // Only the stick and the USB disk are listed, in mount table order. The internal root, the
        // tmpfs and the bind mount of a folder are all left out, even though the bind mount shares
        // the stick's 8:17.
        QCOMPARE(drives.size(), 2);
        QCOMPARE(drives[0].mountPoint, QStringLiteral("/media/op/TRIP 12"));
        QCOMPARE(drives[0].device, QStringLiteral("/dev/sdb1"));
        QCOMPARE(drives[0].label, QStringLiteral("TRIP 12"));
        QCOMPARE(drives[0].fsId, QStringLiteral("1A2B-3C4D"));
        QCOMPARE(drives[0].fsType, QStringLiteral("vfat"));
        QCOMPARE(drives[1].mountPoint, QStringLiteral("/media/op/BIG"));
        QCOMPARE(drives[1].label, QString());
        // The display name starts with the label. With no label, as for sdc1, it starts with the
        // device's name.
        QVERIFY(drives[0].displayName().startsWith(QStringLiteral("TRIP 12")));
        QVERIFY(drives[1].displayName().startsWith(QStringLiteral("sdc1")));
    }

    void watchReportsOnlyNewDrives()
    {
        ScriptedDrives source;
        // Drive a is present before the watch is made.
        source.drives = {Drive(QStringLiteral("/media/a"), QStringLiteral("/dev/sdb1"))};
        DriveWatch watch(source);
        QSignalSpy appeared(&watch, &DriveWatch::driveAppeared);

        source.plug(Drive(QStringLiteral("/media/b"), QStringLiteral("/dev/sdc1")));
        QCOMPARE(appeared.size(), 0); // not started yet

        watch.start(); // a and b were there before: never reported
        source.plug(Drive(QStringLiteral("/media/c"), QStringLiteral("/dev/sdd1")));
        source.plug(Drive(QStringLiteral("/media/d"), QStringLiteral("/dev/sde1")));
        // A change signal that brings no new drive leaves the count at 2.
        emit source.changed(); // a change that adds nothing
        QCOMPARE(appeared.size(), 2);
        QCOMPARE(appeared[0][0].value<DriveInfo>().mountPoint, QStringLiteral("/media/c"));
        QCOMPARE(appeared[1][0].value<DriveInfo>().mountPoint, QStringLiteral("/media/d"));

        // Taken out and plugged in again: a new logger at the same place.
        source.unplug(QStringLiteral("/media/c"));
        source.plug(Drive(QStringLiteral("/media/c"), QStringLiteral("/dev/sdd1")));
        QCOMPARE(appeared.size(), 3);

        watch.stop();
        source.plug(Drive(QStringLiteral("/media/e"), QStringLiteral("/dev/sdf1")));
        QCOMPARE(appeared.size(), 3);
    }

    void loggerDirectoryChecks()
    {
        QTemporaryDir dir;
        const QStringList own = {QStringLiteral("/")};
        // Each refused path must fail the check, with a reason containing the given words.
        const auto refused = [&](const QString& path, const char* words) {
            const Result check = CheckLoggerDirectory(path, own);
            QVERIFY2(!check.ok, qPrintable(path));
            QVERIFY2(check.reason.contains(QLatin1String(words)), qPrintable(check.reason));
        };
        // An empty path is refused first, with its own reason.
        refused(QString(), "No device directory");
        refused(dir.filePath(QStringLiteral("missing")), "does not exist");
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing")))); // never created
        QVERIFY(WriteText(dir.filePath(QStringLiteral("file")), "x"));
        refused(dir.filePath(QStringLiteral("file")), "not a folder");
        // The temporary folder is a real folder, but not the mount point of a filesystem.
        refused(dir.path(), "not the root of a drive"); // a folder on the disk
        // "/" is in the own list, so it is refused as this computer's own disk.
        refused(QStringLiteral("/"), "own disk");
    }

    // A filesystem mounted already, the kernel's own /proc that every machine
    // has: its root passes the check as a logger drive's does, whoever runs
    // the test; a folder inside it and a mount on one of this computer's own
    // filesystems do not.
    void existingMountPassesTheCheck()
    {
        QFile table(QStringLiteral("/proc/self/mountinfo"));
        QVERIFY(table.open(QIODevice::ReadOnly));
        // The real mount table of this process is read through the same parser. The any_of check
        // makes sure /proc is mounted, as the test assumes.
        const QList<MountEntry> mounts = ParseMountInfo(table.readAll());
        QVERIFY(std::any_of(mounts.cbegin(), mounts.cend(),
                            [](const MountEntry& m) { return m.mountPoint == QLatin1String("/proc"); }));
        const QStringList own = {QStringLiteral("/")};
        const Result check = CheckLoggerDirectory(QStringLiteral("/proc"), own);
        QVERIFY2(check.ok, qPrintable(check.reason));
        // This process's own folder under /proc exists but is not the root of that filesystem.
        const QString inside = QStringLiteral("/proc/%1").arg(QCoreApplication::applicationPid());
        QVERIFY(CheckLoggerDirectory(inside, own).reason.contains(QLatin1String("not the root of a drive")));
        // /proc/self lies on the /proc filesystem. Listing it as one of this computer's own paths
        // turns /proc into the own disk.
        QVERIFY(CheckLoggerDirectory(QStringLiteral("/proc"), {QStringLiteral("/proc/self")})
                    .reason.contains(QLatin1String("own disk")));
    }

    // A filesystem really mounted for the test: a logger's drive as far as
    // the check can tell, and one the system source sees appear and go. An
    // extra where mounting is allowed (the superuser); the check itself runs
    // everywhere above, and the source's reading of the table runs on
    // scripted tables.
    void mountedFilesystem()
    {
        QTemporaryDir dir;
        const QString mountPoint = dir.filePath(QStringLiteral("logger"));
        QVERIFY(QDir().mkpath(mountPoint));
        // With no paths given, the source reads the machine's real mount table.
        SystemDriveSource source;
        QVERIFY2(source.watching(), "the mount table cannot be watched");
        // The spy is attached before mounting so the change the mount causes cannot be missed.
        QSignalSpy changed(&source, &DriveSource::changed);
        // Without permission to mount, the test is skipped rather than failed.
        if (!MountTmpfs(mountPoint))
            QSKIP("Mounting a filesystem is not permitted on this machine (needs root); the check of a real "
                  "mount is not run here.");
        const Result check = CheckLoggerDirectory(mountPoint, {QStringLiteral("/")});
        // Waits up to five seconds for the source to signal a change after the mount.
        const bool seen = changed.wait(5000);
        // The filesystem is unmounted before any QVERIFY can return early, so a failed check does
        // not leave the tmpfs mounted.
        Unmount(mountPoint);
        QVERIFY2(check.ok, qPrintable(check.reason));
        QVERIFY(seen);
        // After unmounting, the same folder is a plain folder again.
        QVERIFY(!CheckLoggerDirectory(mountPoint, {QStringLiteral("/")}).ok);
    }
};

QTEST_GUILESS_MAIN(TestRemovableDrives)
#include "test_removabledrives.moc"
