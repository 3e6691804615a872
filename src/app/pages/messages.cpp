#include "app/pages/messages.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include "device/result_codes.h"
#include "words/error_words.h"
#include "words/station_words.h"

namespace touch {

std::string MayBeErasedText(const std::string& backupPath, Remedy remedy) {
  std::string text = "The controller's stored parameters may now be erased";
  if (backupPath.empty()) return text + ", and no backup was made.";
  text += "; the backup " + backupPath + " holds them as they were: ";
  switch (remedy) {
    case Remedy::kRow:
      return text + "Load it, then Set and Burn to write it back.";
    case Remedy::kBackups:
      return text + "choose it under \"Backups…\" and press Restore to write it back.";
  }
  return text;
}

namespace {

// "<what> failed (<result>)<after>" for the device steps the window words its own way; empty
// for the others.
std::string StepText(const Error& error, View view) {
  if (error.step == FailedStep::kFind) {
    if (view != View::kStandard) return {};
    char text[200];
    std::snprintf(text, sizeof text,
                  "No controller with vendor id %u (0x%04x) and product id %u was found: check "
                  "the cable, then press Auto Detect.",
                  static_cast<unsigned>(error.vendorId), static_cast<unsigned>(error.vendorId),
                  static_cast<unsigned>(error.productId));
    return text;
  }
  if (error.result < 0) return {};
  const auto failed = [&error](std::string_view what, std::string_view after) {
    return std::string(what) + " failed (" + ResultText(static_cast<uint8_t>(error.result)) + ")" +
           std::string(after);
  };
  switch (error.step) {
    case FailedStep::kNone:
    case FailedStep::kFind:
    // The steps the window words as touchctl does (words/error_words.h).
    case FailedStep::kRead:
    case FailedStep::kReadChecksum:
    case FailedStep::kReadBeforeWrite:
    case FailedStep::kBackupBeforeWrite:
    case FailedStep::kWriteErase:
    case FailedStep::kWriteSet:
    case FailedStep::kWriteBurn:
    case FailedStep::kReadBackAfterWrite:
    case FailedStep::kCompareAfterWrite:
    case FailedStep::kReadAfterWrite:
    case FailedStep::kRestoreErase:
    case FailedStep::kRestoreSet:
    case FailedStep::kRestoreReadBank:
    case FailedStep::kRestoreWriteBank:
    case FailedStep::kRestoreBurn:
    case FailedStep::kRestoreReadBack:
    case FailedStep::kUpdateBackUp:
      return {};
    case FailedStep::kReadParameters:
      return failed("Reading the controller's parameters",
                    ". The pages were left as they were; check the USB connection and press "
                    "Auto Detect again.");
    case FailedStep::kReadForBackup:
      return failed("Reading the parameters for a backup",
                    "; nothing was written to the controller.");
    case FailedStep::kReadBefore:
      return failed("Reading the parameters from the controller",
                    "; the pages were left as they were.");
    case FailedStep::kRestoreDefaults:
      return std::string("The controller did not receive the Restore Defaults command (") +
             ResultText(static_cast<uint8_t>(error.result)) + ").";
    case FailedStep::kCalibrate:
      return std::string("The calibration command was not sent (") +
             ResultText(static_cast<uint8_t>(error.result)) + "): check the USB connection.";
    case FailedStep::kReadRegister:
      return failed("Reading the register", ".");
    case FailedStep::kWriteRegister:
      return failed("Writing the register", ".");
    case FailedStep::kReadBank:
      return failed("Reading the register bank", "; the grid was left as it was.");
    case FailedStep::kReadToWrite:
      return failed("Reading the parameters from the controller",
                    "; nothing was written to the controller.");
    case FailedStep::kSet:
      return failed("Writing the parameters to the controller",
                    "; they were not stored completely.");
    case FailedStep::kErase:
      return std::string("The controller did not receive the Erase command (") +
             ResultText(static_cast<uint8_t>(error.result)) + ").";
    case FailedStep::kBurn:
      return std::string("The controller did not receive the Burn command (") +
             ResultText(static_cast<uint8_t>(error.result)) +
             (error.detail == ErrorDetail::kMayBeErased
                  ? "): the parameters are not stored in the controller."
                  : "): the parameters are not stored in the controller; check the USB "
                    "connection and write them again.");
  }
  return {};
}

}  // namespace

Error Worded(Error error, Remedy remedy, View view) {
  error.message = WindowText(error, remedy, view);
  return error;
}

std::string WindowText(const Error& error, Remedy remedy, View view) {
  std::string text = StepText(error, view);
  if (text.empty()) text = ErrorText(error);
  if (error.detail != ErrorDetail::kMayBeErased) return text;
  text += " " + MayBeErasedText(error.path, remedy);
  if (remedy == Remedy::kRow) text += " Check the USB connection first.";
  return text;
}

std::string UndoneText() {
  // Undo always writes the backup back, whatever the controller's values read as.
  return "Undo: the controller holds the parameters it held before the last write again.";
}

std::string OtherIdsQuestion(uint32_t typedVendor, uint32_t typedProduct, uint32_t vendorId,
                             uint32_t productId) {
  return "No controller answers as " + std::to_string(typedVendor) + ":" +
         std::to_string(typedProduct) + ", but one answers as " + std::to_string(vendorId) + ":" +
         std::to_string(productId) + ". Link with those ids?";
}

std::string NoControllerToChooseText(uint32_t vendorId, uint32_t productId) {
  return "No controller answers as " + std::to_string(vendorId) + ":" + std::to_string(productId) +
         ", so there is none to choose. Attach one, or type its ids and press Link.";
}

std::string ChosenControllerText(const std::string& port) {
  return "The window now talks to the controller at " + port +
         ". Press Auto Detect to read what it holds.";
}

std::string StationStepText(StationStep step) {
  std::string text = StationStepWords(step);
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

std::string StationReasonText(const UnitVerdict& verdict) {
  if (verdict.pass) return {};
  const StationStep step = verdict.failedStep.value_or(StationStep::kIdentify);
  const std::string text = std::string("Failed at ") + StationStepWords(step) + ": ";
  if (verdict.aborted) return text + "the station was stopped before the unit was done.";
  if (!verdict.failure) return text + "the step did not complete.";
  return text + StationFailureWords(*verdict.failure, step) + ".";
}

}  // namespace touch
