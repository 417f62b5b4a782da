#pragma once

#include <QLocale>
#include <QStringList>

namespace paramconfig {

// A site adds a language without changing the program: it puts
// paramconfig_<language>.qm into a translations/ folder beside the program
// (the portable build) or among the installed defaults
// (/usr/share/paramconfig/translations). With none installed every text
// stays the program's own.

// The folders looked in, in this order: translations/ beside the program,
// then translations/ among the installed defaults.
QStringList TranslationFolders();

// Installs on the application the program's translation for the locale, from
// the first folder that holds one, and Qt's own (qtbase_<language>.qm from
// Qt's translations folder) so that the standard buttons follow. Returns the
// files installed; nothing happens for a language that has no translation.
QStringList InstallTranslations(const QLocale& locale, const QStringList& folders);

} // namespace paramconfig
