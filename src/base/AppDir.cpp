#include "AppDir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace paramconfig {

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(AppDir)
};

} // namespace

namespace {

const QString kConfigName = QStringLiteral("Config.ini");

QString g_override;
AppDirMode g_overrideMode = AppDirMode::Portable;
QString g_chosen;
AppDirMode g_mode = AppDirMode::Portable;
QString g_siteConfig;
QString g_defaultsDir;

// The files that lie beside the program and belong to it.
const char* const kProgramFiles[] = {
    "Config.ini",
    "ParamConfig.db",
    "ParamConfig.db-journal",
    "ParamConfig.db-wal",
    "ParamConfig.db-shm",
    "barcode.ini",
    "Thermal indicator settings, USER.xlsx",
    "UploadQueue.jsonl",
    kTemplateRecordName,
};

// The files SQLite keeps beside a database, by their suffix.
const char* const kDatabaseSideSuffixes[] = {"-journal", "-wal", "-shm"};

// "link -> target" when path is a symbolic link, else empty.
QString LinkEntry(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return {};
    return QStringLiteral("%1 -> %2")
        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(info.symLinkTarget()));
}

bool SameFile(const QString& a, const QString& b)
{
    struct stat sa;
    struct stat sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

QString Canonical(const QString& dir)
{
    return QFileInfo(dir).canonicalFilePath();
}

constexpr QFile::Permissions kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerOnlyFolder = kOwnerOnlyFile | QFile::ExeOwner;

// The first Config.ini in the system configuration folders (XDG_CONFIG_DIRS,
// /etc/xdg by default); the user's own configuration folder is not one of them.
QString FindSiteConfig()
{
    const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation)) {
        if (folder == userFolder)
            continue;
        QString path = QDir(folder).filePath(kConfigName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

// Creates the folder and each missing one above it (~/.local, ~/.local/share)
// for the owner only, as the XDG base directory rules ask of the
// folders a program creates; folders that exist are left as they are.
bool MakeOwnerOnlyPath(const QString& folder)
{
    QStringList missing;
    for (QString current = QDir::cleanPath(QDir(folder).absolutePath()); !QFileInfo::exists(current);) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString& dir : missing) {
        if (::mkdir(QFile::encodeName(dir).constData(), S_IRWXU) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool MakeOwnerOnlyFolder(const QString& folder, QString* error)
{
    if (QFileInfo(folder).isDir())
        return true;
    if (!MakeOwnerOnlyPath(folder) || !QFile::setPermissions(folder, kOwnerOnlyFolder)) {
        *error = Words::tr("The folder %1 could not be created.").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    return true;
}

enum class Existing { Keep, Replace };

// Copies under a temporary name and renames, so that an interrupted copy
// never leaves a partial file under the real name. An existing target is
// kept unless it is to be replaced.
bool CopyOwnerOnly(const QString& source, const QString& target, QString* error,
                   Existing existing = Existing::Keep)
{
    const QString temporary = target + QStringLiteral(".new");
    QFile::remove(temporary);
    QFile in(source);
    if (!in.copy(temporary)) {
        *error =
            Words::tr("%1 could not be copied to %2: %3")
                .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(temporary), in.errorString());
        QFile::remove(temporary);
        return false;
    }
    const auto putInPlace = [&] {
        if (existing == Existing::Replace)
            return std::rename(QFile::encodeName(temporary).constData(),
                               QFile::encodeName(target).constData()) == 0;
        return QFile::rename(temporary, target);
    };
    if (QFile::setPermissions(temporary, kOwnerOnlyFile) && putInPlace())
        return true;
    QFile::remove(temporary);
    // Another instance starting at the same moment may have put it in place first.
    if (existing == Existing::Keep && QFileInfo(target).isFile())
        return true;
    *error = Words::tr("%1 could not be put in place.").arg(QDir::toNativeSeparators(target));
    return false;
}

// The SHA-256 of a file's bytes in hex, or empty when it cannot be read.
QByteArray FileSha256(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result().toHex();
}

// The user's template follows a newer default while it is still the default
// it was laid out from; a template the user changed, or one laid out before
// the record was kept and differing from today's default, stays as it is.
void FollowNewerTemplate(AppDirSetup& setup, const QString& defaultsDir)
{
    const QString name = AppDirFiles().at(1);
    const QString copy = QDir(setup.directory).filePath(name);
    const QString source = QDir(defaultsDir).filePath(name);
    const QString record = QDir(setup.directory).filePath(QLatin1String(kTemplateRecordName));
    const QByteArray delivered = FileSha256(source);
    QByteArray mine = FileSha256(copy);
    if (delivered.isEmpty() || mine.isEmpty())
        return;
    QFile recordFile(record);
    const QByteArray recorded =
        recordFile.open(QIODevice::ReadOnly) ? recordFile.read(256).trimmed() : QByteArray();
    if (mine != delivered && !recorded.isEmpty() && mine == recorded) {
        if (!CopyOwnerOnly(source, copy, &setup.reason, Existing::Replace))
            return;
        setup.laidOut << name;
        mine = delivered;
    }
    if (mine == delivered && recorded != delivered) {
        // Best effort: without the record the template is only not followed.
        QFile next(record + QStringLiteral(".new"));
        if (next.open(QIODevice::WriteOnly | QIODevice::Truncate) && next.write(delivered + '\n') > 0 &&
            next.setPermissions(kOwnerOnlyFile)) {
            next.close();
            std::rename(QFile::encodeName(next.fileName()).constData(),
                        QFile::encodeName(record).constData());
        }
        QFile::remove(next.fileName());
    }
}

// Copies every missing file from the defaults, Config.ini last (it marks the
// folder as laid out) and from the site-wide configuration when there is one.
void LayOut(AppDirSetup& setup, const QString& defaultsDir)
{
    if (setup.directory.isEmpty()) {
        setup.reason = Words::tr("The system names no data folder for this user.");
        return;
    }
    if (!MakeOwnerOnlyFolder(setup.directory, &setup.reason))
        return;
    for (const QString& name : AppDirFiles()) {
        const QString target = QDir(setup.directory).filePath(name);
        if (QFileInfo::exists(target))
            continue;
        QString source = QDir(defaultsDir).filePath(name);
        if (name == kConfigName && !setup.siteConfig.isEmpty())
            source = setup.siteConfig;
        if (!QFileInfo(source).isFile()) {
            setup.reason = Words::tr("The default file %1 is missing; the program may not be installed "
                                     "completely.")
                               .arg(QDir::toNativeSeparators(source));
            return;
        }
        if (!CopyOwnerOnly(source, target, &setup.reason))
            return;
        setup.laidOut << name;
    }
    FollowNewerTemplate(setup, defaultsDir);
}

} // namespace

const QStringList& AppDirFiles()
{
    // Config.ini last: see LayOut.
    static const QStringList files{QStringLiteral("ParamConfig.db"),
                                   QStringLiteral("Thermal indicator settings, USER.xlsx"), kConfigName};
    return files;
}

QString AppDirectory()
{
    if (!g_override.isEmpty())
        return g_override;
    if (!g_chosen.isEmpty())
        return g_chosen;
    return QCoreApplication::applicationDirPath();
}

void SetAppDirectory(const QString& dir, AppDirMode mode)
{
    g_override = dir;
    g_overrideMode = mode;
}

AppDirSetup SetUpAppDirectory(const QString& executableDir, const QString& defaultsDir)
{
    AppDirSetup setup;
    if (QFileInfo(QDir(executableDir).filePath(kConfigName)).isFile()) {
        setup.directory = executableDir;
    } else {
        setup.mode = AppDirMode::PerUser;
        setup.directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        setup.siteConfig = FindSiteConfig();
        LayOut(setup, defaultsDir);
    }
    g_chosen = setup.directory;
    g_defaultsDir = defaultsDir;
    g_mode = setup.mode;
    g_siteConfig = setup.siteConfig;
    setup.ok = setup.reason.isEmpty();
    return setup;
}

QString InstalledDefaultsFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(PARAM_DEFAULTS_FROM_BIN));
}

AppDirSetup SetUpAppDirectory()
{
    return SetUpAppDirectory(QCoreApplication::applicationDirPath(), InstalledDefaultsFolder());
}

AppDirMode CurrentAppDirMode()
{
    return g_override.isEmpty() ? g_mode : g_overrideMode;
}

QString SiteConfigPath()
{
    return g_siteConfig;
}

QString DefaultFilePath(const QString& fileName)
{
    QString path = QDir(g_defaultsDir).filePath(fileName);
    if (fileName == kConfigName && !SiteConfigPath().isEmpty())
        path = SiteConfigPath();
    return !g_defaultsDir.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

QString DocumentFolder()
{
    if (CurrentAppDirMode() == AppDirMode::Portable)
        return AppDirectory();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString DocumentFilePath(const QString& fileName)
{
    if (CurrentAppDirMode() == AppDirMode::Portable)
        return AppFilePath(fileName);
    return JoinNative(DocumentFolder(), fileName);
}

QString JoinNative(const QString& dir, const QString& fileName)
{
    return QDir::toNativeSeparators(dir) + QDir::separator() + fileName;
}

QString AppFilePath(const QString& fileName)
{
    QString dir = QDir::toNativeSeparators(AppDirectory());
    if (dir.endsWith(QDir::separator()))
        return dir + fileName;
    return dir + QDir::separator() + fileName;
}

QString ProgramFileAt(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo target(path);
    const QString targetDir = Canonical(target.absolutePath());
    const bool inAppDir = !targetDir.isEmpty() && targetDir == Canonical(AppDirectory());
    const auto matches = [&](const QString& name, const QString& ownPath) {
        return (inAppDir && target.fileName().compare(name, Qt::CaseInsensitive) == 0) ||
               SameFile(path, ownPath);
    };
    for (const char* file : kProgramFiles) {
        const QString name = QString::fromUtf8(file);
        if (matches(name, AppFilePath(name)))
            return name;
    }
    if (QCoreApplication::instance()) {
        const QString program = QCoreApplication::applicationFilePath();
        const QString name = QFileInfo(program).fileName();
        if ((inAppDir && Canonical(AppDirectory()) == Canonical(QCoreApplication::applicationDirPath()) &&
             target.fileName().compare(name, Qt::CaseInsensitive) == 0) ||
            SameFile(path, program))
            return name;
    }
    return {};
}

QString ProgramFileRefusal(const QString& path)
{
    const QString name = ProgramFileAt(path);
    if (name.isEmpty())
        return {};
    return QStringLiteral("\"%1\" is one of this program's own files and cannot be replaced. "
                          "Please choose another name.")
        .arg(name);
}

QStringList LinkedProgramFiles()
{
    QStringList names{QStringLiteral("Config.ini"), QStringLiteral("barcode.ini")};
    for (const char* suffix : kDatabaseSideSuffixes)
        names << QStringLiteral("ParamConfig.db") + QLatin1String(suffix);
    QStringList links;
    for (const QString& name : names)
        if (QString entry = LinkEntry(AppFilePath(name)); !entry.isEmpty())
            links << entry;
    return links;
}

QStringList LinkedDatabaseSideFiles(const QString& databasePath)
{
    // SQLite follows a link to the database itself and keeps its side files
    // beside the file it leads to.
    const QFileInfo database(databasePath);
    const QString real =
        database.canonicalFilePath().isEmpty() ? database.absoluteFilePath() : database.canonicalFilePath();
    QStringList links;
    for (const char* suffix : kDatabaseSideSuffixes)
        if (QString entry = LinkEntry(real + QLatin1String(suffix)); !entry.isEmpty())
            links << entry;
    return links;
}

} // namespace paramconfig
