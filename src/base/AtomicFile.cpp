#include "AtomicFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace paramconfig {

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(AtomicFile)
};

} // namespace

namespace {

bool Fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A descriptor closed when it goes out of scope.
struct Descriptor
{
    explicit Descriptor(int descriptor = -1) : fd(descriptor) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Q_DISABLE_COPY_MOVE(Descriptor)
    int fd;
};

QString NotRegularReason(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral(
            "a symbolic link lies in its place, and the program does not write through one");
    if (S_ISDIR(mode))
        return Words::tr("a folder lies in its place");
    return Words::tr("something that is not a regular file lies in its place");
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

// The fault the next write meets, set by FailNextAtomicWrite; error 0 when none.
struct InjectedFault
{
    AtomicWriteStep step = AtomicWriteStep::Open;
    int error = 0;
    QString fileName; // empty: any file
};
InjectedFault g_nextFault;

} // namespace

void FailNextAtomicWrite(AtomicWriteStep step, int error, const QString& fileName)
{
    g_nextFault = {step, error, fileName};
}

bool WriteAllBytes(QIODevice& device, const QByteArray& bytes, QString* error)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = device.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const QString reason = device.errorString();
            return Fail(
                error, reason.isEmpty() || reason == QLatin1String("Unknown error")
                           ? Words::tr("The device accepted only %1 of %2 bytes.").arg(done).arg(bytes.size())
                           : reason);
        }
        done += written;
    }
    return true;
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error,
                         QFileDevice::Permissions newFilePermissions)
{
    // A fault set for the next write (of that file) is this write's, whatever happens to it.
    const bool faultHere =
        g_nextFault.fileName.isEmpty() || g_nextFault.fileName == QFileInfo(path).fileName();
    const InjectedFault fault = faultHere ? std::exchange(g_nextFault, {}) : InjectedFault{};
    const auto injected = [&fault](AtomicWriteStep step) { return fault.step == step ? fault.error : 0; };
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    if (name.isEmpty())
        return Fail(error, Words::tr("the path names no file"));
    // Everything below goes through the folder's own descriptor and never
    // follows a link in the file's place: a logger drive (or anyone who can
    // write into the folder) could otherwise point the write at any file the
    // user may write.
    const Descriptor folder(
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0)
        return Fail(error, SystemError(errno));
    struct stat existing = {};
    const bool existed = ::fstatat(folder.fd, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (!existed && errno != ENOENT)
        return Fail(error, SystemError(errno));
    if (existed && !S_ISREG(existing.st_mode))
        return Fail(error, NotRegularReason(existing.st_mode));

    const mode_t mode = existed              ? (existing.st_mode & 0777)
                        : newFilePermissions ? ModeOf(newFilePermissions)
                                             : mode_t(0644);
    if (const int code = injected(AtomicWriteStep::Open))
        return Fail(error, SystemError(code));
    QByteArray temporary;
    Descriptor file;
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        temporary = name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        file.fd = ::openat(folder.fd, temporary.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (file.fd < 0 && errno != EEXIST)
            return Fail(error, SystemError(errno));
    }
    if (file.fd < 0)
        return Fail(error, Words::tr("no temporary file could be created beside it"));
    // From here on every failure removes the temporary file.
    auto discard = qScopeGuard([&] { ::unlinkat(folder.fd, temporary.constData(), 0); });

    {
        // Unbuffered, so that a short write (a full drive) shows up in WriteAllBytes.
        QFile device;
        if (!device.open(file.fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
            return Fail(error, device.errorString());
        if (!WriteAllBytes(device, bytes, error))
            return false;
        if (const int code = injected(AtomicWriteStep::Write))
            return Fail(error, SystemError(code));
    }
    // A new file gets exactly the permissions asked for, whatever the umask.
    if (!existed && newFilePermissions && ::fchmod(file.fd, mode) != 0)
        return Fail(error, SystemError(errno));
    // An existing file keeps its permissions where the file system can hold them.
    struct stat written = {};
    if (existed && ::fstat(file.fd, &written) == 0 && (written.st_mode & 0777) != mode)
        ::fchmod(file.fd, mode);
    // The data must be on the device before the rename makes it the file.
    if (const int code = injected(AtomicWriteStep::Sync))
        return Fail(error, SystemError(code));
    if (::fsync(file.fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        return Fail(error, SystemError(errno));
    if (::close(std::exchange(file.fd, -1)) != 0)
        return Fail(error, SystemError(errno));
    // The rename replaces whatever lies there now, a link put there meanwhile
    // included, and never writes through it.
    if (const int code = injected(AtomicWriteStep::Rename))
        return Fail(error, SystemError(code));
    if (::renameat(folder.fd, temporary.constData(), folder.fd, name.constData()) != 0)
        return Fail(error, SystemError(errno));
    discard.dismiss();
    // Makes the rename itself durable: a logger's drive may be pulled right
    // after "Upload successed!". Best effort; the file's own data is synced.
    ::fsync(folder.fd);
    return true;
}

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace paramconfig
