#include "DataModule.h"

#include "base/AppDir.h"
#include "base/AtomicFile.h"
#include "store/AppConfig.h"
#include "store/Schema.h"
#include "store/SiteConfig.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(DataModule)
};

} // namespace

namespace {

const QString kSqliteName = QStringLiteral("ZConnection");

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
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kDatabaseBusyTimeoutMs));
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
    const TSchemaUpdate update = UpdateSchema(db);
    if (update.outcome == TSchemaUpdate::Outcome::Failed) {
        Fail(error, Words::tr("The database could not be brought up to date: %1").arg(update.error));
        db.close();
        return false;
    }
    return true;
}

} // namespace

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
    if (mode == QLatin1String("0")) {
        // The protocol version is fixed: left to "auto", FreeTDS follows a
        // login that timed out with one in the Sybase dialect, which a silent
        // server leaves waiting for ever. 7.4 is what current SQL Servers
        // speak; older ones answer with their own version.
        const QString connection =
            QStringLiteral("DRIVER=%1;SERVER=%2;DATABASE=%3;UID=%4;PWD=%5;TDS_Version=7.4")
                .arg(OdbcDriver(QStringLiteral("libtdsodbc.so"), QStringLiteral("FreeTDS")),
                     OdbcValue(server), OdbcValue(database), OdbcValue(user), OdbcValue(password));
        return ConnectAdo(connection, error);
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
            error);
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

bool ConnectAdo(const QString& connectionString, QString* error)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC"))) {
        Fail(error, Words::tr("No ODBC driver is installed."));
        return false;
    }
    QSqlDatabase db = Prepare(QStringLiteral("QODBC"), kAdoConnectName);
    db.setDatabaseName(connectionString);
    // Only the login is limited: a maintenance statement on a large table may
    // rightly take longer than any fixed time.
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(kLoginTimeoutSeconds));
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

void CloseDatabase()
{
    for (const QString& name : {kSqliteName, kAdoConnectName}) {
        if (!QSqlDatabase::contains(name))
            continue;
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}
