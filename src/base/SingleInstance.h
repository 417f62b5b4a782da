#pragma once

// One running copy of the program per application folder.

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace paramconfig {

// One running copy of the program per application directory: two copies on
// one folder would both write Config.ini and the database, and with the
// automatic upload on both would write every logger plugged in.
//
// The first start claims the folder (a lock file in the user's runtime
// folder, held while the copy runs and taken over once that process is gone)
// and listens on a local socket beside it; a later start for the same folder
// finds the claim taken, asks the running copy to bring its window to the
// front and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    explicit SingleInstance(const QString& appDirectory, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the one copy running for the folder.
    bool claim();
    // Asks the running copy to come to the front; true when the request was
    // delivered within timeoutMs.
    bool activateRunning(int timeoutMs = 5000);

    // The process holding the folder, or 0 when none does.
    static qint64 RunningProcess(const QString& appDirectory);

signals:
    // Another start asked for this copy's window.
    void activationRequested();

private:
    QString m_base; // lock file and socket: m_base + ".lock" / ".socket"
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace paramconfig
