// The five end-user settings of the 'User Config' group: caption, range, settings-file
// default, the catalogue entry each one shows (by its image byte), and touchctl's name for it.
// A slider's range is the range of the end-user setting wherever it is set: the window's
// track bar, touchctl apply, and touchctl set under the setting's end-user name.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "model/catalogue.h"
#include "model/general_settings.h"
#include "model/image_layout.h"

namespace touch {

// A value shown twice, on a page's edit and on its slider's edit (and the mode on the page's and
// the end-user page's "Mouse Mode" buttons): the copy the view puts in front of the user is the
// one that counts, the page's in the engineering and compact views, the slider's in the standard
// view. The window's Apply and touchctl apply both follow this one rule.
[[nodiscard]] constexpr bool PageCopyCounts(View view) { return view != View::kStandard; }

struct SliderSpec {
  std::string_view caption;  // "Sensitivity " (as shown)
  int minimum;
  int maximum;
  int32_t GeneralSettings::*defaultValue;
  uint16_t offset;           // the image byte of its catalogue entry
  std::string_view cliName;  // touchctl option: "sensitivity"
  // Whether an engineering page also shows the byte (bytes 7, 48 and 15); the other two
  // live on the end-user page only.
  bool onParameterPage;
};

inline constexpr std::array<SliderSpec, 5> kSliders{{
    {.caption = "Sensitivity ",
     .minimum = 1,
     .maximum = 100,
     .defaultValue = &GeneralSettings::defaultSensitivity,
     .offset = image::kSensitivityByte,
     .cliName = "sensitivity",
     .onParameterPage = true},
    {.caption = "Assist Double Click (Pixel)",
     .minimum = 1,
     .maximum = 100,
     .defaultValue = &GeneralSettings::defaultAssistDoubleClick,
     .offset = image::kAssistDoubleClickByte,
     .cliName = "assist-double-click",
     .onParameterPage = true},
    {.caption = "Right Click Delay",
     .minimum = 1,
     .maximum = 10,
     .defaultValue = &GeneralSettings::defaultRightClickDelay,
     .offset = image::kRightClickDelayByte,
     .cliName = "right-click-delay",
     .onParameterPage = true},
    {.caption = "Click Response Time",
     .minimum = 1,
     .maximum = 10,
     .defaultValue = &GeneralSettings::defaultResponseTime,
     .offset = image::kResponseTimeByte,
     .cliName = "response-time",
     .onParameterPage = false},
    {.caption = "Initial Contact ",
     .minimum = 10,
     .maximum = 250,
     .defaultValue = &GeneralSettings::defaultInitialContact,
     .offset = image::kInitialContactByte,
     .cliName = "initial-contact",
     .onParameterPage = false},
}};

// The catalogue entry the slider shows and Apply writes (the same in every view).
[[nodiscard]] const CatalogueEntry& SliderEntry(const SliderSpec& slider);
// The slider whose end-user name this is, regardless of case and trailing blanks: its
// caption ("Right Click Delay") or its entry's end-user caption ("Sensitivity"); nullptr
// for any other name, an engineering name (SINGLE_TOUCH_THR_TH) included.
[[nodiscard]] const SliderSpec* SliderNamed(std::string_view name);
// What a value given under this name may be: the slider's range for an end-user setting's
// name, else the range of the entry's bytes (the engineering pages' free edits check none).
[[nodiscard]] ValueRange SettableRange(const CatalogueEntry& entry, std::string_view name);

}  // namespace touch
