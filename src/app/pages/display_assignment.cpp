// The 'Second Display' buttons: touch or mouse mode and the display code, written to
// the controller with Erase, Set and Burn.
#include <array>
#include <string>
#include <vector>

#include "app/pages/busy_buttons.h"
#include "app/pages/end_user_page.h"
#include "app/pages/page_codec.h"

namespace touch {
Status EndUserPage::SpeedButtonClick(int index) {
  if (index < 1 || index > static_cast<int>(kDisplayChoices.size())) {
    return Error{ErrorKind::kBadInput, "There is no display button " + std::to_string(index) + "."};
  }
  const DisplayChoice& button = kDisplayChoices[static_cast<size_t>(index - 1)];
  const BusyButtons busy(form_, kDisplayButtonControls);

  // The choice is shown only once it reached the controller; kept here to undo it otherwise.
  const std::array<bool, 4> previousMode = SaveMode();
  const uint8_t previousAssignment = s_.displayAssignment;
  SetMouseMode(form_, button.mouseMode);
  if (button.assignment) s_.displayAssignment = *button.assignment;

  // The job probes for the controller that drives the second display and writes there; with
  // nothing answering the link keeps the ids Auto Detect found, so Read, Apply and the status
  // line go on talking to that controller. One that is there but may not be opened is kept,
  // so the write names the fix (the udev rule) rather than saying nothing was found.
  UserSettingsChange change;
  change.display = index;
  bool written = false;
  Status result = ApplyChange(change, &written);
  // The display button row that answered (a variant left over from Auto Detect could name a
  // product id that no longer answers).
  for (const ProbeEntry& row : kDisplayProbeTable) {
    if (row.vendorId == s_.link.LinkVendorId && row.productId == s_.link.LinkProductId) {
      s_.detectedVariant = row.index;
    }
  }
  // The pages show the choice once the controller holds it (the job's read-back shows it);
  // a choice that did not go through all the way leaves them as they were.
  if (!result.ok()) RestoreMode(previousMode);
  if (!written) s_.displayAssignment = previousAssignment;
  return result;
}

}  // namespace touch
