// The sentences for the desktop part's errors (the panel's input devices, the outputs, the X
// server, the X11 mapping helper), made from their detail and facts, the same in the window
// and in touchctl.
#pragma once

#include <string>

#include "common/result.h"

namespace touch {

// The sentence for a desktop error's facts; "" for an error of another part.
[[nodiscard]] std::string DesktopText(const Error& error);

}  // namespace touch
