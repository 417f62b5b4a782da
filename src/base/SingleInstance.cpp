#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace paramconfig {

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");

// Per user and folder: the runtime folder is the user's own, and the name
// stands for the folder however it is written (a link, a trailing separator).
QString BaseFor(const QString& appDirectory)
{
    const QFileInfo folder(appDirectory);
    const QString canonical =
        folder.canonicalFilePath().isEmpty() ? folder.absoluteFilePath() : folder.canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return QDir(runtime).filePath(QStringLiteral("paramconfig-") + QString::fromLatin1(hash.left(24)));
}

} // namespace

SingleInstance::SingleInstance(const QString& appDirectory, QObject* parent)
    : QObject(parent), m_base(BaseFor(appDirectory))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    m_lock = std::make_unique<QLockFile>(m_base + QStringLiteral(".lock"));
    // Never stale by age: only a lock whose process is gone is taken over.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        // A lock that cannot even be created (no runtime folder) must not keep
        // the program from starting.
        return m_lock->error() == QLockFile::PermissionError || m_lock->error() == QLockFile::UnknownError;
    }
    const QString socket = m_base + QStringLiteral(".socket");
    // A socket left by a copy that ended without removing it.
    QLocalServer::removeServer(socket);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = m_server->nextPendingConnection()) {
            // The request may already be there, and the other start gone.
            const auto read = [this, client] {
                if (client->canReadLine() && client->readLine() == kShowRequest)
                    emit activationRequested();
            };
            connect(client, &QLocalSocket::readyRead, this, read);
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            read();
        }
    });
    // Without the socket the claim still holds; only the raising is lost.
    m_server->listen(socket);
    return true;
}

bool SingleInstance::activateRunning(int timeoutMs)
{
    // The running copy may have claimed the folder a moment ago and not be
    // listening yet.
    const QDeadlineTimer deadline(timeoutMs);
    do {
        QLocalSocket socket;
        socket.connectToServer(m_base + QStringLiteral(".socket"));
        if (socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 0)))) {
            socket.write(kShowRequest);
            const bool sent = socket.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 0)));
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

qint64 SingleInstance::RunningProcess(const QString& appDirectory)
{
    QLockFile lock(BaseFor(appDirectory) + QStringLiteral(".lock"));
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application))
        return 0;
    return pid;
}

} // namespace paramconfig
