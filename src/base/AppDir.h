#pragma once

#include "base/Result.h"

#include <QString>
#include <QStringList>

namespace paramconfig {

// Everything that lies "beside the executable" (Config.ini, ParamConfig.db,
// the workbook template) is found in one application directory, chosen once
// at start-up by SetUpAppDirectory():
// - the executable's own folder when it holds Config.ini: a portable copy, the
//   build folder, a test. Nothing is looked up anywhere else.
// - otherwise the user's data folder (QStandardPaths::AppDataLocation, e.g.
//   ~/.local/share/paramconfig), as for a program installed into /usr/bin.
//   On the first start there it is laid out from the defaults installed with
//   the program; a site-wide Config.ini in the system configuration folder
//   (e.g. /etc/xdg/paramconfig/Config.ini) takes the place of the default one.
QString AppDirectory();
// AppDirectory() joined with a file name, using the native separator.
QString AppFilePath(const QString& fileName);
// Joins a directory and a file name with the native separator, always adding one.
QString JoinNative(const QString& dir, const QString& fileName);

enum class AppDirMode {
    Portable, // everything beside the executable
    PerUser,  // the user's data folder
};

// Where the application directory is; not ok, with the reason, when the
// user's data folder could not be laid out.
struct AppDirSetup : Result
{
    QString directory;
    AppDirMode mode = AppDirMode::Portable;
    QString siteConfig;  // the site-wide Config.ini found (per-user mode only), else empty
    QStringList laidOut; // files copied from the defaults in this run
};

// The files the program keeps in its application directory and the defaults
// that lay out a new user's data folder.
const QStringList& AppDirFiles();

// Chooses the application directory as described above and makes
// AppDirectory() return it. Copies of the defaults are readable and writable
// by their owner only, in a folder only the owner may enter. Every start lays
// out again a file missing from the user's data folder (Config.ini last), so
// a lost database or template comes back as delivered; a file already there
// is never replaced, with one exception: the workbook template, while the
// user's copy is still the untouched default it was laid out from (its
// SHA-256 is recorded beside it), follows a newer default from an upgrade.
AppDirSetup SetUpAppDirectory(const QString& executableDir, const QString& defaultsDir);
// The same for this program: its own folder and the defaults installed with it.
AppDirSetup SetUpAppDirectory();
// Where the defaults are installed with this program (/usr/share/paramconfig
// for /usr/bin/paramconfig), found from the program's own folder.
QString InstalledDefaultsFolder();
// The mode chosen by SetUpAppDirectory (portable until then).
AppDirMode CurrentAppDirMode();
// Tests: puts the application directory elsewhere, as if chosen in the given
// mode; an empty directory restores the one chosen by SetUpAppDirectory.
void SetAppDirectory(const QString& dir, AppDirMode mode = AppDirMode::Portable);
// The site-wide Config.ini in effect, empty when there is none or in the portable mode.
QString SiteConfigPath();
// The default that a missing file of the application directory is laid out
// from: the site-wide Config.ini for Config.ini when there is one, else the
// file among the installed defaults. Empty when there is none.
QString DefaultFilePath(const QString& fileName);
// Where the SHA-256 of the template last laid out is kept, in the application directory.
inline constexpr const char* kTemplateRecordName = ".default-template.sha256";

// Where the save dialogs propose new profiles and workbooks: the application
// directory in the portable mode, the user's documents folder otherwise.
QString DocumentFolder();
QString DocumentFilePath(const QString& fileName);

// The name of the program's own file that a save to path would replace, or
// empty when path is none of them. Own files are those in the application
// directory (Config.ini, ParamConfig.db with the files SQLite keeps beside it,
// barcode.ini, the workbook template) and the program itself. A name that
// differs only in case counts (the directory may lie on a drive that ignores
// case), and so does another path to the same file (a link).
QString ProgramFileAt(const QString& path);
// The message that refuses such a save, or empty when path is not one of them.
QString ProgramFileRefusal(const QString& path);

// The files the program writes in place in its application directory
// (Config.ini, barcode.ini, the files SQLite keeps beside ParamConfig.db)
// that are symbolic links, each as "link -> target". None of them is ever
// written through; start-up reports them.
QStringList LinkedProgramFiles();
// The same for the files SQLite keeps beside the database at path (its
// journal and write-ahead log), which lie beside the file the path leads to.
QStringList LinkedDatabaseSideFiles(const QString& databasePath);

} // namespace paramconfig
