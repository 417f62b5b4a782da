#include "AtomicFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Fail(QString* errorString, const QString& reason)
{
    if (errorString)
        *errorString = reason;
    return false;
}

QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Makes the rename itself durable: a logger's drive may be pulled right after
// "Upload successed!". Best effort; the file's own data is already synced.
void SyncDirectoryOf(const QString& path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

mode_t ModeOf(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    const struct
    {
        QFileDevice::Permission permission;
        mode_t bit;
    } bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ExeOwner, S_IXUSR},   {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH},
    };
    for (const auto& b : bits)
        if (permissions.testFlag(b.permission))
            mode |= b.bit;
    return mode;
}

} // namespace

bool WriteAllBytes(QIODevice& device, const QByteArray& bytes, QString* errorString)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = device.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const QString reason = device.errorString();
            return Fail(
                errorString,
                reason.isEmpty() || reason == QLatin1String("Unknown error")
                    ? QStringLiteral("The device accepted only %1 of %2 bytes.").arg(done).arg(bytes.size())
                    : reason);
        }
        done += written;
    }
    return true;
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* errorString,
                         QFileDevice::Permissions newFilePermissions)
{
    const bool existed = QFileInfo::exists(path);
    QSaveFile file(path);
    // Never fall back to writing in place: a failed write must leave the old file whole.
    file.setDirectWriteFallback(false);
    // Unbuffered, so that a short write shows up in WriteAllBytes: QSaveFile
    // would otherwise commit a file cut short by a full drive.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Fail(errorString, file.errorString());
    // On every failure below the QSaveFile destructor discards the temporary file.
    if (!WriteAllBytes(file, bytes, errorString))
        return false;
    if (!file.flush())
        return Fail(errorString, file.errorString());
    if (!existed && newFilePermissions && ::fchmod(file.handle(), ModeOf(newFilePermissions)) != 0)
        return Fail(errorString, SystemError(errno));
    // The data must be on the device before the rename makes it the file.
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != ENOTSUP)
        return Fail(errorString, SystemError(errno));
    if (!file.commit())
        return Fail(errorString, file.errorString());
    SyncDirectoryOf(path);
    return true;
}

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
