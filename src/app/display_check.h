// Whether the window can be shown at all: checked before Qt starts, so that a shell without
// a graphical session gets one sentence instead of the platform plugin's abort.
#pragma once

#include <functional>
#include <string>

namespace touch {

using EnvironmentLookup = std::function<const char*(const char* name)>;

// True when the platform Qt will pick has what it needs: DISPLAY for xcb, WAYLAND_DISPLAY for
// wayland, either when QT_QPA_PLATFORM is unset; platforms that draw without a window system
// (offscreen, minimal, vnc, eglfs, linuxfb, ...) always have it.
[[nodiscard]] bool HasDisplay(const EnvironmentLookup& lookup);

// One sentence for a window system that is named but does not answer (no X server on DISPLAY,
// no compositor or no Wayland plugin for WAYLAND_DISPLAY), said instead of Qt's abort.
[[nodiscard]] std::string UnreachableDisplayText(const EnvironmentLookup& lookup);

inline constexpr const char* kNoDisplayText =
    "touch-utility needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); "
    "touchctl does the same from a shell: run 'touchctl --help'.";

}  // namespace touch
