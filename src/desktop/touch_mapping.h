// Mapping the panel onto one display: the coordinate transformation matrix that takes the
// panel's normalised coordinates (0..1 across its own width and height) to the part of the
// desktop an output covers, and the ways to make it stick (a udev property libinput reads,
// each Wayland desktop's own setting).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "model/screen_direction.h"

namespace touch {

// Row-major 3 x 3, applied to (x, y, 1).
using Matrix3 = std::array<double, 9>;

inline constexpr Matrix3 kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// An output's place on the desktop in pixels, as the display server lays it out (its size
// after rotation and scaling), the rotation of its picture in degrees counter-clockwise
// (0, 90, 180, 270), the way the display server names them, and whether the picture is
// mirrored left to right (reflectX) or top to bottom (reflectY) as well.
struct OutputGeometry {
  std::string name;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int rotation = 0;
  bool reflectX = false;
  bool reflectY = false;
};

[[nodiscard]] Matrix3 Multiply(const Matrix3& a, const Matrix3& b);

// The panel turned with the picture: where a point of the panel lands in the output's
// picture when the output shows it rotated by `degrees`. kBadInput for another angle.
[[nodiscard]] Result<Matrix3> RotationMatrix(int degrees);

// The panel mirrored with the picture: x (and y) run the other way across the output.
[[nodiscard]] Matrix3 ReflectionMatrix(bool reflectX, bool reflectY);

// The whole mapping onto the output on a desktop of screenWidth x screenHeight pixels: the
// output's rectangle as a share of the desktop, after the output's rotation and then its
// reflection: for every rotation and reflection the matrix `xinput map-to-output` sets.
// kBadInput when the output is empty or reaches outside the desktop.
[[nodiscard]] Result<Matrix3> OutputMatrix(int screenWidth, int screenHeight,
                                           const OutputGeometry& output);

// The screen that lies in the direction from the main one (its centre beyond the main
// screen's edge on that side; the nearest when several do), or the main one for kMain.
// nullopt when no screen lies that way.
[[nodiscard]] std::optional<size_t> ScreenInDirection(const std::vector<OutputGeometry>& screens,
                                                      size_t main, ScreenDirection direction);

// Where a point of the panel (normalised) lands on the desktop, in pixels.
[[nodiscard]] std::array<double, 2> MapPoint(const Matrix3& m, double x, double y, int screenWidth,
                                             int screenHeight);

// The first two rows, as LIBINPUT_CALIBRATION_MATRIX and the X property take them
// ("0 -1 1 1 0 0"), shortest exact decimals.
[[nodiscard]] std::string MatrixText(const Matrix3& m, size_t rows = 2);

// A udev rule that gives the panel's touchscreen with these ids the calibration matrix
// (libinput reads it when the device is added, on X11 and Wayland alike).
[[nodiscard]] std::string CalibrationUdevRule(uint16_t vendorId, uint16_t productId,
                                              const Matrix3& calibration);

inline constexpr const char* kCalibrationRuleFile =
    "/etc/udev/rules.d/61-touch-utility-calibration.rules";

// What to set on a Wayland desktop that keeps its own touchscreen mapping: the desktop as
// XDG_CURRENT_DESKTOP names it, the panel's ids and kernel name, and the output. Empty for a
// desktop this program does not know.
[[nodiscard]] std::string WaylandMappingSetting(const std::string& desktop, uint16_t vendorId,
                                                uint16_t productId, const std::string& deviceName,
                                                const std::string& output);

}  // namespace touch
