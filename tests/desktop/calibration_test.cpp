// Calibration from touches: the fitted matrix takes each touch to its target, whatever the
// panel's rotation, reflection, offset and scale, and refuses touches that fix nothing.
#include "desktop/calibration.h"

#include <gtest/gtest.h>

#include <cmath>

namespace touch {
namespace {

// Five targets as a calibrator shows them: four near the corners, one in the middle (kept
// back to verify).
constexpr std::array<std::array<double, 2>, 5> kTargets = {
    {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.5, 0.5}}};

// The touches a panel makes on the targets when it reports through `skew` (the fault to
// calibrate away) and the matrix `current`, with a finger's error of up to `jitter`.
std::vector<CalibrationTouch> Touches(const Matrix3& skew, const Matrix3& current, double jitter) {
  std::vector<CalibrationTouch> touches;
  // The raw point the panel reports for a target is skew's inverse applied to it.
  const double det = skew[0] * skew[4] - skew[1] * skew[3];
  for (size_t i = 0; i < kTargets.size(); ++i) {
    const double tx = kTargets[i][0] - skew[2];
    const double ty = kTargets[i][1] - skew[5];
    const double rx = (skew[4] * tx - skew[1] * ty) / det + (i % 2 == 0 ? jitter : -jitter);
    const double ry = (-skew[3] * tx + skew[0] * ty) / det + (i % 3 == 0 ? -jitter : jitter);
    const auto reported = MapPoint(current, rx, ry, 1, 1);
    touches.push_back({kTargets[i][0], kTargets[i][1], reported[0], reported[1]});
  }
  return touches;
}

TEST(Calibration, FitTakesTouchesToTargetsForEveryMounting) {
  struct Case {
    const char* what;
    Matrix3 skew;     // what the calibration must come out as
    Matrix3 current;  // in force while touching
  };
  const Case cases[] = {
      {"already right", kIdentity, kIdentity},
      {"offset and shrunk", {0.9, 0, 0.04, 0, 0.95, -0.02, 0, 0, 1}, kIdentity},
      {"turned a quarter", {0, -1, 1, 1, 0, 0, 0, 0, 1}, kIdentity},
      {"mirrored left to right", {-1, 0, 1, 0, 1, 0, 0, 0, 1}, kIdentity},
      {"sheared, under an earlier calibration",
       {1.02, 0.03, -0.01, -0.02, 0.97, 0.02, 0, 0, 1},
       {0, 1, 0, -1, 0, 1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<CalibrationTouch> touches = Touches(c.skew, c.current, 0);
    const std::vector<CalibrationTouch> fitOn(touches.begin(), touches.begin() + 4);
    const Result<Matrix3> fitted = FitCalibration(fitOn, c.current);
    ASSERT_TRUE(fitted.ok());
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR((*fitted)[i], c.skew[i], 1e-9) << i;
    // The fifth target verifies: on a 200 x 120 mm panel it lands within the tolerance.
    EXPECT_LT(CalibrationMissMm(*fitted, c.current, touches[4], 200, 120), 1e-6);
  }
}

TEST(Calibration, FingerErrorIsAveragedAndJudgedInMillimetres) {
  const Matrix3 skew{0.9, 0, 0.05, 0, 0.9, 0.05, 0, 0, 1};
  // 0.5 % of the panel each way is 1 mm across 200 mm: the verification passes at 2 mm,
  // and a touch 5 % off fails it.
  const std::vector<CalibrationTouch> touches = Touches(skew, kIdentity, 0.005);
  const Result<Matrix3> fitted = FitCalibration({touches.begin(), touches.begin() + 4}, kIdentity);
  ASSERT_TRUE(fitted.ok());
  EXPECT_LT(CalibrationMissMm(*fitted, kIdentity, touches[4], 200, 120), kVerifyToleranceMm);
  CalibrationTouch off = touches[4];
  off.touchX += 0.05;
  EXPECT_GT(CalibrationMissMm(*fitted, kIdentity, off, 200, 120), kVerifyToleranceMm);
}

TEST(Calibration, TouchesThatFixNothingAreRefused) {
  const std::vector<CalibrationTouch> all = Touches(kIdentity, kIdentity, 0);
  EXPECT_EQ(FitCalibration({all.begin(), all.begin() + 3}).kind(), ErrorKind::kBadInput);
  // Four targets on one diagonal.
  std::vector<CalibrationTouch> line;
  for (const double t : {0.1, 0.4, 0.6, 0.9}) line.push_back({t, t, t, t});
  EXPECT_EQ(FitCalibration(line).kind(), ErrorKind::kBadInput);
  // A matrix in force that squashes everything onto a line cannot be undone.
  EXPECT_EQ(FitCalibration(all, Matrix3{1, 1, 0, 1, 1, 0, 0, 0, 1}).kind(), ErrorKind::kBadInput);
}

}  // namespace
}  // namespace touch
