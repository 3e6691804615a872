// The end-user page driven as touchctl once drove it, over a form held in memory: the page's
// Read, then Apply or a display button. touchctl's typed apply is held to what this writes.
#pragma once

#include <string>

#include "app/pages/end_user_page.h"
#include "app/pages/page_codec.h"
#include "app/pages/slider_controls.h"
#include "device/link.h"
#include "model/codec.h"
#include "model/image_layout.h"
#include "ops/user_settings_change.h"
#include "words/error_words.h"

namespace touch::test {

// Read of the parameter row; a failure it did not explain (a controller that could not be
// opened) gets the link's words here, since the command line has no silent outcome.
inline Status ReadIntoForm(Session& session, ParameterOperations& operations) {
  Status read = operations.ButReadClick();
  if (read.ok() || !read.message().empty()) return read;
  const bool absent = read.kind() == ErrorKind::kNoDevice || read.kind() == ErrorKind::kDeclined;
  return Error{read.kind(), ErrorText(session.link.ConnectError(
                                absent ? ConnectResult::kNoDevice : ConnectResult::kOpenFailed))};
}

// Reads the parameter area into form (the Read of the parameter row, which also brings the
// sliders in step), applies change, and writes it with Apply (settings and mode; display
// code 0) or with the display button (display; the display code the controller holds
// stands in for the window's display assignment byte). Nothing is sent when the change is
// invalid (kBadInput) or the read fails. The form's messages are what a person
// would have seen.
inline Status ApplyUserSettings(Session& session, Form& form, ParameterOperations& operations,
                                const UserSettingsChange& change) {
  if (std::string invalid = ValidateChange(change); !invalid.empty()) {
    return Error{ErrorKind::kBadInput, invalid};
  }
  if (Status read = ReadIntoForm(session, operations); !read.ok()) return read;

  EndUserPage page(session, form, operations);
  if (change.display) {
    // The window remembers its last display choice; a command line run has only what the
    // controller holds.
    session.displayAssignment = session.image[image::kModeByte] & image::kDisplayBits;
    return page.SpeedButtonClick(*change.display);
  }

  for (size_t i = 0; i < kSliders.size(); ++i) {
    if (change.sliders[i]) ShowSlider(form, i, *change.sliders[i]);
  }
  if (change.rightClickEnable) form.SetChecked("CheckBox8", *change.rightClickEnable != 0);
  if (change.mode) SetMouseMode(form, *change.mode == TouchMode::kMouse);
  return page.Button18Click();
}

// What Auto Detect found.
struct DetectedController {
  Status result;  // kNoDevice (the message says so) when nothing answered
  uint32_t vendorId = 0;
  uint32_t productId = 0;
  std::string checksum;  // "0X 51A2B3C, PASS" or the FAIL text
  bool pass = false;
  std::string version;  // as the end-user view shows it (at most 8 characters)
};

inline DetectedController DetectController(Session& session, Form& form,
                                           ParameterOperations& operations) {
  // Auto Detect starts from the typed ids; a form without them starts from the session's.
  if (form.Text("Edit172").empty())
    form.SetText("Edit172", std::to_string(session.link.LinkVendorId));
  if (form.Text("Edit173").empty())
    form.SetText("Edit173", std::to_string(session.link.LinkProductId));

  EndUserPage page(session, form, operations);
  DetectedController found;
  found.result = page.Button15Click();
  if (!found.result.ok()) {
    if (found.result.message().empty()) {
      found.result = Error{
          found.result.kind(),
          ErrorText(Error{
              .kind = ErrorKind::kNoDevice, .message = {}, .detail = ErrorDetail::kNoneAnswered})};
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

}  // namespace touch::test
