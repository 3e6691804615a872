// Red and blue texts (the calibration notice, the checksum verdict) stay red and blue and
// readable, at 4.5:1 at least against the colour behind them (the page's, not the window's),
// on light and dark palettes.
#include "app/contrast.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QTabWidget>
#include <QtTest/QTest>
#include <string>
#include <utility>

#include "form_rig.h"

namespace touch::test {
namespace {

TEST(Contrast, RatioOfKnownPairs) {
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
  // Pure red and blue on a dark window colour: far below what text needs.
  EXPECT_LT(ContrastRatio(QColor(0, 0, 255), QColor(0x35, 0x35, 0x35)), 1.5);
  EXPECT_LT(ContrastRatio(QColor(255, 0, 0), QColor(0x35, 0x35, 0x35)), 3.2);
}

QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::ButtonText, Qt::white);
  return dark;
}

QPalette LightPalette() {
  QPalette light;
  light.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
  light.setColor(QPalette::WindowText, Qt::black);
  return light;
}

void ExpectReadable(QLabel* label, int hue, const char* what) {
  const QColor text = label->palette().color(QPalette::WindowText);
  const QColor background = BackgroundBehind(*label);
  EXPECT_GE(ContrastRatio(text, background), kReadableContrast)
      << what << ": " << text.name().toStdString() << " on " << background.name().toStdString();
  EXPECT_EQ(text.hue(), hue) << what << ": " << text.name().toStdString();
  EXPECT_GT(text.hslSaturation(), 100) << what << ": still a colour, not grey";
}

TEST(Contrast, CalibrationNoticeIsReadableOnLightAndDarkWindows) {
  struct Case {
    const char* name;
    QPalette palette;
  };
  for (const Case& c : {Case{"light", LightPalette()}, Case{"dark", DarkPalette()}}) {
    SCOPED_TRACE(c.name);
    FormRig rig;
    TForm1& form = *rig.form;
    auto* notice = form.Find<QLabel>("Label178");

    // Coloured on this palette...
    form.setPalette(c.palette);
    form.widgets().SetColour("Label178", Colour::kRed);
    ExpectReadable(notice, 0, "red");
    form.widgets().SetColour("Label178", Colour::kBlue);
    ExpectReadable(notice, 240, "blue");

    // ...and coloured before the palette changed (the desktop switched its theme).
    form.setPalette(c.palette.color(QPalette::Window).lightness() < 128 ? LightPalette()
                                                                        : DarkPalette());
    QCoreApplication::processEvents();
    form.setPalette(c.palette);
    QCoreApplication::processEvents();
    ExpectReadable(notice, 240, "blue after a change of palette");
  }
}

// The colour most of the label's area shows on the screen: what is behind its text.
QColor ShownBackground(TForm1& form, QLabel* label) {
  const QImage shot = form.grab(QRect(label->mapTo(&form, QPoint(0, 0)), label->size())).toImage();
  QHash<QRgb, int> counts;
  QRgb most = shot.pixel(0, 0);
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      if (++counts[shot.pixel(x, y)] > counts[most]) most = shot.pixel(x, y);
    }
  }
  return QColor::fromRgb(most);
}

// A dark theme whose pages are lighter than the window (the page pane takes the button colour,
// lightened), as Fusion draws it: the shade must be read against the page.
QPalette DarkPagesPalette() {
  QPalette dark = DarkPalette();
  dark.setColor(QPalette::Window, QColor(50, 50, 50));
  dark.setColor(QPalette::Button, QColor(50, 50, 50));
  return dark;
}

TEST(Contrast, EveryColouredTextReadsOnItsOwnBackground) {
  struct Case {
    const char* name;
    QPalette palette;
  };
  for (const Case& c : {Case{"light", LightPalette()}, Case{"dark", DarkPalette()},
                        Case{"dark pages", DarkPagesPalette()}}) {
    SCOPED_TRACE(c.name);
    for (const int userType : {1, 61834207}) {
      SCOPED_TRACE(userType);
      FormRig rig(UserType(userType));
      TForm1& form = *rig.form;
      form.setPalette(c.palette);
      // A controller whose checksum words differ: the verdict is a red FAIL.
      auto flash = rig.controller.flash();
      flash[0x7FF4] ^= 0xFF;
      rig.controller.LoadFlash(flash);
      form.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
      auto* pages = form.Find<QTabWidget>("PageControl1");
      const bool standard = userType == 1;
      form.Find<QAbstractButton>("Button15")->click();  // Auto Detect
      form.widgets().SetColour("Label178", Colour::kBlue);
      const char* verdict = standard ? "Label181" : "Label177";
      for (const auto& [name, hue] : {std::pair{verdict, 0}, std::pair{"Label178", 240}}) {
        auto* label = form.Find<QLabel>(name);
        QWidget* page = label;
        while (page->parentWidget() != nullptr && pages->indexOf(page) < 0)
          page = page->parentWidget();
        pages->setCurrentWidget(page);
        QCoreApplication::processEvents();
        if (std::string(name) != "Label178") {
          ASSERT_NE(label->text().indexOf("FAIL"), -1) << label->text().toStdString();
        }
        const QColor text = label->palette().color(QPalette::WindowText);
        const QColor behind = ShownBackground(form, label);
        EXPECT_GE(ContrastRatio(text, behind), kReadableContrast)
            << name << ": " << text.name().toStdString() << " on " << behind.name().toStdString();
        EXPECT_EQ(text.hue(), hue) << name;
        EXPECT_EQ(BackgroundBehind(*label), behind) << name << ": the colour the shade was for";
      }
    }
  }
}

}  // namespace
}  // namespace touch::test
