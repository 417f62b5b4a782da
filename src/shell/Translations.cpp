#include "Translations.h"

#include "base/AppDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace paramconfig {

namespace {

// Loads the first file of this name for the locale found in the folders and
// installs it for the rest of the program's life.
QString InstallFirst(const QLocale& locale, const QString& name, const QStringList& folders)
{
    for (const QString& folder : folders) {
        auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
        if (translator->load(locale, name, QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator.get()))
            return translator.release()->filePath();
    }
    return {};
}

} // namespace

QStringList TranslationFolders()
{
    const QString translations = QStringLiteral("translations");
    return {QDir(QCoreApplication::applicationDirPath()).filePath(translations),
            QDir(InstalledDefaultsFolder()).filePath(translations)};
}

QStringList InstallTranslations(const QLocale& locale, const QStringList& folders)
{
    QStringList installed;
    const QString own = InstallFirst(locale, QStringLiteral("paramconfig"), folders);
    if (own.isEmpty())
        return installed;
    installed << own;
    // Qt's own only with ours: a language the program does not speak keeps
    // its buttons in the language of its texts.
    const QString qt =
        InstallFirst(locale, QStringLiteral("qtbase"), {QLibraryInfo::path(QLibraryInfo::TranslationsPath)});
    if (!qt.isEmpty())
        installed << qt;
    return installed;
}

} // namespace paramconfig
