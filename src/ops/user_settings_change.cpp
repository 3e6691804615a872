/*
 * Turns touchctl's apply arguments into a checked change, and that change into the parameter image
 * to write. The Parse and Find helpers map command-line words onto UserSettingsChange fields.
 * ValidateChange must pass before AppliedImage runs, because AppliedImage indexes kDisplayChoices
 * with the display number without checking it. AppliedImage starts from the image read from the
 * controller and rewrites only the mode byte, the in-view flags, the slider bytes and the
 * right-click byte.
 */
#include "ops/user_settings_change.h"

#include <algorithm>
#include <string>

#include "model/catalogue.h"
#include "model/codec.h"
#include "model/image_layout.h"
#include "ops/display_choices.h"

namespace touch {

namespace {

using image::kDisplayBits;
using image::kModeByte;

}  // namespace

std::optional<TouchMode> ParseTouchMode(std::string_view text) {
  if (text == "touch") return TouchMode::kTouch;
  if (text == "mouse") return TouchMode::kMouse;
  return std::nullopt;
}

std::optional<int> ParseDisplay(std::string_view text) {
  for (size_t i = 0; i < kDisplayChoices.size(); ++i) {
    // Choices are numbered from 1, so the first entry gives 1 and 0 is never returned.
    if (kDisplayChoices[i].cliName == text) return static_cast<int>(i + 1);
  }
  return std::nullopt;
}

const SliderSpec* FindSlider(std::string_view cliName) {
  for (const SliderSpec& slider : kSliders) {
    if (slider.cliName == cliName) return &slider;
  }
  return nullptr;
}

std::string ValidateChange(const UserSettingsChange& change) {
  for (size_t i = 0; i < kSliders.size(); ++i) {
    const SliderSpec& slider = kSliders[i];
    const std::optional<int>& value = change.sliders[i];
    // Only sliders present in the change are range-checked, and the first one out of range ends
    // the check, so at most one message comes back.
    if (value && (*value < slider.minimum || *value > slider.maximum)) {
      return "--" + std::string(slider.cliName) + " " + std::to_string(*value) +
             " is outside its range " + std::to_string(slider.minimum) + " to " +
             std::to_string(slider.maximum) + ".";
    }
  }
  if (change.rightClickEnable && *change.rightClickEnable != 0 && *change.rightClickEnable != 1) {
    return "--right-click-enable " + std::to_string(*change.rightClickEnable) +
           " is not allowed: give 0 or 1.";
  }
  if (change.display) {
    if (*change.display < 1 || *change.display > static_cast<int>(kDisplayChoices.size())) {
      return "--display takes main, up, right, down or left.";
    }
    // A display choice replaces change.mode in AppliedImage, so any other value given alongside it
    // is refused before the empty-change test runs.
    bool settings = change.rightClickEnable.has_value() || change.mode.has_value();
    for (const std::optional<int>& value : change.sliders) settings = settings || value.has_value();
    if (settings) {
      return "--display cannot be combined with the settings or --mode: give it on its own.";
    }
    return {};
  }
  bool any = change.rightClickEnable.has_value() || change.mode.has_value();
  for (const std::optional<int>& value : change.sliders) any = any || value.has_value();
  if (!any) {
    return "Nothing to apply: give at least one setting, --mode or --display.";
  }
  return {};
}

ParameterImage AppliedImage(const ParameterImage& read, const UserSettingsChange& change,
                            View view) {
  ParameterImage image = read;
  // The mode bit starts from the value read, so Apply without --mode keeps the current touch or
  // mouse mode. Display starts at 0, so Apply leaves no display code.
  bool mouse = (read[kModeByte] & image::kMouseModeBit) != 0;
  uint8_t display = 0;
  if (change.display) {
    const DisplayChoice& button = kDisplayChoices[static_cast<size_t>(*change.display - 1)];
    mouse = button.mouseMode;
    // A choice without its own assignment keeps the display bits exactly as read from the
    // controller.
    display = button.assignment.value_or(static_cast<uint8_t>(read[kModeByte] & kDisplayBits));
  } else if (change.mode) {
    mouse = *change.mode == TouchMode::kMouse;
  }
  for (const CatalogueEntry& entry : Catalogue()) {
    // Entries outside the view are skipped, so their bytes stay as copied from read.
    if (!InView(entry, view)) continue;
    if (entry.type == ValueType::kFlag) {
      EncodeEntry(entry, static_cast<int32_t>(DecodeEntry(entry, read)), image);
    } else if (entry.type == ValueType::kMode) {
      image[entry.offset] =
          static_cast<uint8_t>((mouse ? image::kMouseModeBit : 0) | (display & kDisplayBits));
    }
  }
  for (size_t i = 0; i < kSliders.size(); ++i) {
    const SliderSpec& slider = kSliders[i];
    // Every slider starts from its read value, so even a slider the change does not give is
    // re-encoded. For example, a read value of 0 on a slider with range 1 to 100 is written back
    // as 1 when its copy counts.
    int value = static_cast<int>(DecodeEntry(SliderEntry(slider), read));
    if (change.sliders[i]) {
      value = *change.sliders[i];
    } else if (!slider.onParameterPage || !PageCopyCounts(view)) {
      // The slider's copy counts: it can only show a value within its range.
      value = std::clamp(value, slider.minimum, slider.maximum);
    }
    EncodeEntry(SliderEntry(slider), value, image);
  }
  if (change.rightClickEnable) {
    // Any non-zero value is stored as 1, though ValidateChange has already limited it to 0 or 1.
    image[image::kRightClickEnableByte] = *change.rightClickEnable != 0 ? 1 : 0;
  }
  return image;
}

}  // namespace touch
