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
  // Nothing answering among the second-display controllers puts everything back as it was
  // (the probe restores the link's ids), so Read, Apply and the status line go on talking to
  // the controller Auto Detect found. A controller that is there but may not be opened is
  // kept, so the write below names the fix (the udev rule) rather than saying nothing was
  // found.
  const Result<ProbeOutcome> probe = ProbeSecondDisplay(ops_.Service());
  if (!probe) {
    form_.ShowMessage(probe.message());
    return probe.error();
  }
  // A variant left over from Auto Detect could name a product id that no longer answers.
  s_.detectedVariant = probe->answered != nullptr ? probe->answered->index : 0;

  const BusyButtons busy(form_, kDisplayButtonControls);

  // The choice is shown only once it reached the controller; kept here to undo it otherwise.
  const std::array<bool, 4> previousMode = SaveMode();
  const uint8_t previousAssignment = s_.displayAssignment;

  SetMouseMode(form_, button.mouseMode);
  if (button.assignment) s_.displayAssignment = *button.assignment;

  bool written = false;
  Status result = WriteParameters(&written, std::chrono::milliseconds(0));
  if (!written) {
    RestoreMode(previousMode);
    s_.displayAssignment = previousAssignment;
  }
  return result;
}

}  // namespace touch
