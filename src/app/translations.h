// The window in the user's language: the program's own translation and Qt's (standard
// buttons and dialogs), for the system locale, when they are installed. English, the source
// language, needs neither.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;

namespace touch {

// Where the program's translations are looked for, first match wins: beside an installed
// program (<prefix>/share/touch-utility/translations), then the configured install path.
[[nodiscard]] QStringList TranslationDirs();

// Installs touch-utility_<locale>.qm from the first directory that has one for the locale
// (Qt's own lookup: "de_AT" tries de_AT, then de), and Qt's own "qtbase" translation. Returns
// the file of the program's translation, empty when there was none.
QString InstallTranslations(QCoreApplication& app, const QLocale& locale, const QStringList& dirs);

}  // namespace touch
