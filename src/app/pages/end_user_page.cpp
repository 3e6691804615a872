#include "app/pages/end_user_page.h"

#include <string>

#include "app/pages/page_codec.h"
#include "app/pages/slider_controls.h"
#include "device/link.h"
#include "device/result_codes.h"
#include "model/codec.h"
#include "model/sliders.h"
#include "model/text_number.h"
#include "ops/backups.h"

namespace touch {

namespace {

constexpr std::array<std::string_view, 4> kModeRadios{"RadioButton1", "RadioButton2",
                                                      "RadioButton3", "RadioButton4"};

}  // namespace

EndUserPage::EndUserPage(Session& session, Form& form, ParameterOperations& operations)
    : s_(session), form_(form), ops_(operations) {}

void EndUserPage::SetEndUserButtonsEnabled(bool enabled) {
  for (std::string_view button : kEndUserButtons) form_.SetEnabled(button, enabled);
}

void EndUserPage::ShowChecksum(const ChecksumResult& result) {
  const ChecksumText shown = FormatChecksum(result);
  for (std::string_view label : {kChecksumLabel, kEndUserChecksumLabel}) {
    form_.SetText(label, shown.text);
    form_.SetColour(label, shown.colour);
  }
}

OpResult EndUserPage::Button16Click() {
  OpResult result = ops_.ButReadClick();
  if (!result.ok()) return result;
  // Read shows its verdict beside "CheckSum :" only; the end-user page repeats it beside
  // the firmware version, where the standard view's users can see it.
  if (const std::optional<ChecksumResult>& verdict = ops_.lastChecksum()) {
    const ChecksumText shown = FormatChecksum(*verdict);
    form_.SetText(kEndUserChecksumLabel, shown.text);
    form_.SetColour(kEndUserChecksumLabel, shown.colour);
  }
  return result;
}

OpResult EndUserPage::CheckPagesEncode() {
  ParameterImage scratch = s_.image;
  try {
    GetCurrentParameters(form_, scratch, s_.view, s_.displayAssignment);
  } catch (const ConversionError& error) {
    form_.ShowControl(error.control());
    form_.ShowWarning(error.what());
    return {kBadArgument, error.what()};
  }
  return {};
}

namespace {

// Erase or Set did not go through: whatever they reported, the user must learn that the
// block was not written and that nothing was burned, and after an Erase that went through,
// that the controller may now hold erased parameters.
OpResult NotWritten(Form& form, std::string_view step, const OpResult& failed, bool erased,
                    const std::string& backup) {
  std::string text = "The parameters were not written: ";
  text += step;
  text += " failed (";
  text += ResultText(failed.code);
  text += ").";
  if (erased) {
    text += " Nothing was burned. " + MayBeErasedText(backup, false) +
            " Check the USB connection, then Load a saved parameter file, Set and Burn.";
  } else {
    text += " Nothing was burned; check the USB connection and try again.";
  }
  form.ShowMessage(text);
  return {failed.code != kOk ? failed.code : static_cast<uint8_t>(kTransferFailed), text};
}

}  // namespace

OpResult EndUserPage::WriteParameters(bool* written) {
  *written = false;
  // A text that is not a number would stop Set after Erase had already cleared the
  // controller's parameters: find it before touching the device.
  if (OpResult encoded = CheckPagesEncode(); !encoded.ok()) return encoded;

  // One link for the three steps, so a controller that cannot be opened is told once,
  // before anything is erased.
  LinkBracket link(s_.link);
  if (!link.ok()) {
    OpResult failed{link.code(), s_.link.ConnectFailureText(link.result())};
    form_.ShowMessage(failed.message);
    return failed;
  }
  ParameterOperations::WriteScope scope(ops_);
  if (OpResult backup = ops_.BackUpBeforeWrite(); !backup.ok()) {
    if (!backup.message.empty()) form_.ShowMessage(backup.message);
    return backup;
  }
  // A failed Erase or Set is told once, by NotWritten, not also in the step's own words.
  ops_.SetQuiet(true);
  const OpResult erase = ops_.EraseParameter();
  const OpResult set = erase.ok() ? ops_.SetParameter() : OpResult{};
  ops_.SetQuiet(false);
  if (!erase.ok()) return NotWritten(form_, "erasing the stored parameters", erase, false, {});
  // Burning a half-written block would leave the controller with broken parameters, so
  // Burn follows only a Set whose every Write Data was accepted.
  if (!set.ok()) {
    return NotWritten(form_, "writing the parameter block", set, true, ops_.lastBackup());
  }
  *written = true;
  // A failed Burn explains itself.
  return ops_.BurnParameter();
}

std::array<bool, 4> EndUserPage::SaveMode() const {
  std::array<bool, 4> saved{};
  for (size_t i = 0; i < kModeRadios.size(); ++i) saved[i] = form_.Checked(kModeRadios[i]);
  return saved;
}

void EndUserPage::RestoreMode(const std::array<bool, 4>& saved) {
  // Checked ones last, so a radio group cannot uncheck what was just restored.
  for (size_t i = 0; i < kModeRadios.size(); ++i) {
    if (!saved[i]) form_.SetChecked(kModeRadios[i], false);
  }
  for (size_t i = 0; i < kModeRadios.size(); ++i) {
    if (saved[i]) form_.SetChecked(kModeRadios[i], true);
  }
}

}  // namespace touch
