/*
 * Supplies two site-wide settings from the site Config.ini: the path of the shared SQLite database
 * and the code page for legacy Config.ini files. Each falls back when there is no site file or its
 * key is blank once trimmed.
 */
#include "SiteConfig.h"

#include "app/AppDir.h"
#include "data/IniFile.h"
#include "data/Shared.h"

#include <QDir>
#include <QFileInfo>

QString SqliteDatabasePath()
{
    const QString site = SiteConfigPath();
    if (!site.isEmpty()) {
        const QString value = TIniFile(site).readString(SiteKeys::Section, SiteKeys::Database, QString());
        const QString shared = TrimAsciiBlanks(value);
        if (!shared.isEmpty())
            return QDir::toNativeSeparators(QFileInfo(site).dir().absoluteFilePath(shared));
    }
    return AppFilePath(QStringLiteral("ParamConfig.db"));
}

QString SiteCodePage()
{
    const QString site = SiteConfigPath();
    if (site.isEmpty())
        return {};
    // The site file itself is read in Windows-1252: a code page name is ASCII.
    return TrimAsciiBlanks(
        TIniFile(site, QString()).readString(SiteKeys::Section, SiteKeys::CodePage, QString()));
}
