#include "ops/user_settings_change.h"

#include <string>

#include "device/result_codes.h"
#include "model/codec.h"

namespace touch {

namespace {

constexpr size_t kModeByte = 472;
constexpr uint8_t kDisplayBits = 0xF0;

// Read of the parameter row; a failure it did not explain gets its words here, since the
// command line has no silent outcome.
OpResult ReadIntoForm(Session& session, ParameterOperations& operations) {
  OpResult read = operations.ButReadClick();
  if (read.ok() || !read.message.empty()) return read;
  if (read.code == kNoDevice || read.code == 2) {
    read.message = session.link.ConnectFailureText(read.code);
  } else {
    read.message =
        std::string("Reading the controller's parameters failed (") + ResultText(read.code) + ").";
  }
  return read;
}

}  // namespace

std::optional<TouchMode> ParseTouchMode(std::string_view text) {
  if (text == "touch") return TouchMode::kTouch;
  if (text == "mouse") return TouchMode::kMouse;
  return std::nullopt;
}

std::optional<int> ParseDisplay(std::string_view text) {
  for (size_t i = 0; i < kDisplayButtons.size(); ++i) {
    if (kDisplayButtons[i].cliName == text) return static_cast<int>(i + 1);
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
    if (*change.display < 1 || *change.display > static_cast<int>(kDisplayButtons.size())) {
      return "--display takes main, up, right, down or left.";
    }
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

OpResult ApplyUserSettings(Session& session, Form& form, ParameterOperations& operations,
                           const UserSettingsChange& change) {
  if (std::string invalid = ValidateChange(change); !invalid.empty()) {
    return {kBadArgument, invalid};
  }
  if (OpResult read = ReadIntoForm(session, operations); !read.ok()) return read;

  EndUserPage page(session, form, operations);
  if (change.display) {
    // The window remembers its last display choice; a command line run has only what the
    // controller holds.
    session.displayAssignment = session.image[kModeByte] & kDisplayBits;
    return page.SpeedButtonClick(*change.display);
  }

  for (size_t i = 0; i < kSliders.size(); ++i) {
    if (change.sliders[i]) ShowSlider(form, kSliders[i], *change.sliders[i]);
  }
  if (change.rightClickEnable) form.SetChecked("CheckBox8", *change.rightClickEnable != 0);
  if (change.mode) SetMouseMode(form, *change.mode == TouchMode::kMouse);
  return page.Button18Click();
}

DetectedController DetectController(Session& session, Form& form, ParameterOperations& operations) {
  // Auto Detect starts from the typed ids; a form without them starts from the session's.
  if (form.Text("Edit172").empty())
    form.SetText("Edit172", std::to_string(session.link.LinkVendorId));
  if (form.Text("Edit173").empty())
    form.SetText("Edit173", std::to_string(session.link.LinkProductId));

  EndUserPage page(session, form, operations);
  DetectedController found;
  found.result = page.Button15Click();
  if (!found.result.ok()) {
    if (found.result.message.empty()) {
      found.result.message =
          "No controller answered (vendor ids 8137 and 10147 with product ids 1 to 3 were "
          "tried): check the cable, or install the udev rule from packaging/ and re-plug.";
    }
    return found;
  }
  found.vendorId = session.link.LinkVendorId;
  found.productId = session.link.LinkProductId;
  if (page.lastChecksum()) {
    const ChecksumText text = FormatChecksum(*page.lastChecksum());
    found.checksum = text.text;
    found.pass = page.lastChecksum()->pass;
  }
  found.version = FirmwareVersion(session.image, View::kStandard);
  return found;
}

}  // namespace touch
