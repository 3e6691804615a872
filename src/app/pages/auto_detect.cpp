// Auto Detect and Link: finding the controller and reading who it is.
#include <string>

#include "app/pages/end_user_page.h"
#include "app/pages/page_codec.h"
#include "app/pages/slider_controls.h"
#include "device/link.h"
#include "device/result_codes.h"
#include "model/codec.h"
#include "model/text_number.h"

namespace touch {

namespace {

// The ids typed into Edit172/Edit173 (decimal); a text that is not a number stops the
// operation before any device access.
bool TypedIds(Form& form, uint32_t* vendorId, uint32_t* productId, OpResult* failed) {
  try {
    const auto vid = static_cast<uint32_t>(StrToInt(form.Text("Edit172")));
    const auto pid = static_cast<uint32_t>(StrToInt(form.Text("Edit173")));
    *vendorId = vid;
    *productId = pid;
  } catch (const ConversionError& error) {
    form.ShowWarning(error.what());
    *failed = {kBadArgument, error.what()};
    return false;
  }
  return true;
}

std::string ReadFailedText(uint8_t code) {
  return std::string("Reading the controller's parameters failed (") + ResultText(code) +
         "). The pages were left as they were; check the USB connection and press Auto Detect "
         "again.";
}

}  // namespace

OpResult EndUserPage::Button15Click() {
  DeviceLink& link = s_.link;
  s_.detectedVariant = 0;
  OpResult failed;
  if (!TypedIds(form_, &link.LinkVendorId, &link.LinkProductId, &failed)) return failed;

  // When no pair answers, the first pair found but refused stays in force so the failure
  // below names it.
  const ProbeOutcome probe = ops_.Service().ProbeControllers(kProbeTable);
  if (probe.answered != nullptr) s_.detectedVariant = probe.answered->index;
  const ProbeEntry* refused = probe.refused;

  SetEndUserButtonsEnabled(false);
  ops_.SetRowEnabled(false);

  {
    LinkBracket bracket(link);
    if (!bracket.ok()) {
      form_.SetEnabled("ButRead", true);
      // Nothing there at all: the page stays locked and says nothing.
      if (refused == nullptr) return {bracket.code(), {}};
      OpResult why{bracket.code(), link.ConnectFailureText(bracket.result())};
      form_.ShowMessage(why.message);
      return why;
    }

    // Zeros that were never read must not reach the pages: on a failed transfer the pages,
    // the shared image and the grid stay as they were.
    const DeviceOutcome<ParameterRead> read = ops_.Service().ReadParameters();
    if (!read.ok()) {
      form_.SetEnabled("ButRead", true);
      OpResult result{read.code, ReadFailedText(read.code)};
      form_.ShowMessage(result.message);
      return result;
    }
    lastChecksum_ = read.value.checksum;
    ShowChecksum(read.value.checksum);

    s_.image = read.value.image;
    ParseCurrentParameters(form_, s_.image, s_.view);
    ParseFWVersion(form_, s_.image, s_.view);
    // "Read All Bank" over the link that is still open; it reports its own failures.
    (void)ops_.Button1Click();
  }

  ops_.SetRowEnabled(true);
  SetEndUserButtonsEnabled(true);
  ops_.RefreshUserControls();
  return {};
}

OpResult EndUserPage::Button11Click() {
  DeviceLink& link = s_.link;
  OpResult failed;
  if (!TypedIds(form_, &link.LinkVendorId, &link.LinkProductId, &failed)) return failed;
  {
    LinkBracket bracket(link);
    if (!bracket.ok()) {
      std::string text(kLinkFailed);
      // "Not there" is what the fixed text says; anything else needs its own words.
      if (bracket.result() != ConnectResult::kNoDevice || link.device().PermissionDenied()) {
        text += "\n" + link.ConnectFailureText(bracket.result());
      }
      form_.ShowMessage(text);
      return {bracket.code(), text};
    }
    form_.ShowInformation(kLinkOk);
  }
  form_.SetEnabled("ButRead", true);
  return {};
}

}  // namespace touch
