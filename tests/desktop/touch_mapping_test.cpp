// The matrix that maps the panel onto one output, for the layouts a desktop takes: where the
// panel's corners and centre land, in desktop pixels.
#include "desktop/touch_mapping.h"

#include <gtest/gtest.h>

namespace touch {
namespace {

struct Landing {
  double x, y;    // the panel's normalised point
  double px, py;  // where it must land on the desktop
};

TEST(TouchMapping, PanelLandsOnItsOutputInEveryLayout) {
  struct Case {
    const char* what;
    int screenW, screenH;
    OutputGeometry output;
    std::vector<Landing> landings;
    const char* matrix;  // the two rows the X property and the udev rule take
  };
  const Case cases[] = {
      {"alone",
       1920,
       1080,
       {"eDP-1", 0, 0, 1920, 1080, 0},
       {{0, 0, 0, 0}, {1, 1, 1920, 1080}, {0.5, 0.5, 960, 540}},
       "1 0 0 0 1 0"},
      {"right of two side by side",
       2048,
       768,
       {"Virtual-2", 1024, 0, 1024, 768, 0},
       {{0.5, 0.5, 1536, 384}, {0, 0, 1024, 0}, {1, 1, 2048, 768}},
       "0.5 0 0.5 0 1 0"},
      {"left of two side by side",
       2048,
       768,
       {"Virtual-1", 0, 0, 1024, 768, 0},
       {{0.5, 0.5, 512, 384}, {1, 0, 1024, 0}},
       "0.5 0 0 0 1 0"},
      {"lower of two stacked, different sizes",
       1920,
       1848,
       {"HDMI-1", 0, 768, 1920, 1080, 0},
       {{0.5, 0.5, 960, 1308}, {0, 0, 0, 768}, {1, 1, 1920, 1848}},
       "1 0 0 0 0.584416 0.415584"},
      {"rotated left, beside a landscape one",
       2688,
       1080,
       {"DP-1", 1920, 0, 768, 1024, 90},
       // turned a quarter clockwise to be read: the panel's top-left corner is at top right
       {{0, 0, 2688, 0}, {1, 0, 2688, 1024}, {0, 1, 1920, 0}, {0.5, 0.5, 2304, 512}},
       "0 -0.285714 1 0.948148 0 0"},
      {"upside down",
       1024,
       768,
       {"LVDS-1", 0, 0, 1024, 768, 180},
       {{0, 0, 1024, 768}, {1, 1, 0, 0}},
       "-1 0 1 0 -1 1"},
      {"rotated right",
       768,
       1024,
       {"LVDS-1", 0, 0, 768, 1024, 270},
       {{0, 0, 0, 1024}, {1, 0, 0, 0}, {0, 1, 768, 1024}},
       "0 1 0 -1 0 1"},
      {"scaled output (1280x720 mode at 1.5)",
       3840,
       1080,
       {"HDMI-2", 1920, 0, 1920, 1080, 0},
       {{0.5, 0.5, 2880, 540}, {1, 1, 3840, 1080}},
       "0.5 0 0.5 0 1 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result<Matrix3> m = OutputMatrix(c.screenW, c.screenH, c.output);
    ASSERT_TRUE(m.ok()) << m.message();
    for (const Landing& l : c.landings) {
      const auto at = MapPoint(*m, l.x, l.y, c.screenW, c.screenH);
      EXPECT_NEAR(at[0], l.px, 1e-6) << l.x << "," << l.y;
      EXPECT_NEAR(at[1], l.py, 1e-6) << l.x << "," << l.y;
    }
    EXPECT_EQ(MatrixText(*m), c.matrix);
  }
}

// Every rotation with every reflection, against the matrix `xinput map-to-output` sets for
// it. Its sixteen cases are written out there one by one (eight distinct matrices, each
// reached by two orientations); the rows below were worked out by hand from them for an
// output of 1700 x 900 at 1000,120 on a desktop of 3300 x 1200, so that x = 0.30303,
// y = 0.1, w = 0.515152, h = 0.75: "R0", for one, is w 0 x 0 h y.
TEST(TouchMapping, EveryRotationAndReflectionGivesTheMatrixOfMapToOutput) {
  struct Case {
    int rotation;
    bool reflectX, reflectY;
    const char* matrix;
  };
  const char* const r0 = "0.515152 0 0.30303 0 0.75 0.1";            // w 0 x, 0 h y
  const char* const fx = "-0.515152 0 0.818182 0 0.75 0.1";          // -w 0 x+w, 0 h y
  const char* const fy = "0.515152 0 0.30303 0 -0.75 0.85";          // w 0 x, 0 -h y+h
  const char* const r180 = "-0.515152 0 0.818182 0 -0.75 0.85";      // -w 0 x+w, 0 -h y+h
  const char* const r90 = "0 -0.515152 0.818182 0.75 0 0.1";         // 0 -w x+w, h 0 y
  const char* const r270 = "0 0.515152 0.30303 -0.75 0 0.85";        // 0 w x, -h 0 y+h
  const char* const swap = "0 0.515152 0.30303 0.75 0 0.1";          // 0 w x, h 0 y
  const char* const antiSwap = "0 -0.515152 0.818182 -0.75 0 0.85";  // 0 -w x+w, -h 0 y+h
  const Case cases[] = {
      {0, false, false, r0},       {0, true, false, fx},         {0, false, true, fy},
      {0, true, true, r180},       {90, false, false, r90},      {90, true, false, swap},
      {90, false, true, antiSwap}, {90, true, true, r270},       {180, false, false, r180},
      {180, true, false, fy},      {180, false, true, fx},       {180, true, true, r0},
      {270, false, false, r270},   {270, true, false, antiSwap}, {270, false, true, swap},
      {270, true, true, r90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rotation) + (c.reflectX ? " reflect x" : "") +
                 (c.reflectY ? " reflect y" : ""));
    const OutputGeometry output{"DP-2", 1000, 120, 1700, 900, c.rotation, c.reflectX, c.reflectY};
    const Result<Matrix3> m = OutputMatrix(3300, 1200, output);
    ASSERT_TRUE(m.ok()) << m.message();
    EXPECT_EQ(MatrixText(*m), c.matrix);
  }
  // As `xrandr --reflect x` leaves the right one of two outputs: the panel's left edge lands on
  // the desktop's right edge, and the middle of the panel stays where it was.
  const OutputGeometry mirrored{"HDMI-1", 1600, 0, 1700, 1080, 0, true, false};
  const Result<Matrix3> m = OutputMatrix(3300, 1080, mirrored);
  ASSERT_TRUE(m.ok()) << m.message();
  EXPECT_EQ(MatrixText(*m), "-0.515152 0 1 0 1 0");
  const auto left = MapPoint(*m, 0, 0.5, 3300, 1080);
  EXPECT_NEAR(left[0], 3300, 1e-6);
  const auto quarter = MapPoint(*m, 0.25, 0.25, 3300, 1080);
  EXPECT_NEAR(quarter[0], 1600 + 1700 * 0.75, 1e-6);
  EXPECT_NEAR(quarter[1], 1080 * 0.25, 1e-6);
}

// Each refusal says why with the output's name, or the angle that is not a right angle.
TEST(TouchMapping, OutputsThatCannotBeMappedAreRefused) {
  const struct {
    OutputGeometry output;
    ErrorDetail detail;
    std::string subject;
  } cases[] = {
      {{"off", 0, 0, 0, 0, 0}, ErrorDetail::kOutputEmpty, "off"},
      {{"outside", 1000, 0, 1024, 768, 0}, ErrorDetail::kOutputOutside, "outside"},
      {{"negative", -10, 0, 1024, 768, 0}, ErrorDetail::kOutputOutside, "negative"},
      {{"skewed", 0, 0, 1024, 768, 45}, ErrorDetail::kBadRotation, "45"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output.name);
    const Result<Matrix3> m = OutputMatrix(1024, 768, c.output);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.kind(), ErrorKind::kBadInput);
    EXPECT_EQ(m.error().detail, c.detail);
    EXPECT_EQ(m.error().subject, c.subject);
    EXPECT_EQ(m.message(), "");
  }
}

TEST(TouchMapping, UdevRuleCarriesTheCalibrationForThePanelsIds) {
  const std::string rule = CalibrationUdevRule(0x1FC9, 0x0003, RotationMatrix(90).value());
  EXPECT_NE(rule.find("ATTRS{id/vendor}==\"1fc9\", ATTRS{id/product}==\"0003\""),
            std::string::npos);
  EXPECT_NE(rule.find("ENV{ID_INPUT_TOUCHSCREEN}==\"1\""), std::string::npos);
  EXPECT_NE(rule.find("ENV{LIBINPUT_CALIBRATION_MATRIX}=\"0 -1 1 1 0 0\"\n"), std::string::npos);
}

TEST(TouchMapping, EachWaylandDesktopGetsItsOwnSetting) {
  struct Case {
    const char* desktop;
    const char* expected;  // a part of the setting; "" for none
  };
  const Case cases[] = {
      {"GNOME", "peripherals/touchscreens/1fc9:0003/ output"},
      {"ubuntu:GNOME", "org.gnome.desktop.peripherals.touchscreen"},
      {"KDE", "target display to HDMI-1"},
      {"sway", "input \"8137:3:Touch_Panel\" map_to_output HDMI-1"},
      {"labwc:wlroots", "<touch deviceName=\"Touch Panel\" mapToOutput=\"HDMI-1\" />"},
      {"XFCE", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop);
    const std::string setting =
        WaylandMappingSetting(c.desktop, 0x1FC9, 0x0003, "Touch Panel", "HDMI-1");
    if (std::string(c.expected).empty()) {
      EXPECT_EQ(setting, "");
    } else {
      EXPECT_NE(setting.find(c.expected), std::string::npos) << setting;
    }
  }
}

}  // namespace
}  // namespace touch

namespace touch {
namespace {

TEST(TouchMapping, TheScreenInTheAssignedDirection) {
  // The main screen in the middle; one on each side, and a far one to the right.
  const std::vector<OutputGeometry> screens = {
      {"main", 1920, 1080, 1920, 1080, 0},  {"up", 1920, 0, 1920, 1080, 0},
      {"down", 1920, 2160, 1920, 1080, 0},  {"left", 0, 1080, 1920, 1080, 0},
      {"right", 3840, 1080, 1920, 1080, 0}, {"far right", 5760, 1080, 1920, 1080, 0},
  };
  struct Case {
    ScreenDirection direction;
    const char* expected;  // "" for none
  };
  const Case cases[] = {
      {ScreenDirection::kMain, "main"},   {ScreenDirection::kUp, "up"},
      {ScreenDirection::kDown, "down"},   {ScreenDirection::kLeft, "left"},
      {ScreenDirection::kRight, "right"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const auto found = ScreenInDirection(screens, 0, c.direction);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(screens[*found].name, c.expected);
  }
  // Two side by side: nothing above or to the left of the left one.
  const std::vector<OutputGeometry> pair = {{"a", 0, 0, 1024, 768, 0},
                                            {"b", 1024, 0, 1024, 768, 0}};
  EXPECT_FALSE(ScreenInDirection(pair, 0, ScreenDirection::kUp).has_value());
  EXPECT_FALSE(ScreenInDirection(pair, 0, ScreenDirection::kLeft).has_value());
  EXPECT_EQ(ScreenInDirection(pair, 0, ScreenDirection::kRight), 1U);
  EXPECT_EQ(ScreenInDirection(pair, 1, ScreenDirection::kLeft), 0U);
  EXPECT_FALSE(ScreenInDirection(pair, 2, ScreenDirection::kMain).has_value());
}

}  // namespace
}  // namespace touch
