// The 'Second Display' buttons: touch or mouse mode and the display code, written to
// the controller with Erase, Set and Burn.
#include <array>
#include <string>

#include "app/pages/busy_buttons.h"
#include "app/pages/end_user_page.h"
#include "app/pages/page_codec.h"
#include "device/result_codes.h"

namespace touch {

OpResult EndUserPage::SpeedButtonClick(int index) {
  if (index < 1 || index > static_cast<int>(kDisplayChoices.size())) {
    return {kBadArgument, "There is no display button " + std::to_string(index) + "."};
  }
  const DisplayChoice& button = kDisplayChoices[static_cast<size_t>(index - 1)];
  DeviceLink& link = s_.link;

  // Nothing answering at the display vendor id puts everything back as it was, so Read,
  // Apply and the status line go on talking to the controller Auto Detect found.
  const uint32_t previousVendorId = link.LinkVendorId;
  const uint32_t previousProductId = link.LinkProductId;
  const int previousVariant = s_.detectedVariant;
  // A variant left over from Auto Detect could name a product id that no longer answers.
  s_.detectedVariant = 0;
  const bool wasOpen = link.deviceOpen();
  link.LinkVendorId = kDisplayVendorId;
  // A controller that is there but may not be opened is remembered, so the message below
  // names the fix (the udev rule) rather than saying nothing was found.
  uint32_t deniedProductId = 0;
  for (uint32_t productId = 1; productId <= 3; ++productId) {
    link.LinkProductId = productId;
    if (link.ConnectDevice() == ConnectResult::kOpen) {
      s_.detectedVariant = static_cast<int>(productId);
    } else if (link.device().PermissionDenied()) {
      deniedProductId = productId;
    }
    if (!wasOpen) link.DisconnectDevice();
  }
  if (s_.detectedVariant >= 1 && s_.detectedVariant <= 3) {
    link.LinkProductId = static_cast<uint32_t>(s_.detectedVariant);
  } else if (deniedProductId != 0) {
    link.LinkProductId = deniedProductId;
  } else {
    link.LinkVendorId = previousVendorId;
    link.LinkProductId = previousProductId;
    s_.detectedVariant = previousVariant;
    form_.ShowMessage(kNoSecondDisplayController);
    return {kNoDevice, std::string(kNoSecondDisplayController)};
  }

  const BusyButtons busy(form_, kDisplayButtonControls);

  // The choice is shown only once it reached the controller; kept here to undo it otherwise.
  const std::array<bool, 4> previousMode = SaveMode();
  const uint8_t previousAssignment = s_.displayAssignment;

  SetMouseMode(form_, button.mouseMode);
  if (button.assignment) s_.displayAssignment = *button.assignment;

  bool written = false;
  OpResult result = WriteParameters(&written, std::chrono::milliseconds(0));
  if (!written) {
    RestoreMode(previousMode);
    s_.displayAssignment = previousAssignment;
  }
  return result;
}

}  // namespace touch
