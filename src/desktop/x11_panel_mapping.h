// The X11 half of mapping the panel, in this process: the outputs' layout from XRandR, the
// output's matrix, set on the panel's XInput2 devices. Part of touch_x11 (xcb): the window
// and the helper program link it, touchctl never does.
#pragma once

#include <string>

#include "common/result.h"
#include "desktop/panel_mapping.h"

namespace touch {

// An X11Mapper (desktop/panel_mapping.h).
[[nodiscard]] Result<PanelMapping> MapOnX11(const std::string& deviceName,
                                            const std::string& output, const std::string& display);

}  // namespace touch
