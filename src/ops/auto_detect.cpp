// Auto Detect and Link: finding the controller and reading who it is.
#include <string>

#include "device/link.h"
#include "device/result_codes.h"
#include "ops/end_user_page.h"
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
    form.ShowMessage(error.what());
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
  const bool wasOpen = link.deviceOpen();
  s_.detectedVariant = 0;
  OpResult failed;
  if (!TypedIds(form_, &link.LinkVendorId, &link.LinkProductId, &failed)) return failed;

  // A controller that enumerates but may not be opened is not "nothing there": when no
  // pair answers, the first such pair stays in force so the failure below names it.
  const ProbeEntry* refused = nullptr;
  for (const ProbeEntry& probe : kProbeTable) {
    link.LinkVendorId = probe.vendorId;
    link.LinkProductId = probe.productId;
    const uint8_t result = link.ConnectDevice();
    if (result == kOk) {
      s_.detectedVariant = probe.index;
    } else if (refused == nullptr && (result != kNoDevice || link.device().PermissionDenied())) {
      refused = &probe;
    }
    if (!wasOpen) link.DisconnectDevice();
  }
  const ProbeEntry* chosen =
      s_.detectedVariant != 0 ? &kProbeTable[static_cast<size_t>(s_.detectedVariant - 1)] : refused;
  if (chosen != nullptr) {
    link.LinkVendorId = chosen->vendorId;
    link.LinkProductId = chosen->productId;
  }

  SetEndUserButtonsEnabled(false);
  ops_.SetRowEnabled(false);

  ParameterImage image{};
  {
    LinkBracket bracket(link);
    if (!bracket.ok()) {
      form_.SetEnabled("ButRead", true);
      // Nothing there at all: the page stays locked and says nothing.
      if (refused == nullptr) return {bracket.result(), {}};
      OpResult why{bracket.result(), link.ConnectFailureText(bracket.result())};
      form_.ShowMessage(why.message);
      return why;
    }

    Controller controller = s_.controller();
    // Zeros that were never read must not reach the pages: on a failed transfer the pages,
    // the shared image and the grid stay as they were.
    if (const uint8_t read = controller.ReadParameterBlock(image); read != kOk) {
      form_.SetEnabled("ButRead", true);
      OpResult result{read, ReadFailedText(read)};
      form_.ShowMessage(result.message);
      return result;
    }
    const ChecksumResult checksum = controller.ChecksumCheck();
    if (checksum.code != kOk) {
      form_.SetEnabled("ButRead", true);
      OpResult result{checksum.code, ReadFailedText(checksum.code)};
      form_.ShowMessage(result.message);
      return result;
    }
    lastChecksum_ = checksum;
    ShowChecksum(checksum);

    s_.image = image;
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
      if (bracket.result() != kNoDevice || link.device().PermissionDenied()) {
        text += "\n" + link.ConnectFailureText(bracket.result());
      }
      form_.ShowMessage(text);
      return {bracket.result(), text};
    }
    form_.ShowMessage(kLinkOk);
  }
  form_.SetEnabled("ButRead", true);
  return {};
}

}  // namespace touch
