// The 'Second Display' choices: what each of the five display buttons (and touchctl's
// --display) does to the mode byte, and where a controller that supports a second display
// answers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "device/known_controllers.h"
#include "model/screen_direction.h"
#include "ops/controller_service.h"

namespace touch {

struct DisplayChoice {
  std::string_view caption;           // "Second Display\n(Right)"
  std::string_view cliName;           // touchctl --display value: "right"
  bool mouseMode;                     // the mode it writes: mouse (true) or touch (false)
  std::optional<uint8_t> assignment;  // new display assignment byte; nullopt keeps it
  ScreenDirection direction;          // where its screen sits: what "Map touch" offers first
};

// A display button's probe: the rows of kDisplayProbeTable in turn, the link left at the
// controller that answered, or at one that is there but may not be opened (so the write that
// follows names the fix). When none is there the link's ids stay as they were and the error
// (kNoDevice, kNoSecondDisplay) has the ids of a known controller without a second display
// that answers now (0 when none does).
[[nodiscard]] Result<ProbeOutcome> ProbeSecondDisplay(ControllerService service);

inline constexpr std::array<DisplayChoice, 5> kDisplayChoices{{
    {.caption = "Main Display",
     .cliName = "main",
     .mouseMode = true,
     .assignment = std::nullopt,
     .direction = ScreenDirection::kMain},
    {.caption = "Second Display\n(Up)",
     .cliName = "up",
     .mouseMode = false,
     .assignment = 0x10,
     .direction = ScreenDirection::kUp},
    {.caption = "Second Display\n(Right)",
     .cliName = "right",
     .mouseMode = false,
     .assignment = 0x20,
     .direction = ScreenDirection::kRight},
    {.caption = "Second Display\n(Down)",
     .cliName = "down",
     .mouseMode = false,
     .assignment = 0x30,
     .direction = ScreenDirection::kDown},
    {.caption = "Second Display\n(Left)",
     .cliName = "left",
     .mouseMode = false,
     .assignment = 0x40,
     .direction = ScreenDirection::kLeft},
}};

// The display button (1..5, as kDisplayChoices) a mode byte holds: mouse mode is the main
// display whatever display code the byte keeps, touch mode the second display its code names;
// 0 for none.
[[nodiscard]] int HeldDisplayChoice(uint8_t modeByte);
// The mode byte of a mode and a display code (the code's high nibble).
[[nodiscard]] uint8_t ModeByte(bool mouse, uint8_t displayCode);

}  // namespace touch
