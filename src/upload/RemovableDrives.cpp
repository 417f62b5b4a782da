/*
 * Finds the mounted removable drives from the kernel's mount table and sysfs, and reports new
 * ones. SystemDriveSource opens the mount table, watches it with a socket notifier and, on each
 * change, drains it and emits changed. Its removableDrives parses the table with ParseMountInfo
 * and keeps whole-filesystem mounts whose block device is removable or on USB, adding label, UUID
 * and size. DriveWatch keys each drive by mount point and device, compares the drives of every
 * change with those already known, and emits driveAppeared for new keys. CheckLoggerDirectory
 * judges a folder by stat alone, without any drive source.
 */
#include "RemovableDrives.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QStorageInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace paramconfig {

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(RemovableDrives)
};

} // namespace

namespace {

// Undoes the octal escapes of the mount table ("\040" for a blank).
QString UnescapeOctal(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A backslash needs three bytes after it, otherwise it is copied as is; "a\040b" gives
        // octal 040, which is 32, a blank, and i then skips the three digits.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            const int value = ok ? digits.toInt(&ok, 8) : 0;
            // Three octal digits reach 0777 (511); anything above a byte, or a non-octal digit
            // such as 9, is copied literally.
            if (ok && value < 256) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    // Bytes are decoded only after unescaping, so a multibyte name escaped byte by byte comes back
    // whole.
    return QString::fromUtf8(out);
}

// Undoes udev's escapes in /dev/disk names ("\x20" for a blank).
QString UnescapeHex(const QString& name)
{
    QByteArray in = name.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Two hex digits must follow "\x": "My\x20Stick" becomes "My Stick".
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
            bool ok = false;
            const int value = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += in[i];
    }
    return QString::fromUtf8(out);
}

// Empty when the file cannot be opened, so an unreadable removable flag never reads as "1".
QByteArray ReadSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The same mount point with another device behind it counts as a different drive.
QString DeviceKey(const DriveInfo& drive)
{
    return drive.mountPoint + QLatin1Char('\n') + drive.device;
}

bool StatPath(const QString& path, struct stat* st)
{
    return ::stat(QFile::encodeName(path).constData(), st) == 0;
}

// A directory that is no logger's: the reason is all there is to tell.
Result Refused(const QString& reason)
{
    // The message is left empty; only the reason is filled in.
    return Result::Failure(QString(), reason);
}

} // namespace

QString DriveInfo::displayName() const
{
    // Label first, else the device's last name, else a translated fallback; the size only when
    // known, since bytesTotal starts at -1. A drive with no label on /dev/sdb1 of 7,500,000,000
    // bytes reads "sdb1 (7.5 GB) · " and its mount point.
    QString name = label;
    if (name.isEmpty())
        name = device.isEmpty() ? Words::tr("Removable drive") : QFileInfo(device).fileName();
    if (bytesTotal > 0)
        name += QStringLiteral(" (%1)").arg(
            QLocale().formattedDataSize(bytesTotal, 1, QLocale::DataSizeSIFormat));
    return name + QStringLiteral(" \u00B7 ") + mountPoint;
}

QList<MountEntry> ParseMountInfo(const QByteArray& text)
{
    QList<MountEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        const qsizetype dash = fields.indexOf(QByteArray("-"));
        // At least the six fixed fields, the dash at index 6 or later (after any optional fields),
        // and two fields after it for the type and source.
        if (fields.size() < 6 || dash < 6 || dash + 2 >= fields.size())
            continue;
        const QList<QByteArray> numbers = fields[2].split(':');
        if (numbers.size() != 2)
            continue;
        bool majorOk = false;
        bool minorOk = false;
        MountEntry entry;
        entry.major = numbers[0].toUInt(&majorOk);
        entry.minor = numbers[1].toUInt(&minorOk);
        if (!majorOk || !minorOk)
            continue;
        entry.root = UnescapeOctal(fields[3]);
        entry.mountPoint = UnescapeOctal(fields[4]);
        entry.fsType = UnescapeOctal(fields[dash + 1]);
        entry.source = UnescapeOctal(fields[dash + 2]);
        entries.append(entry);
    }
    return entries;
}

SystemDriveSource::SystemDriveSource(Paths paths, QObject* parent)
    : DriveSource(parent), m_paths(std::move(paths))
{
    // If the open fails, no notifier is made, watching() is false and changed is never emitted,
    // though removableDrives still reads the table by path.
    m_fd = ::open(QFile::encodeName(m_paths.mountInfo).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    // The mount table signals a change as an exceptional condition (POLLPRI).
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SystemDriveSource::mountTableChanged);
    mountTableChanged(); // reading it once arms the notification
}

SystemDriveSource::~SystemDriveSource()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void SystemDriveSource::mountTableChanged()
{
    // The kernel keeps signalling until the table has been read again.
    char buffer[4096];
    ::lseek(m_fd, 0, SEEK_SET);
    // The contents are thrown away: reading to the end is what quiets the signal, and
    // removableDrives reads the table again by path.
    while (::read(m_fd, buffer, sizeof buffer) > 0) {
    }
    // The first emit, from the constructor, reaches no slot, since connections are made only after
    // construction.
    emit changed();
}

QString SystemDriveSource::diskLink(const QString& kind, const QString& device) const
{
    // A link such as by-label/LOGGER pointing at ../../sdb1 matches device /dev/sdb1 by the
    // target's file name; the first match wins, and none gives an empty text.
    const QString deviceName = QFileInfo(device).fileName();
    const QDir dir(m_paths.diskById + QLatin1Char('/') + kind);
    // The links point at device nodes, which QDir lists only under System, not Files.
    for (const QFileInfo& link : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (link.isSymLink() && QFileInfo(link.symLinkTarget()).fileName() == deviceName)
            return UnescapeHex(link.fileName());
    }
    return {};
}

bool SystemDriveSource::isRemovable(quint32 major, quint32 minor, QString* device) const
{
    if (major == 0) // no block device behind it: tmpfs, proc, network filesystems
        return false;
    // The sysfs entry named "8:17" is a link; resolved, its last name gives the device, such as
    // /dev/sdb1, and it is empty when no such entry exists.
    const QString node =
        QFileInfo(m_paths.sysDevBlock + QStringLiteral("/%1:%2").arg(major).arg(minor)).canonicalFilePath();
    if (node.isEmpty())
        return false;
    *device = QStringLiteral("/dev/") + QFileInfo(node).fileName();
    // A partition's flags are those of its disk, one folder up.
    const QString disk =
        QFileInfo::exists(node + QStringLiteral("/partition")) ? QFileInfo(node).path() : node;
    // The flag file holds "1" and a newline for a removable disk.
    if (ReadSmallFile(disk + QStringLiteral("/removable")).trimmed() == "1")
        return true;
    // A USB hard disk whose flag is 0 still has a resolved path running through a usb folder.
    return node.contains(QStringLiteral("/usb"));
}

QList<DriveInfo> SystemDriveSource::removableDrives()
{
    QList<DriveInfo> drives;
    for (const MountEntry& entry : ParseMountInfo(ReadSmallFile(m_paths.mountInfo))) {
        QString device;
        // Only whole filesystems: a bind mount of a folder is not a drive.
        if (entry.root != QLatin1String("/") || !isRemovable(entry.major, entry.minor, &device))
            continue;
        DriveInfo drive;
        drive.mountPoint = QDir::toNativeSeparators(entry.mountPoint);
        drive.device = device;
        drive.fsType = entry.fsType;
        drive.label = diskLink(QStringLiteral("by-label"), device);
        drive.fsId = diskLink(QStringLiteral("by-uuid"), device);
        // The size is left at -1 when the filesystem cannot be queried.
        const QStorageInfo storage(entry.mountPoint);
        if (storage.isValid() && storage.isReady())
            drive.bytesTotal = storage.bytesTotal();
        drives.append(drive);
    }
    return drives;
}

DriveWatch::DriveWatch(DriveSource& source, QObject* parent) : QObject(parent), m_source(source)
{
    // Changes arrive whether or not the watch runs; check ignores them until start.
    connect(&m_source, &DriveSource::changed, this, &DriveWatch::check);
}

void DriveWatch::start()
{
    // Drives present at start are never reported, because they are known from here on.
    m_known.clear();
    for (const DriveInfo& drive : m_source.removableDrives())
        m_known.insert(DeviceKey(drive));
    m_running = true;
}

void DriveWatch::stop()
{
    m_running = false;
}

void DriveWatch::check()
{
    if (!m_running)
        return;
    QSet<QString> now;
    QList<DriveInfo> appeared;
    for (const DriveInfo& drive : m_source.removableDrives()) {
        const QString key = DeviceKey(drive);
        now.insert(key);
        if (!m_known.contains(key))
            appeared.append(drive);
    }
    // A drive taken out and plugged in again counts as new.
    m_known = now;
    // m_known is replaced before emitting, so a check run from a slot sees these drives as known
    // and does not report them twice.
    for (const DriveInfo& drive : appeared) {
        // A slot that stops the watch ends the reports; the rest are already in m_known and are
        // not reported later.
        if (!m_running)
            break;
        emit driveAppeared(drive);
    }
}

DriveInfo DriveAt(DriveSource& drives, const QString& directory)
{
    // Both sides are cleaned, so a trailing separator or "." in either path does not stop the
    // match.
    const QString wanted = QDir::cleanPath(directory);
    for (const DriveInfo& drive : drives.removableDrives()) {
        if (QDir::cleanPath(drive.mountPoint) == wanted)
            return drive;
    }
    // An empty device is what tells callers that no removable drive is mounted there.
    DriveInfo none;
    none.mountPoint = directory;
    return none;
}

Result CheckLoggerDirectory(const QString& directory, const QStringList& ownDisks)
{
    const QString shown = QDir::toNativeSeparators(directory);
    if (directory.trimmed().isEmpty())
        return Refused(Words::tr("No device directory is chosen."));
    const QFileInfo info(directory);
    if (!info.exists())
        return Refused(Words::tr("The folder %1 does not exist: the logger is not plugged in.").arg(shown));
    if (!info.isDir())
        return Refused(Words::tr("%1 is not a folder.").arg(shown));
    struct stat here
    {
    };
    struct stat parent
    {
    };
    if (!StatPath(directory, &here) || !StatPath(directory + QStringLiteral("/.."), &parent))
        return Refused(Words::tr("The folder %1 cannot be examined.").arg(shown));
    // A mount root has another device than its parent, or, for "/", the same inode as its own
    // parent; an empty fixed mount point shares its parent's device and is refused.
    const bool mountRoot = here.st_dev != parent.st_dev || here.st_ino == parent.st_ino;
    if (!mountRoot)
        return Refused(Words::tr("%1 is a folder, not the root of a drive: the logger is not plugged in "
                                 "there, and the file would land on this computer's disk.")
                           .arg(shown));
    // Own paths that cannot be examined are skipped; any one on the directory's device refuses it.
    for (const QString& own : ownDisks) {
        struct stat ownStat
        {
        };
        if (StatPath(own, &ownStat) && ownStat.st_dev == here.st_dev)
            return Refused(Words::tr("%1 is on this computer's own disk, not on a logger.").arg(shown));
    }
    return Result::Success();
}

} // namespace paramconfig
