// The touch test's geometry and verdict: errors in millimetres, the line's corridor, the
// contact count, mouse input kept apart, and the JSON record.
#include "app/pages/touch_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace touch {
namespace {

// 1000 x 500 pixels over 250 x 125 mm: 4 pixels to the millimetre both ways.
constexpr TouchScreenSize kScreen{1000, 500, 250.0, 125.0};

// Touches every target in turn, each offset by (dx, dy) pixels.
void TouchTargets(TouchTest& test, double dx, double dy) {
  for (int i = 0; i < 5; ++i) {
    const TouchPoint t = test.targets()[static_cast<size_t>(test.nextTarget().value())].target;
    test.Press(i, {t.x + dx, t.y + dy}, true);
    test.Release(i, {t.x + dx, t.y + dy}, true);
  }
}

// A stroke along the diagonal from one corner to the other, `off` pixels below it halfway.
void FollowLine(TouchTest& test, double from, double to, double off) {
  test.Press(9, {1000 * from, 500 * from}, true);
  for (double t = from; t <= to; t += 0.05) {
    const double bump = std::abs(t - 0.5) < 0.03 ? off : 0;
    test.Move(9, {1000 * t, 500 * t + bump}, true);
  }
  test.Release(9, {1000 * to, 500 * to}, true);
}

TEST(TouchTest, VerdictFollowsTheThresholds) {
  struct Case {
    const char* what;
    double dx, dy;    // target offset in pixels
    double from, to;  // the stroke's share of the line
    double off;       // its largest step off the line, pixels
    int expected;     // contacts
    bool pass;
    const char* reason;  // the first reason on a fail
  };
  const Case cases[] = {
      {"accurate", 4, 0, 0.0, 1.0, 0, 1, true, ""},
      {"just inside 2 mm", 0, 7.9, 0.0, 1.0, 0, 1, true, ""},
      {"3 mm off", 12, 0, 0.0, 1.0, 0, 1, false,
       "The top-left target was missed by 3.0 mm (at most 2.0 mm)."},
      {"5 mm off diagonally", 12, 16, 0.0, 1.0, 0, 1, false,
       "The top-left target was missed by 5.0 mm (at most 2.0 mm)."},
      {"line from the middle only", 0, 0, 0.4, 1.0, 0, 1, false,
       "The line was not followed from edge to edge."},
      {"line leaves its corridor", 0, 0, 0.0, 1.0, 60, 1, false,
       "The line's stroke left its corridor by up to 13.4 mm (at most 5.0 mm)."},
      {"too few contacts", 0, 0, 0.0, 1.0, 0, 2, false,
       "At most 1 contacts were seen at once (2 expected)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TouchTest test(kScreen, {.maxErrorMm = 2.0, .corridorMm = 5.0, .expectedContacts = c.expected});
    TouchTargets(test, c.dx, c.dy);
    EXPECT_FALSE(test.nextTarget().has_value());
    FollowLine(test, c.from, c.to, c.off);
    const TouchVerdict v = test.Verdict();
    EXPECT_EQ(v.pass, c.pass);
    if (!c.pass) {
      ASSERT_FALSE(v.reasons.empty());
      EXPECT_EQ(v.reasons.front(), c.reason);
    }
  }
}

TEST(TouchTest, UnfinishedTestFailsWithWhatIsMissing) {
  TouchTest test(kScreen, {});
  const TouchVerdict v = test.Verdict();
  EXPECT_FALSE(v.complete);
  EXPECT_FALSE(v.pass);
  EXPECT_EQ(v.reasons.front(), "The top-left target was not touched.");
  EXPECT_EQ(v.reasons.size(), 7U);  // five targets, the line and the contact count
}

TEST(TouchTest, ContactsAreCountedAndOnlyALoneFingerTakesATarget) {
  TouchTest test(kScreen, {.expectedContacts = 3});
  test.Press(1, {80, 40}, true);
  test.Press(2, {500, 250}, true);
  test.Press(3, {600, 250}, true);
  EXPECT_EQ(test.currentContacts(), 3);
  test.Move(2, {510, 260}, true);
  test.Release(3, {600, 250}, true);
  EXPECT_EQ(test.currentContacts(), 2);
  EXPECT_EQ(test.largestContacts(), 3);
  EXPECT_EQ(test.nextTarget(), 1U);  // the first finger took the top-left target only
  ASSERT_EQ(test.trails().size(), 3U);
  EXPECT_EQ(test.trails()[1].points.size(), 2U);
  EXPECT_NE(test.trails()[0].colour, test.trails()[1].colour);
  EXPECT_NE(test.trails()[1].colour, test.trails()[2].colour);
}

TEST(TouchTest, MouseIsShownButNeverCounted) {
  TouchTest test(kScreen, {});
  test.Press(0, {80, 40}, false);
  test.Move(0, {90, 40}, false);
  test.Release(0, {90, 40}, false);
  EXPECT_TRUE(test.mouseSeen());
  EXPECT_EQ(test.largestContacts(), 0);
  EXPECT_EQ(test.nextTarget(), 0U);
  ASSERT_EQ(test.trails().size(), 1U);
  EXPECT_FALSE(test.trails()[0].touch);
  EXPECT_EQ(test.trails()[0].points.size(), 3U);
}

TEST(TouchTest, ReportCarriesTheErrorsAndTheVerdict) {
  TouchTest test(kScreen, {});
  TouchTargets(test, 12, 0);
  FollowLine(test, 0, 1, 0);
  const auto report = nlohmann::json::parse(test.ReportJson("HDMI-1"));
  EXPECT_EQ(report["verdict"], "FAIL");
  EXPECT_EQ(report["screen"]["name"], "HDMI-1");
  EXPECT_DOUBLE_EQ(report["targets"][0]["error_mm"].get<double>(), 3.0);
  EXPECT_EQ(report["targets"].size(), 5U);
  EXPECT_EQ(report["line"]["done"], true);
  EXPECT_EQ(report["largest_contacts"], 1);
}

}  // namespace
}  // namespace touch
