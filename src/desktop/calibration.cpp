#include "desktop/calibration.h"

#include <cmath>

namespace touch {
namespace {

using Vector3 = std::array<double, 3>;

double Determinant(const Matrix3& m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Solves m * x = b by Cramer's rule; m is known to be well conditioned by then.
Vector3 Solve(const Matrix3& m, const Vector3& b, double det) {
  Vector3 x{};
  for (size_t column = 0; column < 3; ++column) {
    Matrix3 replaced = m;
    for (size_t row = 0; row < 3; ++row) replaced[row * 3 + column] = b[row];
    x[column] = Determinant(replaced) / det;
  }
  return x;
}

std::array<double, 2> Apply(const Matrix3& m, double x, double y) {
  return {m[0] * x + m[1] * y + m[2], m[3] * x + m[4] * y + m[5]};
}

Error TouchesDoNotFix() { return Error{.kind = ErrorKind::kBadInput, .message = {}}; }

}  // namespace

std::optional<Matrix3> InverseAffine(const Matrix3& m) {
  const double det = m[0] * m[4] - m[1] * m[3];
  if (std::abs(det) < 1e-12) return std::nullopt;
  const double a = m[4] / det;
  const double b = -m[1] / det;
  const double d = -m[3] / det;
  const double e = m[0] / det;
  return Matrix3{a, b, -(a * m[2] + b * m[5]), d, e, -(d * m[2] + e * m[5]), 0, 0, 1};
}

Result<Matrix3> FitCalibration(const std::vector<CalibrationTouch>& touches,
                               const Matrix3& current) {
  if (touches.size() < kCalibrationTouches) return TouchesDoNotFix();
  const std::optional<Matrix3> undo = InverseAffine(current);
  if (!undo) return TouchesDoNotFix();
  // Normal equations over the raw points (the touches with the current matrix taken off):
  // (sum p p^T) row = sum p * target, with p = (x, y, 1), once for each row of the result.
  Matrix3 normal{};
  Vector3 towardsX{};
  Vector3 towardsY{};
  for (const CalibrationTouch& t : touches) {
    const auto [rx, ry] = Apply(*undo, t.touchX, t.touchY);
    const Vector3 p{rx, ry, 1};
    for (size_t r = 0; r < 3; ++r) {
      for (size_t c = 0; c < 3; ++c) normal[r * 3 + c] += p[r] * p[c];
      towardsX[r] += p[r] * t.targetX;
      towardsY[r] += p[r] * t.targetY;
    }
  }
  // Touches along one line leave the normal matrix (nearly) singular; scaled by the count so
  // the bound does not depend on how many touches there were.
  const double det = Determinant(normal);
  const double n = static_cast<double>(touches.size());
  if (std::abs(det) < 1e-6 * n * n * n) return TouchesDoNotFix();
  const Vector3 rowX = Solve(normal, towardsX, det);
  const Vector3 rowY = Solve(normal, towardsY, det);
  return Matrix3{rowX[0], rowX[1], rowX[2], rowY[0], rowY[1], rowY[2], 0, 0, 1};
}

std::array<double, 2> Recalibrated(const Matrix3& calibration, const Matrix3& current,
                                   double touchX, double touchY) {
  const std::optional<Matrix3> undo = InverseAffine(current);
  const auto [rx, ry] = undo ? Apply(*undo, touchX, touchY) : std::array<double, 2>{touchX, touchY};
  return Apply(calibration, rx, ry);
}

double CalibrationMissMm(const Matrix3& calibration, const Matrix3& current,
                         const CalibrationTouch& touch, double widthMm, double heightMm) {
  const auto [x, y] = Recalibrated(calibration, current, touch.touchX, touch.touchY);
  return std::hypot((x - touch.targetX) * widthMm, (y - touch.targetY) * heightMm);
}

}  // namespace touch
