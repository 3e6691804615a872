// The five end-user settings of the 'User Config' group: track bar, value edit,
// range, step buttons, settings-file default and the parameter edit that carries it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "model/form.h"
#include "model/general_settings.h"

namespace touch {

struct SliderSpec {
  std::string_view caption;   // "Sensitivity " (as shown)
  std::string_view trackBar;  // "TrackBar1"
  std::string_view edit;      // "Edit175" (read-only value edit)
  std::string_view source;    // the page edit the refresh reads ("Edit8"), or the edit itself
  int minimum;
  int maximum;
  int downButton;  // 19: "<" button number and its repeat code
  int upButton;    // 20
  int32_t GeneralSettings::*defaultValue;
  uint16_t offset;           // image byte
  std::string_view cliName;  // touchctl option: "sensitivity"
};

inline constexpr std::array<SliderSpec, 5> kSliders{{
    {"Sensitivity ", "TrackBar1", "Edit175", "Edit8", 1, 100, 19, 20,
     &GeneralSettings::defaultSensitivity, 7, "sensitivity"},
    {"Assist Double Click (Pixel)", "TrackBar2", "Edit176", "Edit31", 1, 100, 21, 22,
     &GeneralSettings::defaultAssistDoubleClick, 48, "assist-double-click"},
    {"Right Click Delay", "TrackBar3", "Edit177", "Edit15", 1, 10, 23, 24,
     &GeneralSettings::defaultRightClickDelay, 15, "right-click-delay"},
    {"Click Response Time", "TrackBar4", "Edit178", "Edit178", 1, 10, 25, 26,
     &GeneralSettings::defaultResponseTime, 56, "response-time"},
    {"Initial Contact ", "TrackBar5", "Edit179", "Edit179", 10, 250, 27, 28,
     &GeneralSettings::defaultInitialContact, 64, "initial-contact"},
}};

// Puts the slider at value held within its range, and its edit shows that position
// (also when the position did not change).
void SetSlider(Form& form, const SliderSpec& slider, int value);
// The slider a step button belongs to, and the step (-1 or +1); nullptr for other codes.
const SliderSpec* SliderForButton(int buttonNumber, int* step);

}  // namespace touch
