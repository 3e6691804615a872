// The controller models the programs know, one row each: the ids Auto Detect probes, which
// models drive a second display, and the ids looked for when the settings file names none.
// The rows come from known_controllers.txt, from which the build also makes the udev rule
// and the AppStream modaliases; add a model there.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace touch {

struct KnownController {
  int variant;  // Auto Detect's detectedVariant when this row answers (1, 2, ... in row order)
  uint16_t vendorId;
  uint16_t productId;
  bool secondDisplay;  // drives a second display: the display buttons look for it
  bool isDefault;      // the ids looked for when the settings file names none
};

inline constexpr auto kKnownControllers = std::to_array<KnownController>({
#include "device/known_controllers_rows.inc"
});

inline constexpr size_t kSecondDisplayControllerCount =
    static_cast<size_t>(std::ranges::count_if(kKnownControllers, &KnownController::secondDisplay));

consteval const KnownController& DefaultController() {
  return *std::ranges::find_if(kKnownControllers, &KnownController::isDefault);
}

// The vendor ids of the table, each once, in row order.
[[nodiscard]] std::vector<uint16_t> KnownVendorIds();
// The vendor ids in decimal joined for a sentence: "A and B" with conjunction "and",
// "A, B or C" with "or".
[[nodiscard]] std::string KnownVendorsText(std::string_view conjunction);
// The product ids of the table, each once, ascending: "A to C" when three or more follow on.
[[nodiscard]] std::string KnownProductsText();
// "VID:PID" in decimal: a row's ids as --sim-devices and the status line write them.
[[nodiscard]] std::string IdsText(const KnownController& controller);

}  // namespace touch
