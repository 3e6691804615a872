// What touchctl's apply command runs: the end-user page's own Apply and display buttons over
// a form held in memory, so the command line writes what the window's page would write.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/sliders.h"
#include "ops/end_user_page.h"
#include "ops/operations.h"
#include "ops/session.h"

namespace touch {

enum class TouchMode { kTouch, kMouse };

// The changes of one `touchctl apply`. Slider values are indexed like kSliders
// (sensitivity, assist-double-click, right-click-delay, response-time, initial-contact).
struct UserSettingsChange {
  std::array<std::optional<int>, kSliders.size()> sliders{};
  std::optional<int> rightClickEnable;  // 0 or 1
  std::optional<TouchMode> mode;
  std::optional<int> display;  // 1..5, index into kDisplayButtons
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

// Reads the parameter area into form (the Read of the parameter row, which also brings the
// sliders in step), applies change, and writes it with Apply (settings and mode; display
// code 0) or with the display button (display; the display code the controller holds
// stands in for the window's display assignment byte). Nothing is sent when the change is
// invalid (code kBadArgument) or the read fails. The form's messages are what a person
// would have seen.
[[nodiscard]] OpResult ApplyUserSettings(Session& session, Form& form,
                                         ParameterOperations& operations,
                                         const UserSettingsChange& change);

// What Auto Detect found.
struct DetectedController {
  OpResult result;  // code kNoDevice (message says so) when nothing answered
  uint32_t vendorId = 0;
  uint32_t productId = 0;
  std::string checksum;  // "0X 51A2B3C, PASS" or the FAIL text
  bool pass = false;
  std::string version;  // as the end-user view shows it (at most 8 characters)
};

[[nodiscard]] DetectedController DetectController(Session& session, Form& form,
                                                  ParameterOperations& operations);

}  // namespace touch
