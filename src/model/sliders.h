// The five end-user settings of the 'User Config' group: caption, range, settings-file
// default, the image byte that carries each, and touchctl's name for it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "model/general_settings.h"

namespace touch {

struct SliderSpec {
  std::string_view caption;  // "Sensitivity " (as shown)
  int minimum;
  int maximum;
  int32_t GeneralSettings::*defaultValue;
  uint16_t offset;           // image byte
  std::string_view cliName;  // touchctl option: "sensitivity"
  // Whether an engineering page also shows the byte (bytes 7, 48 and 15); the other two
  // live on the end-user page only.
  bool onParameterPage;
};

inline constexpr std::array<SliderSpec, 5> kSliders{{
    {"Sensitivity ", 1, 100, &GeneralSettings::defaultSensitivity, 7, "sensitivity", true},
    {"Assist Double Click (Pixel)", 1, 100, &GeneralSettings::defaultAssistDoubleClick, 48,
     "assist-double-click", true},
    {"Right Click Delay", 1, 10, &GeneralSettings::defaultRightClickDelay, 15, "right-click-delay",
     true},
    {"Click Response Time", 1, 10, &GeneralSettings::defaultResponseTime, 56, "response-time",
     false},
    {"Initial Contact ", 10, 250, &GeneralSettings::defaultInitialContact, 64, "initial-contact",
     false},
}};

}  // namespace touch
