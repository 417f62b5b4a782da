#include "DataModule.h"

#include "base/AppDir.h"
#include "base/AtomicFile.h"
#include "base/Text.h"
#include "store/AppConfig.h"
#include "store/Schema.h"
#include "store/SiteConfig.h"
#include "store/SqlDialect.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <utility>

namespace paramconfig {

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(DataModule)
};

} // namespace

namespace {

const QString kSqliteName = QStringLiteral("ZConnection");
std::chrono::milliseconds g_busyTimeout{kDatabaseBusyTimeoutMs};

#ifndef PARAM_ODBC_DRIVER_DIR
#define PARAM_ODBC_DRIVER_DIR "/usr/lib/odbc"
#endif

void Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// A value inside an ODBC connection string, braced so that ';' or '=' in it
// cannot add attributes.
QString OdbcValue(const QString& value)
{
    QString braced = value;
    braced.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + braced + QLatin1Char('}');
}

// A value of a libpq connection string, quoted, so that blanks, quotes and
// backslashes in it stay part of it.
QString ConnInfoValue(const QString& value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Reuses the named connection (closing it) or adds it; one of another driver
// is replaced.
QSqlDatabase Prepare(const QString& driver, const QString& name)
{
    if (QSqlDatabase::contains(name)) {
        bool sameDriver = false;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
            sameDriver = db.driverName() == driver;
        }
        if (sameDriver)
            return QSqlDatabase::database(name, false);
        QSqlDatabase::removeDatabase(name);
    }
    return QSqlDatabase::addDatabase(driver, name);
}

bool ConnectSqlite(QString* error)
{
    const QString path = SqliteDatabasePath();
    // SQLite would quietly create an empty database in place of a missing file.
    if (!QFileInfo(path).isFile()) {
        Fail(error, Words::tr("The database file %1 does not exist or is not a file.").arg(path));
        return false;
    }
    // SQLite would write its journal through a link, to wherever it leads.
    if (const QStringList links = LinkedDatabaseSideFiles(path); !links.isEmpty()) {
        Fail(error, Words::tr("The database %1 is not opened: beside it, %2 is a symbolic link, through "
                              "which the database would write elsewhere.")
                        .arg(path, links.join(QStringLiteral(", "))));
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        Fail(error, Words::tr("The SQLite driver is not available."));
        return false;
    }
    QSqlDatabase db = Prepare(QStringLiteral("QSQLITE"), kSqliteName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(g_busyTimeout.count()));
    if (!db.open()) {
        Fail(error, db.lastError().text());
        return false;
    }
    // Opening does not read the file; this does, so that a corrupt file, a
    // non-database or a locked database is found now.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master")) || !probe.next()) {
        Fail(error, probe.lastError().text());
        probe.finish();
        db.close();
        return false;
    }
    const bool empty = probe.value(0).toInt() == 0;
    probe.finish();
    // The tables the database lacks, added in one transaction. A database
    // that cannot be written now keeps its tables and is still read; what
    // needs the missing ones fails with the reason when it is used. A file
    // without any table (a copy that failed) is left as it is: made into a
    // database without accounts, nobody could sign in, and nothing would say why.
    if (empty)
        return true;
    const SchemaUpdate update = UpdateSchema(db);
    if (update.outcome == SchemaUpdate::Outcome::Failed) {
        Fail(error, Words::tr("The database could not be brought up to date: %1").arg(update.reason));
        db.close();
        return false;
    }
    return true;
}

// libpq's sslmode values; another is refused before anything is sent.
bool KnownSslMode(const QString& mode)
{
    static const QStringList modes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                                      QStringLiteral("prefer"),    QStringLiteral("require"),
                                      QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes.contains(mode);
}

bool ConnectPostgreSql(const ServerSettings& settings, QString* error)
{
    if (!OpenServerConnection(settings, kSqliteName, error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(kSqliteName, false);
    const SchemaUpdate update = UpdateSchema(db);
    if (update.outcome == SchemaUpdate::Outcome::Current || update.outcome == SchemaUpdate::Outcome::Updated)
        return true;
    // A desk's role may not change the tables: the owner applies them.
    Fail(error, QCoreApplication::translate("DataModule",
                                            "The database on the server could not be brought up to date "
                                            "(the schema's owner applies the migrations with "
                                            "paramconfig --apply-migrations): %1")
                    .arg(update.reason));
    db.close();
    return false;
}

} // namespace

ServerSettings ServerSettingsOf(const TAppConfig& config)
{
    ServerSettings settings;
    settings.host = TrimAsciiBlanks(config.PgHost);
    settings.port = TrimAsciiBlanks(config.PgPort);
    settings.database = TrimAsciiBlanks(config.PgDatabase);
    settings.user = TrimAsciiBlanks(config.PgUser);
    settings.password = TrimAsciiBlanks(config.PgPassword);
    settings.sslMode = TrimAsciiBlanks(config.PgSslMode);
    // A relative path is one beside the program's other files.
    const auto path = [](const QString& value) {
        const QString trimmed = TrimAsciiBlanks(value);
        return trimmed.isEmpty() || QFileInfo(trimmed).isAbsolute() ? trimmed : AppFilePath(trimmed);
    };
    settings.sslCert = path(config.PgSslCert);
    settings.sslKey = path(config.PgSslKey);
    settings.sslRootCert = path(config.PgSslRootCert);
    settings.timeoutSeconds = config.ConnectTimeout;
    return settings;
}

bool OpenServerConnection(const ServerSettings& settings, const QString& name, QString* error)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        Fail(error, QCoreApplication::translate("DataModule", "The PostgreSQL driver is not available."));
        return false;
    }
    const QString sslMode = settings.sslMode.isEmpty() ? ConfigDefaults::PgSslMode : settings.sslMode;
    if (!KnownSslMode(sslMode)) {
        Fail(error, QCoreApplication::translate("DataModule", "The SSL mode %1 is not known.").arg(sslMode));
        return false;
    }
    bool numeric = false;
    const int port = settings.port.isEmpty() ? ConfigDefaults::PgPort.toInt() : settings.port.toInt(&numeric);
    if (!settings.port.isEmpty() && (!numeric || port < 1 || port > 65535)) {
        Fail(error, QCoreApplication::translate("DataModule", "The port %1 is not a number from 1 to 65535.")
                        .arg(settings.port));
        return false;
    }
    QString certificates;
    for (const auto& [key, file] :
         {std::pair{"sslcert", settings.sslCert}, std::pair{"sslkey", settings.sslKey},
          std::pair{"sslrootcert", settings.sslRootCert}}) {
        if (file.isEmpty())
            continue;
        // Qt hands the options to libpq with each ';' made a blank.
        if (file.contains(QLatin1Char(';'))) {
            Fail(error, QCoreApplication::translate(
                            "DataModule",
                            "The path %1 contains a semicolon, which the PostgreSQL driver cannot take.")
                            .arg(file));
            return false;
        }
        certificates += QStringLiteral("%1=%2;").arg(QLatin1String(key), ConnInfoValue(file));
    }
    const int seconds = std::clamp(settings.timeoutSeconds, 1, kMaxConnectTimeout);
    QSqlDatabase db = Prepare(QStringLiteral("QPSQL"), name);
    db.setHostName(settings.host);
    db.setPort(port);
    db.setDatabaseName(settings.database);
    db.setUserName(settings.user);
    db.setPassword(settings.password);
    // Nothing waits longer than the timeout: the connection itself, a
    // statement or a lock another desk holds, and a network that stopped
    // answering (data not acknowledged; probes of an idle wait unanswered).
    db.setConnectOptions(certificates +
                         QStringLiteral("connect_timeout=%1;sslmode=%2;tcp_user_timeout=%3;keepalives=1;"
                                        "keepalives_idle=1;keepalives_interval=1;keepalives_count=%1;"
                                        "application_name=paramconfig;"
                                        "options='-c lock_timeout=%3 -c statement_timeout=%3'")
                             .arg(seconds)
                             .arg(sslMode)
                             .arg(seconds * 1000));
    if (!db.open()) {
        Fail(error, db.lastError().text());
        return false;
    }
    if (!ReadThroughDeskViews(db, error)) {
        db.close();
        return false;
    }
    return true;
}

bool ConnectServer(const ServerSettings& settings, QString* error)
{
    return ConnectPostgreSql(settings, error);
}

bool ReadThroughDeskViews(const QSqlDatabase& db, QString* error)
{
    if (!IsPostgreSql(db))
        return true;
    // Only a role that may not read the tables themselves (a desk's): the
    // schema's owner and the tools it runs keep reading the tables.
    QSqlQuery query(db);
    if (query.exec(QStringLiteral(
            "select set_config('search_path', 'paramconfig_read, ' || current_setting('search_path'), false) "
            "where to_regnamespace('paramconfig_read') is not null "
            "and has_schema_privilege('paramconfig_read', 'USAGE') "
            "and not has_table_privilege(to_regclass('logoper'), 'SELECT')")))
        return true;
    Fail(error, query.lastError().text());
    return false;
}

bool ReopenIfLost(const QSqlDatabase& db, QString* error)
{
    if (!IsPostgreSql(db) || db.isOpen())
        return true;
    QSqlDatabase reopened = db;
    if (reopened.open()) {
        if (!ReadThroughDeskViews(reopened, error))
            return false;
        const QString token = reopened.driver()->property(kServerSession).toString();
        if (token.isEmpty())
            return true;
        QSqlQuery query(reopened);
        if (query.prepare(QStringLiteral("select set_config('paramconfig.session', ?, false)"))) {
            query.addBindValue(token);
            if (query.exec())
                return true;
        }
        Fail(error, query.lastError().text());
        return false;
    }
    Fail(error, QCoreApplication::translate("DataModule", "The database server cannot be reached: %1")
                    .arg(reopened.lastError().text().trimmed()));
    return false;
}

QString ServerSessionOperator(const QSqlDatabase& db)
{
    if (!IsPostgreSql(db) || !db.driver() || db.driver()->property(kServerSession).toString().isEmpty())
        return {};
    return db.driver()->property(kServerSessionOperator).toString();
}

QString ForgetLostConnection(const QSqlDatabase& db, const QSqlError& error)
{
    if (!IsConnectionLoss(db, error))
        return QString();
    QSqlDatabase lost = db;
    lost.close();
    return QCoreApplication::translate("DataModule", "The connection to the database server was lost: %1")
        .arg(error.text().trimmed());
}

TFDM::TFDM()
{
    // The program writes files from here on (Config.ini, the database, the
    // settings texts); one that reaches the file-size limit must fail and be
    // reported, not end the program.
    IgnoreFileSizeSignal();
}

TFDM::~TFDM()
{
    CloseDatabase();
}

bool ConnectDatabase(const QString& password, const QString& user, const QString& database,
                     const QString& server, QString* error)
{
    const QString mode = AppConfig().DBMod;
    if (mode == QLatin1String("2"))
        return ConnectSqlite(error);
    if (IsPostgreSqlMode(mode))
        return ConnectPostgreSql(ServerSettingsOf(AppConfig()), error);
    if (mode == QLatin1String("0")) {
        // The protocol version is fixed: left to "auto", FreeTDS follows a
        // login that timed out with one in the Sybase dialect, which a silent
        // server leaves waiting for ever. 7.4 is what current SQL Servers
        // speak; older ones answer with their own version.
        const QString connection =
            QStringLiteral("DRIVER=%1;SERVER=%2;DATABASE=%3;UID=%4;PWD=%5;TDS_Version=7.4")
                .arg(OdbcDriver(QStringLiteral("libtdsodbc.so"), QStringLiteral("FreeTDS")),
                     OdbcValue(server), OdbcValue(database), OdbcValue(user), OdbcValue(password));
        return ConnectAdo(connection, AppConfig().ConnectTimeout, error);
    }
    if (mode == QLatin1String("1")) {
        const QString path = AppFilePath(QStringLiteral("Data.mdb"));
        if (!QFileInfo(path).isFile()) {
            Fail(error, Words::tr("The database file %1 does not exist.").arg(path));
            return false;
        }
        // The MDB tools driver takes the path up to the next ';' and no braces.
        if (path.contains(QLatin1Char(';'))) {
            Fail(error,
                 Words::tr("The path %1 contains a semicolon, which the ODBC driver cannot take.").arg(path));
            return false;
        }
        // The driver reads the file whatever its password; the password is
        // passed for a driver that checks it.
        return ConnectAdo(
            QStringLiteral("DRIVER=%1;DBQ=%2;PWD=350746")
                .arg(OdbcDriver(QStringLiteral("libmdbodbc.so"), QStringLiteral("MDBTools")), path),
            AppConfig().ConnectTimeout, error);
    }
    Fail(error, Words::tr("Unknown database mode \"%1\".").arg(mode));
    return false;
}

QSqlDatabase ZConnection()
{
    return QSqlDatabase::database(kSqliteName, false);
}

QSqlDatabase ADOConnect()
{
    return QSqlDatabase::database(kAdoConnectName, false);
}

bool ConnectAdo(const QString& connectionString, int loginTimeoutSeconds, QString* error)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC"))) {
        Fail(error, Words::tr("No ODBC driver is installed."));
        return false;
    }
    QSqlDatabase db = Prepare(QStringLiteral("QODBC"), kAdoConnectName);
    db.setDatabaseName(connectionString);
    // Only the login is limited: a maintenance statement on a large table may
    // rightly take longer than any fixed time. No time at all (0) would be
    // no limit.
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1")
                             .arg(std::clamp(loginTimeoutSeconds, 1, kMaxConnectTimeout)));
    if (!db.open()) {
        Fail(error, db.lastError().text());
        return false;
    }
    return true;
}

QString OdbcDriver(const QString& library, const QString& registeredName)
{
    const QString path = QStringLiteral(PARAM_ODBC_DRIVER_DIR "/") + library;
    if (QFileInfo(path).isFile())
        return path;
    return QLatin1Char('{') + registeredName + QLatin1Char('}');
}

void SetDatabaseBusyTimeout(std::chrono::milliseconds wait)
{
    g_busyTimeout = wait;
}

std::chrono::milliseconds DatabaseBusyTimeout()
{
    return g_busyTimeout;
}

void CloseDatabase()
{
    for (const QString& name : {kSqliteName, kAdoConnectName}) {
        if (!QSqlDatabase::contains(name))
            continue;
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

} // namespace paramconfig
