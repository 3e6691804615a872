// The panel's mapping on an X11 desktop: the outputs' places (XRandR) and the Coordinate
// Transformation Matrix of the panel's XInput2 devices. Part of touch_x11, which only the
// programs that map link.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "desktop/touch_mapping.h"

namespace touch {

struct X11Layout {
  int screenWidth = 0;
  int screenHeight = 0;
  std::vector<OutputGeometry> outputs;  // the ones that show a picture
};

// An output's rotation and reflection from the RandR bits of its CRTC (RR_Rotate_*,
// RR_Reflect_X, RR_Reflect_Y); the rest of the geometry left empty.
[[nodiscard]] OutputGeometry WithOrientation(unsigned rotation);

// display: as for XOpenDisplay (empty: $DISPLAY). kNoDevice when it cannot be opened.
[[nodiscard]] Result<X11Layout> ReadX11Layout(const std::string& display);

// The output of that name; kBadInput naming the outputs there are when none is called so.
[[nodiscard]] Result<OutputGeometry> FindOutput(const X11Layout& layout, const std::string& name);

// Sets the matrix on every XInput2 pointer device called deviceName (the kernel's name of the
// panel's input device); the number of devices set, kNoDevice when none is called so.
[[nodiscard]] Result<int> SetX11Matrix(const std::string& display, const std::string& deviceName,
                                       const Matrix3& matrix);

// Sets the matrix as libinput's calibration ("libinput Calibration Matrix") of every XInput2
// pointer device called deviceName; the number of devices set, kNoDevice when none is called
// so or the X server's input driver is not libinput.
[[nodiscard]] Result<int> SetX11Calibration(const std::string& display,
                                            const std::string& deviceName, const Matrix3& matrix);

// The matrix the first device called deviceName holds.
[[nodiscard]] Result<Matrix3> ReadX11Matrix(const std::string& display,
                                            const std::string& deviceName);

}  // namespace touch
