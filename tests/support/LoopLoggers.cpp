/*
 * Sets up test loggers on loop devices. The constructor creates, formats and attaches one image
 * per logger and lays out a made-up sysfs and disk-by-label tree for each; plug and unplug mount
 * and unmount them, and the destructor unmounts and detaches every device it attached. m_error is
 * shared state: run records each failing command there, the constructor stops at the first error,
 * and ready() reports whether it is still empty.
 */
#include "LoopLoggers.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace paramconfig;

namespace {

// Creates the parent folders first and reports success only if every byte was written; when mkpath
// fails, the open fails too.
bool MakeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The link target is stored exactly as given, so relative targets resolve from the link's own
// folder.
bool MakeLink(const QString& target, const QString& link)
{
    QDir().mkpath(QFileInfo(link).path());
    return QFile::link(target, link);
}

} // namespace

LoopLoggers::LoopLoggers(int count)
{
    // Root is needed for losetup and mount; the check comes before anything is created.
    if (::geteuid() != 0) {
        m_error = QStringLiteral("mounting needs root");
        return;
    }
    // Loggers carry FAT; a kernel without it (some containers) gets ext2.
    QFile filesystems(QStringLiteral("/proc/filesystems"));
    // A missing vfat line switches to ext2; if /proc/filesystems cannot be read, the default stays
    // vfat.
    if (filesystems.open(QIODevice::ReadOnly) && !filesystems.readAll().contains("\tvfat\n"))
        m_fsType = QStringLiteral("ext2");
    // Stops at the first error, so earlier loggers stay attached and the destructor still detaches
    // them.
    for (int i = 0; i < count && m_error.isEmpty(); ++i) {
        const QString image = m_dir.filePath(QStringLiteral("logger%1.img").arg(i));
        QFile file(image);
        // A 2 MiB image per logger; resize extends the empty file before it is formatted.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(2 * 1024 * 1024)) {
            m_error = file.errorString();
            break;
        }
        file.close();
        QString device;
        // Gives each file system the logger's label, LOG1 for i = 0, which is also the name of its
        // by-label link and of its mount point.
        const bool made = m_fsType == QLatin1String("vfat")
                              ? run(QStringLiteral("mkfs.vfat"), {QStringLiteral("-n"), label(i), image})
                              : run(QStringLiteral("mke2fs"), {QStringLiteral("-q"), QStringLiteral("-F"),
                                                               QStringLiteral("-L"), label(i), image});
        // losetup -f --show attaches the image to the first free loop device and prints its path;
        // on failure run has already set m_error.
        if (!made ||
            !run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image}, &device))
            break;
        // Drops the trailing newline from losetup's output.
        device = device.trimmed();
        // The two lists grow together, so index i names the same logger in both, and the
        // destructor detaches every device recorded here.
        m_devices << device;
        m_mounted << false;
        struct stat st
        {
        };
        // stat gives the device's major and minor numbers, which name its entry under
        // sys/dev/block.
        if (::stat(QFile::encodeName(device).constData(), &st) != 0) {
            m_error = QStringLiteral("cannot examine %1").arg(device);
            break;
        }
        // A USB stick as the kernel would show it, and its label.
        const QString name = QFileInfo(device).fileName();
        // For i = 0 and /dev/loop3, this is sys/devices/pci0000:00/usb1/1-0/block/loop3 inside the
        // temporary folder.
        const QString node =
            m_dir.filePath(QStringLiteral("sys/devices/pci0000:00/usb1/1-%1/block/%2").arg(i).arg(name));
        // The node gets a removable flag of "1", sys/dev/block/MAJOR:MINOR links to the node, and
        // disk/by-label/LOG1 links to "../../loop3"; the mount point is created last.
        if (!MakeFile(node + QStringLiteral("/removable"), "1\n") ||
            !MakeLink(
                node,
                m_dir.filePath(
                    QStringLiteral("sys/dev/block/%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev)))) ||
            !MakeLink(QStringLiteral("../../") + name,
                      m_dir.filePath(QStringLiteral("disk/by-label/") + label(i))) ||
            !QDir().mkpath(mountPoint(i)))
            m_error = QStringLiteral("cannot lay out the device tree");
    }
}

LoopLoggers::~LoopLoggers()
{
    for (int i = 0; i < m_devices.size(); ++i) {
        // Unmounts before detaching; unplug skips loggers that were never mounted.
        unplug(i);
        run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_devices[i]});
    }
}

SystemDriveSource::Paths LoopLoggers::paths() const
{
    SystemDriveSource::Paths p;
    // Both paths point into the temporary folder; diskById is the disk folder that holds by-label.
    p.sysDevBlock = m_dir.filePath(QStringLiteral("sys/dev/block"));
    p.diskById = m_dir.filePath(QStringLiteral("disk"));
    return p;
}

QString LoopLoggers::mountPoint(int i) const
{
    return m_dir.filePath(QStringLiteral("media/") + label(i));
}

bool LoopLoggers::plug(int i)
{
    // The type chosen in the constructor is passed explicitly; the mounted flag is set only on
    // success.
    if (!run(QStringLiteral("mount"), {QStringLiteral("-t"), m_fsType, m_devices[i], mountPoint(i)}))
        return false;
    m_mounted[i] = true;
    return true;
}

void LoopLoggers::unplug(int i)
{
    // The bounds check lets the destructor call this for any index; if umount fails the flag stays
    // true.
    if (i < m_mounted.size() && m_mounted[i] && run(QStringLiteral("umount"), {mountPoint(i)}))
        m_mounted[i] = false;
}

bool LoopLoggers::run(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess process;
    process.start(program, arguments);
    // Waits up to 30 seconds; a timeout, a crash or a non-zero exit code all count as failure.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        // Prefers the program's own stderr for the message and falls back to QProcess's error
        // text, for example when the program could not be started.
        const QString why = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        m_error =
            QStringLiteral("%1 %2: %3")
                .arg(program, arguments.join(QLatin1Char(' ')), why.isEmpty() ? process.errorString() : why);
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return true;
}
