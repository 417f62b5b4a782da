#pragma once

// Removable drives: which are plugged in, a watch for new ones, and whether a folder is a logger's drive.

#include "base/Result.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class QSocketNotifier;

namespace paramconfig {

// A mounted filesystem on a removable drive: where a logger shows up.
struct DriveInfo
{
    QString mountPoint; // native path of the mount's root
    QString device;     // "/dev/sdb1"; empty where the system does not say
    QString label;      // the filesystem's label; may be empty
    QString fsType;     // "vfat", "exfat", ...
    QString fsId;       // the filesystem's UUID (or serial) where known
    qint64 bytesTotal = -1;

    // What the operator sees in a list: "LOGGER (7.5 GB) · /media/op/LOGGER".
    QString displayName() const;
    bool operator==(const DriveInfo&) const = default;
};

// One line of /proc/self/mountinfo, the fields this program uses.
struct MountEntry
{
    quint32 major = 0;
    quint32 minor = 0;
    QString root;       // the part of the filesystem mounted here ("/" for a whole filesystem)
    QString mountPoint; // escapes (\040 for a blank) undone
    QString fsType;
    QString source; // "/dev/sdb1", "tmpfs", ...
};
// Lines that cannot be read are skipped.
QList<MountEntry> ParseMountInfo(const QByteArray& text);

// Where the drives come from. The system's source reads the mount table and
// the block devices' removable flags; tests use a scripted one.
class DriveSource : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DriveSource)

public:
    using QObject::QObject;
    // The removable drives mounted now, in mount order.
    virtual QList<DriveInfo> removableDrives() = 0;

signals:
    // The mount table may have changed; read removableDrives() again.
    void changed();
};

// The drives of this computer, from the kernel's own tables: the mount table
// (/proc/self/mountinfo), each block device's removable flag and bus in sysfs
// (a drive on USB counts as removable even where the flag is off, as USB hard
// disks report it), labels and UUIDs from /dev/disk/by-label and by-uuid. It
// needs no desktop service. The mount table is watched: the kernel wakes the
// program when it changes, so a new drive is seen at once without polling the
// disk. The folders can be pointed elsewhere for tests.
class SystemDriveSource final : public DriveSource
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemDriveSource)

public:
    struct Paths
    {
        QString mountInfo = QStringLiteral("/proc/self/mountinfo");
        QString sysDevBlock = QStringLiteral("/sys/dev/block");
        QString diskById = QStringLiteral("/dev/disk");
    };

    explicit SystemDriveSource(QObject* parent = nullptr) : SystemDriveSource(Paths(), parent) {}
    explicit SystemDriveSource(Paths paths, QObject* parent = nullptr);
    ~SystemDriveSource() override;

    QList<DriveInfo> removableDrives() override;
    // Whether the kernel tells this program about mount table changes.
    bool watching() const { return m_notifier != nullptr; }

private:
    void mountTableChanged();
    bool isRemovable(quint32 major, quint32 minor, QString* device) const;
    QString diskLink(const QString& kind, const QString& device) const;

    Paths m_paths;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

// The drive mounted at the directory; one that names only the directory
// where no removable drive is mounted there.
DriveInfo DriveAt(DriveSource& drives, const QString& directory);

// Reports each removable drive that appears while it runs. Drives that were
// already mounted when it started are known and not reported, so ticking
// the box never writes to a drive the operator did not plug in.
class DriveWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DriveWatch)

public:
    explicit DriveWatch(DriveSource& source, QObject* parent = nullptr);

    void start();
    void stop();
    bool running() const { return m_running; }

signals:
    void driveAppeared(const paramconfig::DriveInfo& drive);

private:
    void check();

    DriveSource& m_source;
    QSet<QString> m_known; // mount point + device of the drives seen
    bool m_running = false;
};

// Is the directory a place where a logger is plugged in? The file must go to
// the root of a mounted filesystem of its own, not into a folder of the
// computer's disk (a fixed mount point with no drive in it is such a folder).
// A refusal has no message, only its reason in plain words for the operator.
// `ownDisks` are paths on the computer's own filesystems (the system root,
// the program's folder): a directory on one of them is never a logger.
// Never creates anything.
Result CheckLoggerDirectory(const QString& directory, const QStringList& ownDisks);

} // namespace paramconfig
