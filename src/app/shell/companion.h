// The companion program that drives a second display: it must not run beside this one, so
// start-up ends it.
#pragma once

#include <string_view>

namespace touch {

inline constexpr std::string_view kCompanionTitle = "RAdiva";

// Looks on the X display for a top-level window with this title (also the client windows
// inside window-manager frames) and ends the process that owns it: SIGTERM, then SIGKILL when
// it is still there after a short wait. Never ends this process, nor init.
// True when such a window was found, whatever came of ending it; false without an X display
// (Wayland-only session, offscreen) or without such a window.
bool EndCompanionProgram(std::string_view title = kCompanionTitle);

// Window titles are matched without regard to case, as the Windows window lookup does
// ("RADIVA" and "radiva" are the companion too).
[[nodiscard]] bool TitleMatches(std::string_view windowTitle, std::string_view title);

}  // namespace touch
