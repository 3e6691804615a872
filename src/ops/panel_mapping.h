// The mapping job both front ends run: choose the panel's input device, then map it onto
// one output (the XInput2 matrix on X11, the desktop's own setting under Wayland).
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "device/input_devices.h"
#include "device/touch_mapping.h"

namespace touch {

// The panel among the input devices found for the controllers' hidraw nodes: the one whose
// event node is named, else the only candidate. kNoDevice when none is attached, kBadInput
// for a node that is not one of them, kAmbiguous for several touchscreens and no choice.
[[nodiscard]] Result<InputDevice> ChoosePanel(const std::vector<std::string>& hidrawNodes,
                                              const std::string& eventNode);

// The session the mapping is made in, from the environment.
struct DesktopSession {
  bool wayland = false;  // WAYLAND_DISPLAY or XDG_SESSION_TYPE=wayland
  std::string desktop;   // XDG_CURRENT_DESKTOP
  std::string display;   // the X display; empty: $DISPLAY
};
[[nodiscard]] DesktopSession CurrentSession();

struct PanelMapping {
  OutputGeometry output;       // X11: the output's place
  Matrix3 matrix = kIdentity;  // X11: the matrix set
  int devicesSet = 0;          // X11: the XInput2 devices that took it
  std::string desktopSetting;  // Wayland: the setting to make there
};

// Maps the panel onto the output. Under Wayland nothing is changed and the setting is
// returned (kRefused when the desktop is not one whose setting is known).
[[nodiscard]] Result<PanelMapping> MapPanel(const InputDevice& panel, const std::string& output,
                                            const DesktopSession& session);

}  // namespace touch
