/*
 * Runs a throwaway PostgreSQL cluster for tests. The constructor finds the server binaries, a
 * temporary folder and a free port, runs initdb and starts the server, recording the first failure
 * in m_error. run executes each server program, as nobody and nogroup when the tests run as root.
 * settings and tlsSettings describe how to connect; enableTls installs certificates and restarts
 * with TCP on the loopback address; exec and freshDatabase run SQL over a short-lived connection.
 * m_started makes start idempotent and tells the destructor whether to stop the server.
 */
#include "PgCluster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>

#include <unistd.h>

using namespace paramconfig;

namespace {

// Debian's server binaries; 15 first, the version the tests are meant for.
QString ServerBinaries()
{
    // Folder names sorted by name in reverse, then 15 moved to the front: folders 13, 15 and 16
    // give the order 15, 16, 13.
    const QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    QStringList order = versions;
    if (order.removeAll(QStringLiteral("15")) > 0)
        order.prepend(QStringLiteral("15"));
    for (const QString& version : std::as_const(order)) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
        if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable() &&
            QFileInfo(bin + QStringLiteral("/pg_ctl")).isExecutable())
            return bin;
    }
    return QString();
}

// Listening on port 0 lets the system choose a port; the probe closes on return, so the port stays
// free only until something else takes it.
int FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The ids run and the chown calls switch to when the tests run as root, since initdb refuses to
// run as root.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

} // namespace

PgCluster::PgCluster()
{
    m_bin = ServerBinaries();
    if (m_bin.isEmpty()) {
        m_error =
            QStringLiteral("No PostgreSQL server is installed (/usr/lib/postgresql/<version>/bin/initdb "
                           "and pg_ctl): install the package postgresql (scripts/deps.sh does).");
        return;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("No temporary folder for the cluster: %1").arg(m_dir.errorString());
        return;
    }
    // Hands the folder to nobody so that the unprivileged server can create its data folder and
    // socket there.
    if (::geteuid() == 0 && ::chown(QFile::encodeName(m_dir.path()).constData(), kNobody, kNogroup) != 0) {
        m_error = QStringLiteral("The cluster's folder could not be given to the user nobody.");
        return;
    }
    m_port = FreePort();
    if (m_port == 0) {
        m_error = QStringLiteral("No free local port for the cluster.");
        return;
    }
    // Trust authentication, a UTF8 encoding, the C locale and no sync; a failure leaves m_error
    // set by run and nothing is started.
    if (!run(m_bin + QStringLiteral("/initdb"),
             {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-U"), Superuser(),
              QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--locale=C"), QStringLiteral("--no-sync")}))
        return;
    start();
}

PgCluster::~PgCluster()
{
    // Immediate mode, so shutdown does not wait for sessions the tests left open.
    if (m_started)
        run(m_bin + QStringLiteral("/pg_ctl"),
            {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
}

bool PgCluster::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Merges stderr into stdout so the failure message carries both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // setpriv switches the real and effective user and group and drops supplementary groups before
    // running the program.
    if (::geteuid() == 0)
        process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=%1").arg(kNobody),
                                                             QStringLiteral("--regid=%1").arg(kNogroup),
                                                             QStringLiteral("--clear-groups"), program} +
                                                     arguments);
    else
        process.start(program, arguments);
    // The server's own output goes to its log file, never to this pipe.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        // The message names only the program's file name, followed by QProcess's error and
        // everything the program printed.
        m_error = QStringLiteral("%1 failed: %2 %3")
                      .arg(QFileInfo(program).fileName(), process.errorString(),
                           QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

bool PgCluster::start()
{
    if (m_started)
        return true;
    // The unix socket in the cluster's own folder; TCP only on the loopback
    // address, and only once TLS is set up.
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses='%3' -c fsync=off")
                                .arg(m_port)
                                .arg(m_dir.path(), m_tcp ? QStringLiteral("127.0.0.1") : QString());
    // The unix socket goes into the cluster's folder, the same path settings() gives as the host;
    // -w waits until the server accepts connections.
    m_started = run(m_bin + QStringLiteral("/pg_ctl"),
                    {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-o"),
                     options, QStringLiteral("-l"), m_dir.filePath(QStringLiteral("server.log")),
                     QStringLiteral("-w"), QStringLiteral("start")});
    // Clears an earlier failure, so ready-style checks on m_error see the restarted server as
    // usable.
    if (m_started)
        m_error.clear();
    return m_started;
}

bool PgCluster::stop()
{
    // Fast mode ends sessions and shuts down cleanly; m_started stays true if the stop fails.
    if (!run(m_bin + QStringLiteral("/pg_ctl"),
             {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"),
              QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")}))
        return false;
    m_started = false;
    return true;
}

ServerSettings PgCluster::settings(const QString& database, const QString& user) const
{
    ServerSettings settings;
    // A host that is a folder path makes libpq connect through the unix socket in that folder.
    settings.host = m_dir.path();
    settings.port = QString::number(m_port);
    settings.database = database;
    settings.user = user;
    settings.sslMode = QStringLiteral("disable");
    settings.timeoutSeconds = 5;
    return settings;
}

bool PgCluster::enableTls(const QString& certFile, const QString& keyFile, const QString& caFile)
{
    const QString data = m_dir.filePath(QStringLiteral("data"));
    // In the data folder, the server's own, with the key readable by it alone.
    const QList<QPair<QString, QString>> files = {{certFile, QStringLiteral("server.crt")},
                                                  {keyFile, QStringLiteral("server.key")},
                                                  {caFile, QStringLiteral("clients-ca.crt")}};
    for (const auto& [from, name] : files) {
        const QString to = data + QLatin1Char('/') + name;
        // Removes the old file first because QFile::copy does not overwrite an existing one.
        QFile::remove(to);
        // The key must be readable only by its owner before the server will accept it, and when
        // running as root the owner must be the server's user.
        if (!QFile::copy(from, to) || !QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner) ||
            (::geteuid() == 0 && ::chown(QFile::encodeName(to).constData(), kNobody, kNogroup) != 0)) {
            m_error = QStringLiteral("%1 could not be given to the server.").arg(from);
            return false;
        }
    }
    QFile conf(data + QStringLiteral("/postgresql.conf"));
    QFile hba(data + QStringLiteral("/pg_hba.conf"));
    if (!conf.open(QIODevice::Append) ||
        conf.write("\nssl = on\nssl_cert_file = 'server.crt'\nssl_key_file = 'server.key'\n"
                   "ssl_ca_file = 'clients-ca.crt'\n") < 0 ||
        !hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        hba.write("local all all trust\nhostssl all all 127.0.0.1/32 cert\n") < 0) {
        m_error = QStringLiteral("The server's configuration could not be written.");
        return false;
    }
    conf.close();
    hba.close();
    // Set before the restart so that start() listens on 127.0.0.1.
    m_tcp = true;
    return stop() && start();
}

ServerSettings PgCluster::tlsSettings(const QString& database, const QString& user) const
{
    ServerSettings tls = settings(database, user);
    // With localhost as the host, verify-full checks the server certificate against that name; the
    // port is the same one.
    tls.host = QStringLiteral("localhost");
    tls.sslMode = QStringLiteral("verify-full");
    return tls;
}

bool PgCluster::exec(const QString& database, const QStringList& statements)
{
    const QString name = QStringLiteral("pgcluster-admin");
    // Connects as settings() gives for database, through the unix socket, under a fixed connection
    // name.
    bool done = OpenServerConnection(settings(database), name, &m_error);
    if (done) {
        QSqlQuery query(QSqlDatabase::database(name, false));
        for (const QString& sql : statements) {
            // Stops at the first failing statement and records it together with its SQL; the
            // statements before it stay applied.
            if (!query.exec(sql)) {
                m_error = QStringLiteral("%1: %2").arg(sql, query.lastError().text());
                done = false;
                break;
            }
        }
    }
    // Runs whether or not the connection opened, so the next call can reuse the name.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    return done;
}

bool PgCluster::freshDatabase(const QString& name)
{
    // WITH (FORCE) ends other sessions on the database so the drop does not fail on connections
    // still open.
    return exec(QStringLiteral("postgres"),
                {QStringLiteral("drop database if exists %1 with (force)").arg(name),
                 QStringLiteral("create database %1").arg(name)});
}
