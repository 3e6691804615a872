// Calibration from touches: the user touches targets shown at known places, and the affine
// matrix that takes where the panel reported each touch to where its target was is fitted by
// least squares. libinput applies such a matrix to the panel's normalised coordinates (the
// LIBINPUT_CALIBRATION_MATRIX udev property, X11's libinput calibration property, sway's
// calibration_matrix), so rotation, reflection, offset and scale of a panel mounted or wired
// askew are all part of it.
#pragma once

#include <optional>
#include <vector>

#include "common/result.h"
#include "desktop/touch_mapping.h"

namespace touch {

// One target and its touch, both normalised to the panel (0..1 across its width and height):
// where the target was shown, and where the panel reported the touch under the matrix in
// force while it was made.
struct CalibrationTouch {
  double targetX = 0;
  double targetY = 0;
  double touchX = 0;
  double touchY = 0;
};

// The fewest touches a fit takes: three fix an affine matrix exactly, a fourth lets the fit
// average out a finger's error, and a fifth target is kept back to verify.
inline constexpr size_t kCalibrationTouches = 4;

// How far a verification touch may land from its target.
inline constexpr double kVerifyToleranceMm = 2.0;

// The matrix to put in force: the least-squares fit of the touches composed with the matrix
// that was in force while they were made (`current`), so that calibrating twice does not
// undo the first. kBadInput (detail kNone) for fewer than kCalibrationTouches touches, and
// when their targets lie on one line (nothing fixes the other direction then).
[[nodiscard]] Result<Matrix3> FitCalibration(const std::vector<CalibrationTouch>& touches,
                                             const Matrix3& current = kIdentity);

// The inverse of an affine matrix (last row 0 0 1); nullopt when it is singular.
[[nodiscard]] std::optional<Matrix3> InverseAffine(const Matrix3& m);

// Where `calibration` puts a touch that the matrix `current` reported at (touchX, touchY),
// normalised to the panel.
[[nodiscard]] std::array<double, 2> Recalibrated(const Matrix3& calibration, const Matrix3& current,
                                                 double touchX, double touchY);

// How far from its target, in millimetres on a panel of widthMm x heightMm, the matrix
// `calibration` puts a touch that `current` reported; the verification touch passes within
// kVerifyToleranceMm.
[[nodiscard]] double CalibrationMissMm(const Matrix3& calibration, const Matrix3& current,
                                       const CalibrationTouch& touch, double widthMm,
                                       double heightMm);

}  // namespace touch
