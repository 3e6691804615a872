// The calibration job both front ends run once the touches are in: fit and verify
// (desktop/calibration.h), then keep the matrix as the udev rule libinput reads on every
// desktop and put it in force at once where the session lets us (X11's libinput property,
// sway's calibration_matrix).
// No X library here: the X11 half is handed in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "desktop/calibration.h"
#include "desktop/compositor_mapping.h"
#include "desktop/compositor_settings.h"
#include "desktop/panel_mapping.h"
#include "desktop/rule_install.h"

namespace touch {

// The matrix in force for the panel: our calibration rule below systemRoot, else the
// identity. kFile when the rule is there but cannot be read; kBadInput when its matrix is not
// six numbers.
[[nodiscard]] Result<Matrix3> CalibrationInForce(const std::string& systemRoot);

// The touches of one calibration, normalised to the output the panel is mapped onto.
struct CalibrationTouches {
  std::vector<CalibrationTouch> fit;  // at least kCalibrationTouches
  CalibrationTouch verify;            // kept out of the fit
  double widthMm = 0;                 // the output's size, for the verification
  double heightMm = 0;
  // What the display server does to the calibrated point before it reaches the output: its
  // rotation and reflection on X11 (the mapping's matrix), the identity under Wayland.
  Matrix3 orientation = kIdentity;
};

// The fitted matrix and how far the verification touch lands from its target under it.
struct CalibrationCheck {
  Matrix3 matrix = kIdentity;
  double missMm = 0;
  [[nodiscard]] bool passed() const { return missMm <= kVerifyToleranceMm; }
};

// Fits the touches made under `current` and checks the verification touch; the error of
// FitCalibration when the touches fix no matrix.
[[nodiscard]] Result<CalibrationCheck> CheckCalibration(const CalibrationTouches& touches,
                                                        const Matrix3& current);

// Where the matrix is put in force at once, besides the rule.
enum class AppliedNow {
  kNo,    // at the panel's next plug-in or the next login
  kX11,   // libinput's calibration property of the panel's XInput2 devices
  kSway,  // swaymsg's calibration_matrix
};

// The X11 half: sets the matrix as libinput's calibration of every XInput2 device called
// deviceName on the display (empty: $DISPLAY); the number of devices set.
using X11Calibrator = std::function<Result<int>(const std::string& deviceName,
                                                const Matrix3& matrix, const std::string& display)>;

// The session the calibration is made in and the ways to reach it.
struct CalibrationSession {
  DesktopSession desktop;
  Compositor compositor = Compositor::kUnknown;
  std::string systemRoot;  // SystemRoot(): the rule goes below it
  CommandRunner asRoot;    // writes the rule
  CommandRunner run;       // swaymsg
  X11Calibrator onX11;     // may be empty: then X11 takes it at the next plug-in
};

// Keeps the matrix as the panel's calibration rule and puts it in force where it can.
// kMismatch (nothing written) for a check that did not pass; InstallUdevRule's errors.
[[nodiscard]] Result<AppliedNow> PutCalibration(const CalibrationCheck& check,
                                                const PanelName& panel,
                                                const CalibrationSession& session);

// Takes our calibration rule out again and the identity into force; false when there was none.
[[nodiscard]] Result<bool> RemoveCalibration(const PanelName& panel,
                                             const CalibrationSession& session);

}  // namespace touch
