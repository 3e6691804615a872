// Pictures of the window for the documentation: every end-user page of the standard view,
// the compact view and the four engineering pages, each after the reads a user would make,
// and the station view after three simulated units, written as PNG files. Run with the
// simulator (touch-utility --sim FLASH --screenshot DIR).
#pragma once

#include <string>

#include "app/form1.h"

namespace touch {

// Builds one window per view over environment's link and writes DIR/<view>-<page>.png.
// Returns the process exit code: 0, or 1 with the reason on stderr.
[[nodiscard]] int TakeScreenshots(FormEnvironment environment, const std::string& dir);

}  // namespace touch
