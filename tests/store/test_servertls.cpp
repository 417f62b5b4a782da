// A desk that reaches the site's server over TLS with a certificate of its
// own: Config.ini names the files and holds no password; the server's
// certificate is verified against the site's authority and its name, and a
// server or a desk that cannot prove who it is is refused.
#include "PgCluster.h"
#include "TestAppDir.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace paramconfig;

namespace {

// Database created fresh for this test; the desk's Config.ini and the refused connections all
// point at it.
const QString kDatabase = QStringLiteral("tls");
// Login role for the desk; the desk certificate's common name is the same string, and the query
// check compares current_user with it.
const QString kDesk = QStringLiteral("paramdesk");

// An authority's, a server's and a client's extensions; names come with -subj.
const QByteArray kOpenSslConfig = R"(
[req]
distinguished_name = dn
[dn]
[authority]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = CA:FALSE
subjectAltName = DNS:localhost
[client]
basicConstraints = CA:FALSE
)";

// Certificates as a site makes them with openssl: two authorities (the
// site's, and a stranger's), a server certificate for "localhost" and desk
// certificates, each signed by the site's authority unless said otherwise.
class Certificates
{
public:
    // openssl.cnf is written once, into the temporary directory; a failure is kept in m_error
    // rather than thrown, so initTestCase can report it through ok() and error().
    Certificates()
    {
        QFile config(path(QStringLiteral("openssl.cnf")));
        // Failing to open the file and a failed write (negative result) leave the same message.
        if (!config.open(QIODevice::WriteOnly) || config.write(kOpenSslConfig) < 0)
            m_error = QStringLiteral("openssl.cnf could not be written");
    }

    // m_error is never cleared, so once any step fails ok() stays false for the object's lifetime.
    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    // Every generated file lives in the temporary directory, which QTemporaryDir removes when the
    // object is destroyed.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // name.crt and name.key for the common name; signed by the authority
    // `by` (its .crt and .key), or self-signed when by is empty.
    bool make(const QString& name, const QString& commonName, const QString& extensions,
              const QString& by = QStringLiteral("site-ca"))
    {
        // One openssl req -x509 call creates a new P-256 key without a passphrase (-nodes) and a
        // certificate valid for two days; extensions picks a section of openssl.cnf, e.g. "server"
        // adds the DNS:localhost subject alternative name.
        QStringList arguments = {QStringLiteral("req"),
                                 QStringLiteral("-x509"),
                                 QStringLiteral("-newkey"),
                                 QStringLiteral("ec"),
                                 QStringLiteral("-pkeyopt"),
                                 QStringLiteral("ec_paramgen_curve:prime256v1"),
                                 QStringLiteral("-nodes"),
                                 QStringLiteral("-days"),
                                 QStringLiteral("2"),
                                 QStringLiteral("-config"),
                                 path(QStringLiteral("openssl.cnf")),
                                 QStringLiteral("-extensions"),
                                 extensions,
                                 QStringLiteral("-subj"),
                                 QStringLiteral("/CN=") + commonName,
                                 QStringLiteral("-keyout"),
                                 path(name + QStringLiteral(".key")),
                                 QStringLiteral("-out"),
                                 path(name + QStringLiteral(".crt"))};
        // With -CA the certificate is signed by the named authority's key instead of its own, so
        // that authority's .crt and .key must already exist when make is called.
        if (!by.isEmpty())
            arguments << QStringLiteral("-CA") << path(by + QStringLiteral(".crt"))
                      << QStringLiteral("-CAkey") << path(by + QStringLiteral(".key"));
        QProcess openssl;
        // Merging stderr into stdout lets readAll below capture openssl's diagnostics for the
        // error message.
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), arguments);
        // Success needs all three: finished within sixty seconds, no crash, exit code zero; the
        // new key is then limited to its owner, and make returns whether that succeeded.
        if (openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit &&
            openssl.exitCode() == 0)
            return QFile::setPermissions(path(name + QStringLiteral(".key")),
                                         QFile::ReadOwner | QFile::WriteOwner);
        // On failure the full command line, Qt's process error and openssl's merged output go into
        // m_error; if openssl could not be started, errorString() carries that.
        m_error =
            QStringLiteral("openssl %1: %2 %3")
                .arg(arguments.join(u' '), openssl.errorString(), QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }

private:
    // Constructed before the constructor body runs, so its path exists when openssl.cnf is
    // written.
    QTemporaryDir m_dir;
    QString m_error;
};

} // namespace

// One server cluster and one set of certificates serve every test function; both are made in
// initTestCase, and the shared database connection is closed after each function.
class TestServerTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_certificates.ok(), qPrintable(m_certificates.error()));
        // Both authorities come first because later rows sign with them; an empty by leaves a
        // certificate self-signed. other-desk is signed by the site but names intruder, and
        // stranger-desk names the right role under the wrong authority.
        for (const auto& [name, commonName, extensions, by] :
             {std::tuple{"site-ca", "Site authority", "authority", ""},
              std::tuple{"stranger-ca", "Stranger authority", "authority", ""},
              std::tuple{"server", "localhost", "server", "site-ca"},
              std::tuple{"desk", "paramdesk", "client", "site-ca"},
              std::tuple{"other-desk", "intruder", "client", "site-ca"},
              std::tuple{"stranger-desk", "paramdesk", "client", "stranger-ca"}})
            QVERIFY2(m_certificates.make(QLatin1String(name), QLatin1String(commonName),
                                         QLatin1String(extensions), QLatin1String(by)),
                     qPrintable(m_certificates.error()));
        // Created only after the certificates exist, because enableTls below needs the server's
        // certificate and key and the site's authority.
        m_cluster = std::make_unique<PgCluster>();
        QVERIFY2(m_cluster->ok(), qPrintable(m_cluster->error()));
        QVERIFY2(m_cluster->freshDatabase(kDatabase), qPrintable(m_cluster->error()));
        // Both roles can log in; other-desk's certificate names intruder while that row connects
        // as paramdesk, so its refusal comes from the mismatch between name and role.
        QVERIFY2(m_cluster->exec(kDatabase, {QStringLiteral("create role %1 login").arg(kDesk),
                                             QStringLiteral("create role intruder login")}),
                 qPrintable(m_cluster->error()));
        // The third path is the authority the server is given for the certificates of the desks;
        // stranger-desk is not signed by it.
        QVERIFY2(m_cluster->enableTls(m_certificates.path(QStringLiteral("server.crt")),
                                      m_certificates.path(QStringLiteral("server.key")),
                                      m_certificates.path(QStringLiteral("site-ca.crt"))),
                 qPrintable(m_cluster->error()));
    }

    // QtTest calls cleanup after every test function, whether it passed or failed.
    void cleanup() { CloseDatabase(); }

    // Config.ini names the desk's files, relative ones from the application
    // directory, and no password: the desk signs in to the server by its
    // certificate, over TLS.
    void deskConnectsWithItsCertificate()
    {
        TestAppDir dir;
        // The files go under tls/ so Config.ini can name them relative to the application
        // directory.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("tls")));
        for (const QString& name :
             {QStringLiteral("desk.crt"), QStringLiteral("desk.key"), QStringLiteral("site-ca.crt")}) {
            QVERIFY(QFile::copy(m_certificates.path(name), dir.filePath(QStringLiteral("tls/") + name)));
            // The copies are given owner-only permissions, like the generated key.
            QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("tls/") + name),
                                          QFile::ReadOwner | QFile::WriteOwner));
        }
        // Only host and port are taken from the cluster's settings; database, user and file paths
        // are written by hand below.
        const ServerSettings server = m_cluster->tlsSettings(kDatabase, kDesk);
        // Certificate and key are relative paths, the root certificate an absolute one, so both
        // forms are read; host, database and user go through EncodeConfigField, while port and
        // paths are written as they are.
        QVERIFY(dir.writeFile(QStringLiteral("Config.ini"),
                              "[Server]\r\nDBMod=3\r\nPgHost=" + EncodeConfigField(server.host).toLatin1() +
                                  "\r\nPgPort=" + server.port.toLatin1() +
                                  "\r\nPgDatabase=" + EncodeConfigField(kDatabase).toLatin1() +
                                  "\r\nPgUser=" + EncodeConfigField(kDesk).toLatin1() +
                                  "\r\nPgSslMode=verify-full\r\nPgSslCert=tls/desk.crt\r\n"
                                  "PgSslKey=tls/desk.key\r\nPgSslRootCert=" +
                                  dir.filePath(QStringLiteral("tls/site-ca.crt")).toUtf8() + "\r\n"));
        QVERIFY(LoadAppConfig().ok);
        // No password is configured, so the sign-in below must rest on the certificate alone.
        QVERIFY(AppConfig().PgPassword.isEmpty());
        QString error;
        // The connection is registered as "desk", and the query below fetches it by that name
        // without opening it again.
        QVERIFY2(OpenServerConnection(ServerSettingsOf(AppConfig()), QStringLiteral("desk"), &error),
                 qPrintable(error));
        {
            QSqlQuery query(QSqlDatabase::database(QStringLiteral("desk"), false));
            // pg_stat_ssl has one row per backend process; filtering on pg_backend_pid() picks
            // this connection's row, whose ssl column tells whether it uses TLS.
            QVERIFY2(query.exec(QStringLiteral("select current_user, ssl from pg_stat_ssl where pid = "
                                               "pg_backend_pid()")) &&
                         query.next(),
                     qPrintable(query.lastError().text()));
            QCOMPARE(query.value(0).toString(), kDesk);
            QVERIFY(query.value(1).toBool());
        }
        // The query's scope has already ended, so no QSqlQuery still uses the connection when its
        // name is removed.
        QSqlDatabase::database(QStringLiteral("desk"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("desk"));
    }

    // Each way a connection can fail to prove who is at either end.
    void unprovenEndsAreRefused_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("desk");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("refusal");
        // Each row changes one thing from the working setup; refusal is a substring the error text
        // must contain.
        QTest::newRow("server signed by another authority") << "localhost" << kDesk << "desk"
                                                            << "stranger-ca"
                                                            << "certificate verify failed";
        QTest::newRow("server under another name") << "127.0.0.1" << kDesk << "desk"
                                                   << "site-ca"
                                                   << "does not match host name";
        // An empty desk leaves sslCert and sslKey unset, and only the word "certificate" is
        // expected in the error.
        QTest::newRow("desk without a certificate") << "localhost" << kDesk << ""
                                                    << "site-ca"
                                                    << "certificate";
        QTest::newRow("desk certificate of another role") << "localhost" << kDesk << "other-desk"
                                                          << "site-ca"
                                                          << "certificate authentication failed";
        QTest::newRow("desk certificate of another authority") << "localhost" << kDesk << "stranger-desk"
                                                               << "site-ca"
                                                               << "unknown ca";
        // No file named de;sk was made; the expected error must mention the semicolon in the path.
        QTest::newRow("path with a semicolon") << "localhost" << kDesk << "de;sk"
                                               << "site-ca"
                                               << "semicolon";
    }
    void unprovenEndsAreRefused()
    {
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, desk);
        QFETCH(QString, root);
        QFETCH(QString, refusal);
        // Starts from the cluster's TLS settings and overrides only host, root certificate and,
        // when the row names one, the desk's certificate and key.
        ServerSettings server = m_cluster->tlsSettings(kDatabase, user);
        server.host = host;
        server.sslRootCert = m_certificates.path(root + QStringLiteral(".crt"));
        if (!desk.isEmpty()) {
            server.sslCert = m_certificates.path(desk + QStringLiteral(".crt"));
            server.sslKey = m_certificates.path(desk + QStringLiteral(".key"));
        }
        QString error;
        // The connection must fail, and its error text must contain the row's refusal.
        QVERIFY(!OpenServerConnection(server, QStringLiteral("refused"), &error));
        QVERIFY2(error.contains(refusal), qPrintable(error));
        // Releasing the name lets the next data row register "refused" again.
        QSqlDatabase::removeDatabase(QStringLiteral("refused"));
    }

private:
    Certificates m_certificates;
    std::unique_ptr<PgCluster> m_cluster;
};

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestServerTls)
#include "test_servertls.moc"
