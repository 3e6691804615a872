// Auto Detect and Link: finding the controller and reading who it is.
#include <string>

#include "app/pages/end_user_page.h"
#include "app/pages/held_state.h"
#include "app/pages/messages.h"
#include "app/pages/page_codec.h"
#include "app/pages/slider_controls.h"
#include "device/link.h"
#include "model/codec.h"
#include "model/text_number.h"
#include "ops/controller_jobs.h"

namespace touch {

namespace {

// The ids typed into Edit172/Edit173 (decimal); a text that is not a number stops the
// operation before any device access.
// The id typed into an edit of the 'User' group; a text that is not a number says which
// field and takes the user there.
uint32_t TypedId(Form& form, const char* edit, const char* caption) {
  const std::string text = form.Text(edit);
  try {
    return static_cast<uint32_t>(StrToInt(text));
  } catch (const ConversionError&) {
    throw ConversionError(text, edit, caption, "Performance Config");
  }
}

Status TypedIds(Form& form, uint32_t* vendorId, uint32_t* productId) {
  try {
    const uint32_t vid = TypedId(form, "Edit172", "Vid");
    const uint32_t pid = TypedId(form, "Edit173", "Pid");
    *vendorId = vid;
    *productId = pid;
  } catch (const ConversionError& error) {
    form.ShowControl(error.control());
    form.ShowWarning(error.what());
    return Error{ErrorKind::kBadInput, error.what()};
  }
  return {};
}

}  // namespace

Status EndUserPage::Button15Click() {
  DeviceLink& link = s_.link;
  s_.detectedVariant = 0;
  if (Status typed = TypedIds(form_, &link.LinkVendorId, &link.LinkProductId); !typed) {
    return typed;
  }

  SetEndUserButtonsEnabled(false);
  ops_.SetRowEnabled(false);
  const Result<Detected> detected = AutoDetect(s_);
  if (!detected) {
    form_.SetEnabled("ButRead", true);
    const Error& error = detected.error();
    // Nothing there at all: the page stays locked and says nothing. A controller that was
    // found but not opened is named; zeros that were never read do not reach the pages.
    if (error.kind == ErrorKind::kNoDevice) return Error{error.kind, {}};
    const Error worded = Worded(error);
    form_.ShowMessage(worded.message);
    return worded;
  }
  s_.detectedVariant = detected->variant;
  lastChecksum_ = detected->read.checksum;
  ShowChecksum(detected->read.checksum);
  ShowHeldArea(s_, form_, detected->read.image);
  // The grid as Read All Bank fills it; its failure is said and leaves the grid as it was.
  if (detected->bankRead) {
    ops_.ShowBank(detected->bank);
  } else {
    form_.ShowMessage(WindowText(detected->bankRead.error()));
  }

  ops_.SetRowEnabled(true);
  SetEndUserButtonsEnabled(true);
  return {};
}

Status EndUserPage::Button11Click() {
  DeviceLink& link = s_.link;
  if (Status typed = TypedIds(form_, &link.LinkVendorId, &link.LinkProductId); !typed) {
    return typed;
  }
  {
    LinkBracket bracket(link);
    if (!bracket.ok()) {
      const Error why = LinkError(link, bracket.result());
      std::string text(kLinkFailed);
      // "Not there" is what the fixed text says; anything else needs its own words.
      if (why.kind != ErrorKind::kNoDevice) text += "\n" + WindowText(why);
      form_.ShowMessage(text);
      return Error{why.kind, text};
    }
    form_.ShowInformation(kLinkOk);
  }
  form_.SetEnabled("ButRead", true);
  return {};
}

}  // namespace touch
