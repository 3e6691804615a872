// The changes of touchctl's apply command, checked, and the image they make: what the
// end-user page's Apply and display buttons write, without the page.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/controller.h"
#include "model/general_settings.h"
#include "model/sliders.h"

namespace touch {

enum class TouchMode { kTouch, kMouse };

// The changes of one `touchctl apply`. Slider values are indexed like kSliders
// (sensitivity, assist-double-click, right-click-delay, response-time, initial-contact).
struct UserSettingsChange {
  std::array<std::optional<int>, kSliders.size()> sliders{};
  std::optional<int> rightClickEnable;  // 0 or 1
  std::optional<TouchMode> mode;
  std::optional<int> display;  // 1..5, index into kDisplayChoices
};

// "touch" / "mouse"; nullopt for anything else.
std::optional<TouchMode> ParseTouchMode(std::string_view text);
// "main", "up", "right", "down", "left" -> 1..5; nullopt for anything else.
std::optional<int> ParseDisplay(std::string_view text);
// The slider with this touchctl name ("initial-contact"), or nullptr.
const SliderSpec* FindSlider(std::string_view cliName);

// Empty when the change can be applied; else one sentence naming what is wrong and the
// allowed values (e.g. "--sensitivity 0 is outside its range 1 to 100.").
std::string ValidateChange(const UserSettingsChange& change);

// The image Apply (settings, mode) or a display button (display) writes for change, given
// the image read from the controller and the end-user view: what the page writes after its
// Read, made typed. Every flag in view is stored as 1 or 0; the mode byte as its bit with
// the display code (none for Apply; the button's own, or the one read, for a display
// button); each slider byte as its slider shows it, held within the slider's range unless
// the page's own edit counts (PageCopyCounts); every other byte as read.
[[nodiscard]] ParameterImage AppliedImage(const ParameterImage& read,
                                          const UserSettingsChange& change, View view);

}  // namespace touch
