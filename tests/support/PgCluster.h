#pragma once

// A private PostgreSQL server for one test program: a cluster made by initdb
// in a temporary folder, started by pg_ctl on a free local port that only its
// unix socket (in the same folder) listens on, and stopped and removed when
// the object goes. No system service is used or touched. The server never
// runs as the superuser (initdb refuses to): when the tests run as root, the
// folder belongs to the user nobody and the server runs as nobody.

#include "store/DataModule.h"

#include <QString>
#include <QTemporaryDir>

using namespace paramconfig;

class PgCluster
{
public:
    PgCluster();
    ~PgCluster();
    Q_DISABLE_COPY_MOVE(PgCluster)

    // False, with error(), when the server could not be made or started; the
    // error says so plainly when no PostgreSQL server is installed.
    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // Stops the server (fast shutdown: clients are cut off) and starts it
    // again on the same port; false, with error(), when that fails.
    bool stop();
    bool start();

    // Where a connection finds the server, as user and database.
    ServerSettings settings(const QString& database, const QString& user = Superuser()) const;

    // Makes the server take TLS connections on 127.0.0.1 as well (its socket
    // stays): it shows the certificate with its key, and a client must show a
    // certificate the authority caFile signed whose name is the user it
    // connects as (no password). Restarts the server; false, with error().
    bool enableTls(const QString& certFile, const QString& keyFile, const QString& caFile);
    // Where a connection finds the server over TCP and TLS: host "localhost",
    // verify-full, no certificate of its own yet.
    ServerSettings tlsSettings(const QString& database, const QString& user) const;
    // The superuser initdb made.
    static QString Superuser() { return QStringLiteral("postgres"); }

    // Runs statements as the superuser in the database ("postgres" for
    // creating and dropping databases); false, with error(), when one fails.
    bool exec(const QString& database, const QStringList& statements);
    // A new empty database of this name (dropped first when it is there).
    bool freshDatabase(const QString& name);

private:
    bool run(const QString& program, const QStringList& arguments);
    QString m_bin;
    QTemporaryDir m_dir;
    int m_port = 0;
    bool m_started = false;
    bool m_tcp = false;
    QString m_error;
};
