#pragma once

#include "base/Result.h"

#include <QString>

namespace paramconfig {

// The values of Config.ini the program keeps in memory, read once at start-up
// by LoadAppConfig and never reloaded. Each field holds at most the number of
// characters noted; a longer stored value is cut.
struct TAppConfig
{
    QString DBMod;       // 1: database mode, "2" = SQLite, "3" = PostgreSQL server
    QString DBSource;    // 50: SQL Server data source   (mode "0" only)
    QString DBName;      // 20: SQL Server catalog       (mode "0" only)
    QString SQLPassWord; // 12: SQL Server password      (mode "0" only)
    QString SQLUser;     // 10: SQL Server user          (mode "0" only)
    // The PostgreSQL server of mode "3" (read in every mode): [Server]
    // PgHost, PgDatabase, PgUser, PgPassword (stored scrambled), PgPort and
    // PgSslMode (plain), the desk's own TLS certificate and key and the
    // certificate of the site's authority that signed the server's
    // (PgSslCert, PgSslKey, PgSslRootCert: paths, plain, a relative one from
    // the application directory; empty: not used), and ConnectTimeout in
    // seconds (every mode's server).
    QString PgHost;         // 255
    QString PgPort;         // 5
    QString PgDatabase;     // 63
    QString PgUser;         // 63
    QString PgPassword;     // 100
    QString PgSslMode;      // 11: libpq's sslmode, "prefer" by default
    QString PgSslCert;      // 1024
    QString PgSslKey;       // 1024
    QString PgSslRootCert;  // 1024
    int ConnectTimeout = 5; // seconds a server may take to answer, 1 to 300
    QString CId;            // 2
    QString SMS;            // 5
    QString AutoS;          // 2
    QString Sound;          // 1
    QString SPWS;           // 1: "1" pre-fills the login
    QString ComPort;        // 5
    QString BaudRate;       // 4
    QString Center;         // 20
};

// The process-wide instance.
TAppConfig& AppConfig();

// Fills AppConfig() from AppFilePath("Config.ini"). A missing file and a file
// that cannot be read fail, each with its own message (the latter with the
// path and the system's reason), which the window shows as a warning with
// caption "系统提示"; every value then takes its default.
Result LoadAppConfig();

// Defaults of the keys whose value is ours to choose.
namespace ConfigDefaults {
inline const QString SQLPassWord = QStringLiteral("sa");
inline const QString SQLUser = QStringLiteral("sa");
inline const QString SmsCenter = QStringLiteral("+8613800755500");
inline const QString PgHost = QStringLiteral("localhost");
inline const QString PgPort = QStringLiteral("5432");
inline const QString PgDatabase = QStringLiteral("paramconfig");
inline const QString PgUser = QStringLiteral("paramdesk");
inline const QString PgSslMode = QStringLiteral("prefer");
inline constexpr int ConnectTimeout = 5;
} // namespace ConfigDefaults
inline constexpr int kMaxConnectTimeout = 300;

// The scrambler of the stored connection values ([Server] DBSource, DBName,
// PassWord, SQLUser, and PgHost, PgDatabase, PgUser, PgPassword). Stored files depend on this exact
// arithmetic, including its uneven wraps: a few characters (the exclamation mark among them) do not come back
// unchanged. Blanks, '~' and everything above code 125 pass as they are.
QString EncodeConfigField(const QString& plain);
QString DecodeConfigField(const QString& stored);

// The 93 characters the scrambler writes, indexed 0 to 92.
const QString& ConfigScrambleAlphabet();

// Whether a value comes back from the scrambler as it went in: one that does
// not (the exclamation mark, a character above code 125) would be stored as
// another value and is refused where it is typed.
bool SurvivesConfigScramble(const QString& plain);

// Whether a mode keeps the whole store (accounts, sign-in guard, log, upload
// history) on a PostgreSQL server: "3".
bool IsPostgreSqlMode(const QString& mode);

} // namespace paramconfig
