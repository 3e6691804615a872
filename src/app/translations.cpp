#include "app/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace touch {

QStringList TranslationDirs() {
  const QString beside =
      QDir(QCoreApplication::applicationDirPath()).filePath("../share/touch-utility/translations");
  QStringList dirs{QDir::cleanPath(beside)};
  const QString installed = QStringLiteral(TOUCH_TRANSLATIONS_DIR);
  if (!dirs.contains(installed)) dirs << installed;
  return dirs;
}

QString InstallTranslations(QCoreApplication& app, const QLocale& locale, const QStringList& dirs) {
  QString loaded;
  for (const QString& dir : dirs) {
    auto* own = new QTranslator(&app);
    if (own->load(locale, "touch-utility", "_", dir)) {
      QCoreApplication::installTranslator(own);
      loaded = own->filePath();
      break;
    }
    delete own;
  }
  // Qt's standard buttons ("Cancel", "Close") in the same language, only beside our own:
  // a window half in one language is worse than one wholly in English.
  if (!loaded.isEmpty()) {
    auto* qt = new QTranslator(&app);
    if (qt->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(qt);
    } else {
      delete qt;
    }
  }
  return loaded;
}

}  // namespace touch
