// The mapping job both front ends run: choose the panel's input device, then map it onto
// one output (the XInput2 matrix on X11, the desktop's own setting under Wayland). No X
// library here: the X11 half is handed in (x11_panel_mapping.h in the window's process,
// x11_map_helper.h through the helper program for touchctl).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "desktop/input_devices.h"
#include "desktop/touch_mapping.h"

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

// The X11 half of a mapping: the output's place, the matrix and how many of the XInput2
// devices called deviceName took it (display: empty for $DISPLAY).
using X11Mapper = std::function<Result<PanelMapping>(
    const std::string& deviceName, const std::string& output, const std::string& display)>;

// Maps the panel onto the output. Under Wayland nothing is changed and the setting is
// returned (kRefused when the desktop is not one whose setting is known); on X11 onX11 maps.
[[nodiscard]] Result<PanelMapping> MapPanel(const InputDevice& panel, const std::string& output,
                                            const DesktopSession& session, const X11Mapper& onX11);

}  // namespace touch
