// Where the display assignment points, seen from the main screen: the display buttons'
// directions, and what the panel's mapping looks for.
#pragma once

namespace touch {

enum class ScreenDirection { kMain, kUp, kRight, kDown, kLeft };

}  // namespace touch
