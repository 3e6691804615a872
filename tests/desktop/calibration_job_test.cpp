// The calibration job once the touches are in: the check honours the output's orientation,
// a passed check is kept as the udev rule that is read back as the matrix in force and put
// in force where the session allows, and a failed one leaves everything as it was.
#include "desktop/calibration_job.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/root_runner.h"
#include "support/temp_dir.h"

namespace touch {
namespace {

const PanelName kPanel{0x1fc9, 0x0003, "touch-utility test panel"};

// Four targets near the corners and the verification in the middle, as touched on a panel
// whose raw point is `raw` of the target, seen through `seen` (the display's whole chain).
CalibrationTouches Touched(const Matrix3& rawOfTarget, const Matrix3& seen, double verifyOffset) {
  CalibrationTouches touches;
  touches.widthMm = 250;
  touches.heightMm = 125;
  for (const auto& [x, y] : {std::array<double, 2>{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}}) {
    const auto raw = MapPoint(rawOfTarget, x, y, 1, 1);
    const auto at = MapPoint(seen, raw[0], raw[1], 1, 1);
    touches.fit.push_back({x, y, at[0], at[1]});
  }
  const auto raw = MapPoint(rawOfTarget, 0.5, 0.5, 1, 1);
  const auto at = MapPoint(seen, raw[0], raw[1], 1, 1);
  touches.verify = {0.5, 0.5, at[0] + verifyOffset, at[1]};
  return touches;
}

void ExpectNear(const Matrix3& got, const Matrix3& want) {
  for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

TEST(CalibrationJob, CheckFindsTheMatrixLibinputNeedsUnderTheOutputsOrientation) {
  // The panel is shifted and shrunk; the output is turned a quarter (X11's mapping turns the
  // calibrated point with it), and an earlier calibration is in force.
  const Matrix3 skew{0.9, 0, 0.04, 0, 0.95, -0.02, 0, 0, 1};  // what must come out
  const Matrix3 earlier{1.01, 0, 0, 0, 0.99, 0.01, 0, 0, 1};
  for (const Matrix3& orientation :
       {kIdentity, *RotationMatrix(90), ReflectionMatrix(true, false)}) {
    // The display shows the calibrated point turned: target = orientation * skew * raw.
    CalibrationTouches touches =
        Touched(*InverseAffine(Multiply(orientation, skew)), Multiply(orientation, earlier), 0);
    touches.orientation = orientation;
    const Result<CalibrationCheck> check = CheckCalibration(touches, earlier);
    ASSERT_TRUE(check.ok());
    ExpectNear(check->matrix, skew);
    EXPECT_NEAR(check->missMm, 0, 1e-6);
    EXPECT_TRUE(check->passed());
  }
  const Matrix3 rawOfTarget = *InverseAffine(skew);
  // 0.01 off before the fit's scale of 0.9 is 0.009 of 250 mm: 2.25 mm, beyond the tolerance.
  const Result<CalibrationCheck> missed =
      CheckCalibration(Touched(rawOfTarget, kIdentity, 0.01), kIdentity);
  ASSERT_TRUE(missed.ok());
  EXPECT_NEAR(missed->missMm, 2.25, 1e-6);
  EXPECT_FALSE(missed->passed());
}

struct JobRig {
  test::TempDir dir;
  test::FakeRoot root;
  std::vector<std::vector<std::string>> session;
  std::vector<Matrix3> x11;
  CalibrationSession Session(bool wayland, Compositor compositor) {
    return CalibrationSession{
        .desktop = DesktopSession{.wayland = wayland, .desktop = {}, .display = ":7"},
        .compositor = compositor,
        .systemRoot = dir.path().string(),
        .asRoot = root.Runner(),
        .run = [this](const std::vector<std::string>& argv) -> Result<std::string> {
          session.push_back(argv);
          return std::string();
        },
        .onX11 = [this](const std::string& device, const Matrix3& m,
                        const std::string& display) -> Result<int> {
          EXPECT_EQ(device, kPanel.name);
          EXPECT_EQ(display, ":7");
          x11.push_back(m);
          return 1;
        }};
  }
};

TEST(CalibrationJob, PassedCheckIsKeptReadBackAndPutInForce) {
  const CalibrationCheck check{.matrix = {0.5, 0, 0.25, 0, -1, 1, 0, 0, 1}, .missMm = 1.9};
  JobRig rig;
  EXPECT_EQ(CalibrationInForce(rig.dir.path().string()).value(), kIdentity);

  const Result<AppliedNow> onSway =
      PutCalibration(check, kPanel, rig.Session(true, Compositor::kSway));
  ASSERT_TRUE(onSway.ok());
  EXPECT_EQ(*onSway, AppliedNow::kSway);
  ASSERT_EQ(rig.session.size(), 1u);
  EXPECT_EQ(rig.session[0],
            (std::vector<std::string>{"swaymsg", "input", "8137:3:touch-utility_test_panel",
                                      "calibration_matrix", "0.5", "0", "0.25", "0", "-1", "1"}));
  const std::filesystem::path file = rig.dir.path().string() + kCalibrationRuleFile;
  EXPECT_EQ(test::ReadText(file.string()),
            CalibrationUdevRule(kPanel.vendorId, kPanel.productId, check.matrix));
  EXPECT_EQ(CalibrationInForce(rig.dir.path().string()).value(), check.matrix);

  EXPECT_EQ(PutCalibration(check, kPanel, rig.Session(false, Compositor::kUnknown)).value(),
            AppliedNow::kX11);
  EXPECT_EQ(rig.x11, std::vector<Matrix3>{check.matrix});
  EXPECT_EQ(PutCalibration(check, kPanel, rig.Session(true, Compositor::kGnome)).value(),
            AppliedNow::kNo);

  EXPECT_TRUE(RemoveCalibration(kPanel, rig.Session(false, Compositor::kUnknown)).value());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(rig.x11.back(), kIdentity);
  EXPECT_FALSE(RemoveCalibration(kPanel, rig.Session(false, Compositor::kUnknown)).value());
}

TEST(CalibrationJob, FailedCheckOrRefusedQuestionLeavesTheOldMatrix) {
  JobRig rig;
  const std::string root = rig.dir.path().string();
  const CalibrationCheck good{.matrix = {0.5, 0, 0.25, 0, 1, 0, 0, 0, 1}, .missMm = 0.3};
  ASSERT_TRUE(PutCalibration(good, kPanel, rig.Session(true, Compositor::kSway)).ok());
  rig.session.clear();
  rig.root.commands.clear();

  const CalibrationCheck missed{.matrix = kIdentity, .missMm = 2.1};
  EXPECT_EQ(PutCalibration(missed, kPanel, rig.Session(true, Compositor::kSway)).kind(),
            ErrorKind::kMismatch);
  EXPECT_TRUE(rig.root.commands.empty());
  rig.root.refuseWith = 126;
  EXPECT_EQ(PutCalibration(good, kPanel, rig.Session(true, Compositor::kSway)).kind(),
            ErrorKind::kDeclined);
  rig.root.refuseWith = 1;
  const Result<AppliedNow> failed =
      PutCalibration(good, kPanel, rig.Session(true, Compositor::kSway));
  EXPECT_EQ(failed.kind(), ErrorKind::kRefused);
  EXPECT_EQ(failed.error().path, root + kCalibrationRuleFile);
  EXPECT_TRUE(rig.session.empty());
  EXPECT_EQ(CalibrationInForce(root).value(), good.matrix);

  // A rule of ours whose matrix is not six numbers is no matrix to build on.
  test::WriteText(root + kCalibrationRuleFile, "ENV{LIBINPUT_CALIBRATION_MATRIX}=\"1 0 0 0 1\"\n");
  EXPECT_EQ(CalibrationInForce(root).kind(), ErrorKind::kBadInput);
}

}  // namespace
}  // namespace touch
