/*
 * Finds the site's shared SQLite path and the site's name. Both read the [Site] section of the
 * site file, and the name falls back to the Config.ini beside the program.
 */
#include "SiteConfig.h"

#include "base/AppDir.h"
#include "base/IniFile.h"
#include "base/Text.h"

#include <QDir>
#include <QFileInfo>

namespace paramconfig {

QString SqliteDatabasePath()
{
    const QString site = SiteConfigPath();
    if (!site.isEmpty()) {
        // Values made only of blanks count as unset and fall through to the default file.
        const QString value = IniFile(site).readString(SiteKeys::Section, SiteKeys::Database, QString());
        const QString shared = TrimAsciiBlanks(value);
        if (!shared.isEmpty())
            return QDir::toNativeSeparators(QFileInfo(site).dir().absoluteFilePath(shared));
    }
    return AppFilePath(QStringLiteral("ParamConfig.db"));
}

QString SiteName()
{
    const QString site = SiteConfigPath();
    // The site file is tried first. An empty path or a file that does not exist is skipped.
    for (const QString& file : {site, AppFilePath(QStringLiteral("Config.ini"))}) {
        if (file.isEmpty() || !QFileInfo::exists(file))
            continue;
        const QString name =
            TrimAsciiBlanks(IniFile(file).readString(SiteKeys::Section, SiteKeys::Name, QString()));
        if (!name.isEmpty())
            return name;
    }
    return {};
}

} // namespace paramconfig
