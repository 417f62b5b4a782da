#pragma once

#include <QSqlDatabase>
#include <QString>

#include <chrono>

namespace paramconfig {

struct TAppConfig;

// The data module: the program's database connections. One instance lives from
// the start of the start-up sequence to the end of the program; creating it
// makes file writes fail rather than end the program at the file-size limit
// (IgnoreFileSizeSignal), after which start-up reads Config.ini
// (LoadAppConfig) and reports the program's files that are symbolic links
// (LinkedProgramFiles, never written through); destroying it closes the
// connections.
class TFDM
{
public:
    TFDM();
    ~TFDM();
    Q_DISABLE_COPY_MOVE(TFDM)
};

// Opens the connection selected by AppConfig().DBMod and returns whether it is
// usable; shows no message. The four texts are used by mode "0" only.
//   "2": SQLite, the existing ParamConfig.db beside the program (never created);
//        a corrupt file, a non-database or a locked database fails here, and
//        so does one with a symbolic link in the place of its journal. The
//        tables it lacks are added (store/Schema.h, UpdateSchema); one that
//        cannot be written then is opened for reading as it is, one whose
//        update fails is not opened. A file without any table is opened as it is.
//   "0": SQL Server through ODBC (FreeTDS); "1": Data.mdb through ODBC (MDB
//        tools). Both fail cleanly, within AppConfig().ConnectTimeout seconds
//        at most, where no driver or server is there or the server does not
//        answer.
//   "3": PostgreSQL, the server Config.ini names (ConnectServer with
//        ServerSettingsOf(AppConfig()); the four texts are not used).
//   anything else: false.
// A previous connection of the same kind is closed first.
bool ConnectDatabase(const QString& password, const QString& user, const QString& database,
                     const QString& server, QString* error = nullptr);

// The connection every statement of the store runs on (Operators, the
// sign-in guard, LogOper, UploadHistory): SQLite in mode "2", the PostgreSQL
// server in mode "3"; open only after a successful ConnectDatabase. Queries:
//   QSqlQuery query(ZConnection());
QSqlDatabase ZConnection();
// The ODBC connection of modes "0" and "1", on which the maintenance
// statements run (open only after a successful ConnectDatabase in those modes).
QSqlDatabase ADOConnect();
inline const QString kAdoConnectName = QStringLiteral("ADOConnect");

// Opens ADOConnect with an ODBC connection string (what modes "0" and "1" do
// with theirs), closing it first if it is open. Fails, with the driver's
// message, within loginTimeoutSeconds (1 at least) when the server does not
// answer.
bool ConnectAdo(const QString& connectionString, int loginTimeoutSeconds, QString* error = nullptr);

// The DRIVER value for an ODBC connection string: the driver's library in the
// system's ODBC driver folder when it is there, so that no registration in
// odbcinst.ini is needed; otherwise the name under which the driver may be
// registered, braced.
QString OdbcDriver(const QString& library, const QString& registeredName);

// The PostgreSQL server of mode "3" and how long it may take to answer.
struct ServerSettings
{
    QString host; // a name, an address, or a folder holding the server's socket
    QString port;
    QString database;
    QString user;
    QString password;
    QString sslMode;
    // The desk's client certificate and its key, and the root certificate
    // the server's must chain to: absolute paths, or empty for libpq's own
    // default (the files under ~/.postgresql). With a client certificate a
    // desk needs no password; the server maps the certificate's name to the
    // user.
    QString sslCert;
    QString sslKey;
    QString sslRootCert;
    int timeoutSeconds = 5;
};
ServerSettings ServerSettingsOf(const TAppConfig& config);

// Opens ZConnection on the server and brings its tables up to date
// (store/Schema.h, UpdateSchema: one transaction under an advisory lock, so
// that two desks starting together do not both migrate). Waits for the
// server at most timeoutSeconds: to connect, for a lock, and for a lost
// network (TCP user timeout and keep-alives). A schema that is behind and
// cannot be brought up to date by this user fails the connection: the
// schema's owner applies the migrations (ApplyServerMigrations).
bool ConnectServer(const ServerSettings& settings, QString* error = nullptr);
// Opens a server connection under another name (the commands, tests), without
// touching its tables.
bool OpenServerConnection(const ServerSettings& settings, const QString& name, QString* error = nullptr);

// Before a statement: a server connection that was closed because the server
// went away is opened again (within its timeout); false, with why, when the
// server still cannot be reached. Other connections pass as they are. A
// session a sign-in started on the connection is named on it again.
bool ReopenIfLost(const QSqlDatabase& db, QString* error);
// On a server connection of a desk's role, which holds no right on the
// tables: names the views it reads through (schema paramconfig_read, made by
// the migrations) first in the connection's search path, so that the
// program's statements read them under the tables' names. Other connections
// pass as they are. Done by OpenServerConnection and ReopenIfLost.
bool ReadThroughDeskViews(const QSqlDatabase& db, QString* error);
// The property of a server connection's driver that keeps the token of the
// session a sign-in started on it (the server's setting paramconfig.session).
inline constexpr const char* kServerSession = "paramconfig.session";
// The ID of the operator whose session that is.
inline constexpr const char* kServerSessionOperator = "paramconfig.sessionOperator";
// The operator signed in on a server connection (the server records an
// upload only in that operator's name); empty for any other connection.
QString ServerSessionOperator(const QSqlDatabase& db);
// After a failed statement: when it failed because the connection to the
// server is lost, closes the connection so that the next statement opens it
// again, and returns the reason in words a user can act on; otherwise an
// empty text.
QString ForgetLostConnection(const QSqlDatabase& db, const QSqlError& error);

// Closes and removes both connections (the data module's destructor; tests).
void CloseDatabase();

// How long a statement waits for a database locked by another program before
// it fails with "database is locked": kDatabaseBusyTimeoutMs unless a test
// sets a shorter wait. The SQLite connection takes the wait in force when
// ConnectDatabase opens it.
constexpr int kDatabaseBusyTimeoutMs = 2000;
void SetDatabaseBusyTimeout(std::chrono::milliseconds wait);
std::chrono::milliseconds DatabaseBusyTimeout();

} // namespace paramconfig
