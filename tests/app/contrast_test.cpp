// Red and blue texts (the calibration notice, the checksum verdict) stay red and blue and
// readable, at 4.5:1 at least against the window's own colour, on light and dark palettes.
#include "app/contrast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPalette>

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
  const QColor background = label->palette().color(label->backgroundRole());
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
    form.setPalette(c.palette);
    ExpectReadable(notice, 240, "blue after a change of palette");
  }
}

}  // namespace
}  // namespace touch::test
