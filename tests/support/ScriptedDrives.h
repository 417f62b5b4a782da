#pragma once

#include "upload/RemovableDrives.h"

using namespace paramconfig;

// A drive source whose drives the test sets; plugging and unplugging
// announce the change as the system's mount table does.
class ScriptedDrives final : public DriveSource
{
public:
    QList<DriveInfo> drives;

    QList<DriveInfo> removableDrives() override { return drives; }

    void plug(const DriveInfo& drive)
    {
        drives.append(drive);
        emit changed();
    }
    void unplug(const QString& mountPoint)
    {
        drives.removeIf([&](const DriveInfo& d) { return d.mountPoint == mountPoint; });
        emit changed();
    }

    static DriveInfo Drive(const QString& mountPoint, const QString& device, const QString& label = QString())
    {
        DriveInfo d;
        d.mountPoint = mountPoint;
        d.device = device;
        d.label = label;
        return d;
    }
};
