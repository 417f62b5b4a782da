#include "TestFiles.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <unistd.h>

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QStringList DirEntries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &m_saved);
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_saved;
    limit.rlim_cur = bytes;
    m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

void FileSizeLimit::lift()
{
    if (m_lifted)
        return;
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_oldHandler);
    m_lifted = true;
}

namespace {
// The user and group "nobody".
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
} // namespace

// The real user changes too, since access() (behind QFileInfo::isWritable)
// asks about the real one; the saved user stays root, so that the process
// may become root again.
OrdinaryUser::OrdinaryUser()
{
    if (::geteuid() != 0)
        return;
    m_ok = false;
    if (::setresgid(kNogroup, kNogroup, 0) != 0)
        return;
    if (::setresuid(kNobody, kNobody, 0) != 0) {
        if (::setresgid(0, 0, 0) != 0)
            qFatal("The test could not return to the superuser's group.");
        return;
    }
    m_switched = m_ok = true;
}

OrdinaryUser::~OrdinaryUser()
{
    if (!m_switched)
        return;
    if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0)
        qFatal("The test could not become the superuser again.");
}
