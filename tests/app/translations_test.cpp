// The window in another language: a translation for the locale is found and installed, and
// the designed captions, the views' captions and the accessible names all go through it.
#include "app/translations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCoreApplication>
#include <QTranslator>

#include "form_rig.h"
#include "model/general_settings.h"

namespace touch::test {
namespace {

// Takes back whatever InstallTranslations put in, so later tests see English.
struct InstalledTranslations {
  ~InstalledTranslations() {
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }
};

TEST(Translations, TheLocalesTranslationIsFoundAndUsed) {
  const QStringList dirs{"/nonexistent", TOUCH_TEST_TRANSLATIONS};
  EXPECT_TRUE(InstallTranslations(*qApp, QLocale("fr_FR"), dirs).isEmpty()) << "none for French";

  InstalledTranslations installed;
  // A regional locale falls back to its language's file.
  const QString file = InstallTranslations(*qApp, QLocale("de_AT"), dirs);
  EXPECT_TRUE(file.endsWith("touch-utility_de.qm")) << file.toStdString();

  FormRig rig(UserType(1));
  TForm1& form = *rig.form;
  const auto shown = [&](const char* button) {
    return form.Find<QAbstractButton>(button)->text().toStdString();
  };
  EXPECT_EQ(shown("Button12"), "Kalibrierung");
  EXPECT_EQ(shown("SpeedButton1"), "Hauptanzeige");
  EXPECT_EQ(form.Find<QWidget>("Button3")->accessibleName().toStdString(), "Register lesen");
  EXPECT_EQ(form.Find<QWidget>("Button19")->toolTip().toStdString(), "Sensitivity verringern");
  // What the translation does not have stays in English.
  EXPECT_EQ(shown("Button18"), "Apply");
  // The pages read back the caption they know, whatever the window shows.
  EXPECT_EQ(shown("Button14"), "Verbinden");
  EXPECT_EQ(form.widgets().Text("Button14"), "Connect");
  form.widgets().SetText("Button14", "Update Firmware");
  EXPECT_EQ(form.widgets().Text("Button14"), "Update Firmware");
  form.widgets().SetText("Button14", "Connect");
  EXPECT_EQ(shown("Button14"), "Verbinden");
}

TEST(Translations, ThereIsAlwaysADirectoryBesideTheProgram) {
  const QStringList dirs = TranslationDirs();
  ASSERT_FALSE(dirs.isEmpty());
  EXPECT_TRUE(dirs.first().endsWith("share/touch-utility/translations"))
      << dirs.first().toStdString();
}

}  // namespace
}  // namespace touch::test
