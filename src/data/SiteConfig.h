#pragma once

#include <QString>

// A site-wide Config.ini (found by SetUpAppDirectory, app/AppDir.h) may point
// every user of the computer at one shared SQLite database:
//   [Site]
//   Database=/srv/paramconfig/ParamConfig.db
// A relative path counts from the site file's folder. The key is read from
// the site file on every start, so a change there reaches every user, also
// those whose data folder was laid out before.
namespace SiteKeys {
inline const QString Section = QStringLiteral("Site");
inline const QString Database = QStringLiteral("Database");
inline const QString CodePage = QStringLiteral("CodePage");
} // namespace SiteKeys

// The SQLite database the program opens in database mode "2": the site's
// shared file when the site configuration names one, else ParamConfig.db in
// the application directory.
QString SqliteDatabasePath();

// The code page of Config.ini files without a byte-order mark that are not
// valid UTF-8 (files a Windows program wrote), as the site names it:
//   [Site]
//   CodePage=GBK
// Windows-1252 (an empty name) when there is no site file or it names none.
QString SiteCodePage();
