#pragma once

#include "upload/RemovableDrives.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

using namespace paramconfig;

// Loggers for tests that need real mounted drives: small FAT images (ext2
// where the kernel has no FAT) on loop
// devices, mounted one at a time under a temporary folder. Loop devices are
// no removable drives, so a made-up sysfs and /dev/disk tree presents each as
// a USB stick with its label; the mount table itself is the system's own.
// Needs root and the loop driver; ready() says whether this machine allows it.
class LoopLoggers
{
public:
    explicit LoopLoggers(int count);
    ~LoopLoggers();
    Q_DISABLE_COPY_MOVE(LoopLoggers)

    bool ready() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // The system's drive source, looking at the made-up device tree.
    SystemDriveSource::Paths paths() const;

    QString mountPoint(int i) const;
    QString label(int i) const { return QStringLiteral("LOG%1").arg(i + 1); }
    // Mounts logger i (plugging it in); false with error() when it fails.
    bool plug(int i);
    void unplug(int i);

private:
    bool run(const QString& program, const QStringList& arguments, QString* output = nullptr);

    QTemporaryDir m_dir;
    QStringList m_devices; // /dev/loopN
    QList<bool> m_mounted;
    QString m_fsType = QStringLiteral("vfat");
    QString m_error;
};
