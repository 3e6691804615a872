/*
 * Words errors and outcomes the way the window shows them. WindowText first tries StepText for the
 * device steps worded here, falls back to ErrorText for the rest, and then appends MayBeErasedText
 * when the error's detail says the stored parameters may be erased. Worded stores that text in the
 * error's message. The other functions build the questions and notes for stale pages, controller
 * ids, station verdicts, calibration and output mapping. RunFailedText gives calibration and
 * mapping failures the same wording for a failed root-run rule or program.
 */
#include "app/pages/messages.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include "device/result_codes.h"
#include "words/error_words.h"
#include "words/link_words.h"
#include "words/station_words.h"

namespace touch {

// An empty backup path only adds that no backup exists. Otherwise the text names the backup and
// says how to write it back: with kRow by Load, Set and Burn, with kBackups through the Backups
// dialog's Restore.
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
  // Only a Remedy value that neither case names reaches this line.
  return text;
}

namespace {

// "<what> failed (<result>)<after>" for the device steps the window words its own way; empty
// for the others.
std::string StepText(const Error& error, View view) {
  // A failed find is worded here only in the standard view; other views get ErrorText's wording.
  if (error.step == FailedStep::kFind) {
    if (view != View::kStandard) return {};
    return NoControllerText(error, "check the cable, then press Auto Detect.");
  }
  // A negative result has no result code for ResultText, which takes a uint8_t, so such errors
  // fall through to ErrorText.
  if (error.result < 0) return {};
  // For example, failed("Reading the register", ".") gives "Reading the register failed
  // (<ResultText of the code>)."
  const auto failed = [&error](std::string_view what, std::string_view after) {
    return std::string(what) + " failed (" + ResultText(static_cast<uint8_t>(error.result)) + ")" +
           std::string(after);
  };
  // Every step not listed below takes the default and returns empty, which sends WindowText to
  // ErrorText.
  switch (error.step) {
    default:  // the steps the window words as touchctl does (src/words/), a file's among them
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

// The error is taken by value; the copy comes back with its message filled.
Error Worded(Error error, Remedy remedy, View view) {
  error.message = WindowText(error, remedy, view);
  return error;
}

std::string WindowText(const Error& error, Remedy remedy, View view) {
  std::string text = StepText(error, view);
  if (text.empty()) text = ErrorText(error);
  if (error.detail != ErrorDetail::kMayBeErased) return text;
  // Example: a Burn failure with kMayBeErased, backup b.par and kRow reads "...: the parameters
  // are not stored in the controller. The controller's stored parameters may now be erased; the
  // backup b.par holds them as they were: Load it, then Set and Burn to write it back. Check the
  // USB connection first."
  text += " " + MayBeErasedText(error.path, remedy);
  if (remedy == Remedy::kRow) text += " Check the USB connection first.";
  return text;
}

std::string UndoneText() {
  // Undo always writes the backup back, whatever the controller's values read as.
  return "Undo: the controller holds the parameters it held before the last write again.";
}

std::string StalePagesQuestion() {
  return "The controller's parameters were changed since they were read (by another program or "
         "window). Write the page's values over them?";
}

std::string StalePagesDeclinedText() {
  return "Nothing was written: the pages show the parameters the controller holds now.";
}

std::string OtherIdsQuestion(uint32_t typedVendor, uint32_t typedProduct, uint32_t vendorId,
                             uint32_t productId) {
  // std::to_string prints the ids in decimal, for example "1234:5678".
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
  // Only the first letter is capitalised, and empty words stay empty. The cast to unsigned char
  // keeps toupper defined for bytes above 127.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

std::string StationReasonText(const UnitVerdict& verdict) {
  // A passing unit has no reason, so the text is empty.
  if (verdict.pass) return {};
  // Without a recorded failed step, the text names the identify step.
  const StationStep step = verdict.failedStep.value_or(StationStep::kIdentify);
  const std::string text = std::string("Failed at ") + StationStepWords(step) + ": ";
  // An aborted unit is worded as stopped even if it also carries a failure.
  if (verdict.aborted) return text + "the station was stopped before the unit was done.";
  if (!verdict.failure) return text + "the step did not complete.";
  return text + StationFailureWords(*verdict.failure, step) + ".";
}

namespace {

std::string Millimetres(double mm) {
  char text[32];
  // One decimal place: 2.04 becomes "2.0 mm".
  std::snprintf(text, sizeof text, "%.1f mm", mm);
  return text;
}

std::string CompositorLabel(Compositor compositor) {
  // kUnknown is the case where the rule goes to udev, so the label names udev.
  return compositor == Compositor::kUnknown ? std::string("udev")
                                            : std::string(CompositorName(compositor));
}

// A rule written as root, or a session's program, that failed; empty for other errors.
std::string RunFailedText(const Error& error, std::string_view left) {
  // Each text ends with the caller's clause in left. For any other kind the result is empty, so
  // the caller moves on to its own cases.
  switch (error.kind) {
    case ErrorKind::kDeclined:
      return "The administrator's question was dismissed, so nothing was written: " +
             std::string(left);
    case ErrorKind::kRefused:
      // Here result carries the program's exit status and path names the program.
      return error.path + " failed (exit status " + std::to_string(error.result) +
             "), so nothing was changed: " + std::string(left);
    case ErrorKind::kFile:
      return error.path + " could not be written or run: " + std::string(left);
    default:
      return {};
  }
}

}  // namespace

std::string CalibrationKeptText(AppliedNow now, double missMm, const std::string& ruleFile) {
  std::string text = "Calibrated: the check touch lands " + Millimetres(missMm) +
                     " from its target. The calibration is kept in " + ruleFile;
  // kX11 and kSway say the calibration is in force now; kNo breaks out to the text about plugging
  // in again or the next login.
  switch (now) {
    case AppliedNow::kX11:
      return text + " and is in force now.";
    case AppliedNow::kSway:
      return text + " and sway uses it now.";
    case AppliedNow::kNo:
      break;
  }
  return text + "; it takes effect when the panel is plugged in again or at the next login.";
}

std::string CalibrationMissedText(double missMm) {
  char tolerance[16];
  // The tolerance uses the same one-decimal form as Millimetres.
  std::snprintf(tolerance, sizeof tolerance, "%.1f", kVerifyToleranceMm);
  return "The check touch would land " + Millimetres(missMm) + " from its target (at most " +
         tolerance +
         " mm), so the calibration in force stays. Press R and touch the targets again, "
         "precisely.";
}

std::string CalibrationFailedText(const Error& error) {
  constexpr std::string_view kStays = "the calibration in force stays.";
  // Failures of the root-run rule come first. Then a bad-input error with a path means the
  // existing file holds no usable matrix.
  if (std::string text = RunFailedText(error, kStays); !text.empty()) return text;
  if (error.kind == ErrorKind::kBadInput && !error.path.empty()) {
    return error.path +
           " holds no matrix of six numbers; remove it (touchctl map --rotate 0 "
           "--install-rule writes a plain one) and calibrate again.";
  }
  // Any other error is worded as touches too close to one line.
  return "The touches lie too close to one line to calibrate from: press R and touch each "
         "target where its cross is.";
}

std::string MappingQuestion(const MappingPreview& preview, const std::string& panelName,
                            const std::string& output) {
  std::string text = "Tie the panel \"" + panelName + "\" to " + output + "? This writes to " +
                     preview.place + ":\n\n" + preview.text;
  // Only the udev rule (kUnknown) is written as root, so only this case warns about the password.
  if (preview.compositor == Compositor::kUnknown) {
    text +=
        "\n\nThe rule is written as root (you are asked for the administrator's password); "
        "compositors that read udev's WL_OUTPUT follow it when they start.";
  }
  return text;
}

std::string MappedText(const CompositorMapping& mapping, const std::string& panelName) {
  // With a file the text names that file; otherwise it says "<compositor label>'s settings".
  const std::string where =
      mapping.file ? mapping.file->string() : CompositorLabel(mapping.compositor) + "'s settings";
  return "The panel \"" + panelName + "\" is tied to " + mapping.output + " in " + where +
         (mapping.appliedNow ? "; " + CompositorLabel(mapping.compositor) + " follows it now."
                             : "; it takes effect at the compositor's next start or login.");
}

std::string UnmappedText(const WaylandUnmapping& undone, const std::string& panelName) {
  // When neither the setting nor the rule was undone, there was nothing to take back.
  if (!undone.setting && !undone.rule) {
    return "There was no mapping of ours for \"" + panelName + "\" to take back.";
  }
  // With both undone the text reads "...: the compositor's setting is as it was before, and the
  // udev rule is removed."
  return "The mapping of \"" + panelName + "\" is taken back: " +
         (undone.setting ? "the compositor's setting is as it was before" : "") +
         (undone.setting && undone.rule ? ", and " : "") +
         (undone.rule ? "the udev rule is removed" : "") + ".";
}

std::string MappingFailedText(const Error& error, const std::string& output) {
  constexpr std::string_view kLeft = "the mapping is as it was.";
  if (std::string text = RunFailedText(error, kLeft); !text.empty()) return text;
  // kNoDevice means no EDID was found for the output. Any other error past RunFailedText is worded
  // as an unknown output name.
  if (error.kind == ErrorKind::kNoDevice) {
    return "No monitor is connected to " + output + ": its EDID is not in /sys/class/drm.";
  }
  return "\"" + output + "\" is not an output's name as the compositor gives it.";
}

}  // namespace touch
