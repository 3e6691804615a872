/*
 * Builds the 3 x 3 matrices that carry the panel's normalised coordinates onto one output: a
 * rotation and a reflection for the output's orientation, then a scale and offset placing its
 * rectangle on the desktop, joined by Multiply. MapPoint turns a result into pixels, and
 * MatrixText turns it into the text a udev rule or X property takes. ScreenInDirection picks the
 * output by its place beside the main one.
 */
#include "desktop/touch_mapping.h"

#include <cmath>
#include <cstdio>

namespace touch {
namespace {

std::string Number(double value) {
  // -0.0 compares equal to 0, so this stores +0.0 and it prints "0"; %.6g keeps six significant
  // digits, so 1/3 prints "0.333333".
  if (value == 0) value = 0;  // no "-0"
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string Hex4(uint16_t value) {
  char text[8];
  // Zero-padded lower-case hex, as udev's id attributes read: 0x12 gives "0012".
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

// True when XDG_CURRENT_DESKTOP (a colon-separated list) names the desktop.
bool Names(const std::string& desktops, const std::string& name) {
  size_t start = 0;
  // The <= lets an empty list or a trailing colon still test one empty entry; entries compare
  // whole, so "GNOME-Classic" does not match "GNOME".
  while (start <= desktops.size()) {
    const size_t end = desktops.find(':', start);
    const std::string one = desktops.substr(start, end - start);
    if (one == name) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
  Matrix3 m{};
  for (size_t r = 0; r < 3; ++r) {
    for (size_t c = 0; c < 3; ++c) {
      for (size_t k = 0; k < 3; ++k) m[r * 3 + c] += a[r * 3 + k] * b[k * 3 + c];
    }
  }
  return m;
}

Result<Matrix3> RotationMatrix(int degrees) {
  switch (degrees) {
    case 0:
      return kIdentity;
    case 90:  // the picture's top runs down the panel's left edge
      // x' = 1 - y and y' = x, so the panel's (0, 0) lands at (1, 0) and its (1, 0) at (1, 1).
      return Matrix3{0, -1, 1, 1, 0, 0, 0, 0, 1};
    case 180:
      return Matrix3{-1, 0, 1, 0, -1, 1, 0, 0, 1};
    case 270:
      return Matrix3{0, 1, 0, -1, 0, 1, 0, 0, 1};
    default:
      return Error{.kind = ErrorKind::kBadInput,
                   .message = {},
                   .detail = ErrorDetail::kBadRotation,
                   .subject = std::to_string(degrees)};
  }
}

Matrix3 ReflectionMatrix(bool reflectX, bool reflectY) {
  // A mirrored axis becomes 1 - v and stays within 0..1: with reflectX, x = 0.25 maps to 0.75.
  return Matrix3{reflectX ? -1.0 : 1.0,
                 0,
                 reflectX ? 1.0 : 0.0,
                 0,
                 reflectY ? -1.0 : 1.0,
                 reflectY ? 1.0 : 0.0,
                 0,
                 0,
                 1};
}

Result<Matrix3> OutputMatrix(int screenWidth, int screenHeight, const OutputGeometry& output) {
  if (screenWidth <= 0 || screenHeight <= 0 || output.width <= 0 || output.height <= 0) {
    return Error{.kind = ErrorKind::kBadInput,
                 .message = {},
                 .detail = ErrorDetail::kOutputEmpty,
                 .subject = output.name};
  }
  if (output.x < 0 || output.y < 0 || output.x + output.width > screenWidth ||
      output.y + output.height > screenHeight) {
    return Error{.kind = ErrorKind::kBadInput,
                 .message = {},
                 .detail = ErrorDetail::kOutputOutside,
                 .subject = output.name};
  }
  const Result<Matrix3> rotation = RotationMatrix(output.rotation);
  if (!rotation) return rotation.error();
  const double w = screenWidth;
  const double h = screenHeight;
  // On a 3840 x 1080 desktop, an output 1920 x 1080 at (1920, 0) gives x' = 0.5 x + 0.5 and y' =
  // y, so the panel's left edge lands on pixel 1920.
  const Matrix3 place = {
      output.width / w, 0, output.x / w, 0, output.height / h, output.y / h, 0, 0, 1};
  // The picture is turned first and mirrored after, so the panel is too.
  return Multiply(place, Multiply(ReflectionMatrix(output.reflectX, output.reflectY), *rotation));
}

std::optional<size_t> ScreenInDirection(const std::vector<OutputGeometry>& screens, size_t main,
                                        ScreenDirection direction) {
  if (main >= screens.size()) return std::nullopt;
  if (direction == ScreenDirection::kMain) return main;
  const OutputGeometry& m = screens[main];
  const double mx = m.x + m.width / 2.0;
  const double my = m.y + m.height / 2.0;
  std::optional<size_t> best;
  double bestDistance = 0;
  for (size_t i = 0; i < screens.size(); ++i) {
    if (i == main) continue;
    const OutputGeometry& s = screens[i];
    const double cx = s.x + s.width / 2.0;
    const double cy = s.y + s.height / 2.0;
    bool beyond = false;
    switch (direction) {
      case ScreenDirection::kUp:
        beyond = cy < m.y;
        break;
      case ScreenDirection::kDown:
        beyond = cy > m.y + m.height;
        break;
      case ScreenDirection::kLeft:
        beyond = cx < m.x;
        break;
      case ScreenDirection::kRight:
        beyond = cx > m.x + m.width;
        break;
      case ScreenDirection::kMain:
        break;
    }
    const double distance = std::hypot(cx - mx, cy - my);
    // A candidate's centre must pass the main screen's edge on that side. The nearest, centre to
    // centre, wins, and the lower index wins a tie. With main 1920 x 1080 at (0, 0) and another
    // alike at (1920, 0), its centre x of 2880 passes 1920, so it lies to the right.
    if (beyond && (!best || distance < bestDistance)) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

std::array<double, 2> MapPoint(const Matrix3& m, double x, double y, int screenWidth,
                               int screenHeight) {
  return {(m[0] * x + m[1] * y + m[2]) * screenWidth, (m[3] * x + m[4] * y + m[5]) * screenHeight};
}

std::string MatrixText(const Matrix3& m, size_t rows) {
  std::string text;
  for (size_t i = 0; i < rows * 3 && i < m.size(); ++i) {
    if (!text.empty()) text += ' ';
    text += Number(m[i]);
  }
  return text;
}

std::string CalibrationUdevRule(uint16_t vendorId, uint16_t productId, const Matrix3& calibration) {
  // Matches touchscreen event nodes whose device or a parent carries both ids, on add and on
  // change, so a udev trigger reaches a panel already plugged in.
  return "# The touch panel's calibration for libinput, written by touch-utility.\n"
         "ACTION==\"add|change\", SUBSYSTEM==\"input\", KERNEL==\"event*\", "
         "ENV{ID_INPUT_TOUCHSCREEN}==\"1\", ATTRS{id/vendor}==\"" +
         Hex4(vendorId) + "\", ATTRS{id/product}==\"" + Hex4(productId) +
         "\", ENV{LIBINPUT_CALIBRATION_MATRIX}=\"" + MatrixText(calibration) + "\"\n";
}

std::string WaylandMappingSetting(const std::string& desktop, uint16_t vendorId, uint16_t productId,
                                  const std::string& deviceName, const std::string& output) {
  // Tests run GNOME, KDE, sway, then labwc or wlroots. A list naming two of them gets the earlier
  // in this order, not its own first entry.
  if (Names(desktop, "GNOME")) {
    // The output key names the monitor by its EDID vendor, product and serial.
    return "gsettings set org.gnome.desktop.peripherals.touchscreen:/org/gnome/desktop/"
           "peripherals/touchscreens/" +
           Hex4(vendorId) + ":" + Hex4(productId) +
           "/ output \"['VENDOR', 'PRODUCT', 'SERIAL']\"   (the EDID names of the monitor on " +
           output + ", as Settings > Displays shows them)";
  }
  if (Names(desktop, "KDE")) {
    return "System Settings > Input Devices > Touchscreen: choose \"" + deviceName +
           "\" and set its target display to " + output;
  }
  if (Names(desktop, "sway")) {
    std::string name = deviceName;
    for (char& c : name) {
      if (c == ' ') c = '_';
    }
    // Decimal ids and underscores for spaces: ids 1 and 2 with "A B" give "1:2:A_B".
    return "input \"" + std::to_string(vendorId) + ":" + std::to_string(productId) + ":" + name +
           "\" map_to_output " + output + "   (in ~/.config/sway/config, then swaymsg reload)";
  }
  if (Names(desktop, "labwc") || Names(desktop, "wlroots")) {
    return "<touch deviceName=\"" + deviceName + "\" mapToOutput=\"" + output +
           "\" />   (inside <labwc_config> of ~/.config/labwc/rc.xml, then labwc --reconfigure)";
  }
  return {};
}

}  // namespace touch
