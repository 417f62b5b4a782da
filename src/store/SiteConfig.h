#pragma once

#include <QString>

namespace paramconfig {

// A site-wide Config.ini (found by SetUpAppDirectory, base/AppDir.h) may point
// every user of the computer at one shared SQLite database:
//   [Site]
//   Database=/srv/paramconfig/ParamConfig.db
// A relative path counts from the site file's folder. The key is read from
// the site file on every start, so a change there reaches every user, also
// those whose data folder was laid out before.
namespace SiteKeys {
inline const QString Section = QStringLiteral("Site");
inline const QString Database = QStringLiteral("Database");
inline const QString Name = QStringLiteral("Name");
} // namespace SiteKeys

// The SQLite database the program opens in database mode "2": the site's
// shared file when the site configuration names one, else ParamConfig.db in
// the application directory.
QString SqliteDatabasePath();

// The site's name for the reports it prints (the trail's), from the site
// file's [Site] Name=, else from Config.ini's; empty when neither names one.
QString SiteName();

} // namespace paramconfig
