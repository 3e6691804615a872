/*
 * Chooses the sentence for an Error. FactsText asks the desktop, file, link and update word
 * functions in that order and takes the first non-empty answer. It then handles the
 * comparison-after-write and Burn cases itself. Finally it looks up the failed step in kStepWords
 * and wraps the result code's name. ErrorText prefers a message already on the error, except for a
 * failed backup save.
 */
#include "words/error_words.h"

#include <string_view>

#include "device/result_codes.h"
#include "model/catalogue.h"
#include "words/desktop_words.h"
#include "words/file_words.h"
#include "words/link_words.h"
#include "words/update_words.h"

namespace touch {
namespace {

constexpr std::string_view kCheckCable = ": check the controller's cable and try again.";
constexpr std::string_view kNothingWritten = "; nothing was written to the controller.";

// A failed device step's sentence: before, the result code's name, after.
struct StepWords {
  FailedStep step;
  // The sentence reads what + " failed (" + ResultText + ")" + after. For kErase, that is "Erase
  // failed (…): check the controller's cable and try again."
  std::string_view what;   // "<what> failed (<result>)"
  std::string_view after;  // what follows the result's bracket
};

// Several steps share the same wording. A step absent from this table, and not handled earlier in
// FactsText, gets "".
constexpr StepWords kStepWords[] = {
    {FailedStep::kReadParameters, "Reading the parameters", kCheckCable},
    {FailedStep::kReadForBackup, "Reading the parameters for the backup", kCheckCable},
    {FailedStep::kReadBefore, "Reading the parameters", kCheckCable},
    {FailedStep::kReadToWrite, "Reading the parameters", kCheckCable},
    {FailedStep::kRestoreDefaults, "Restore Defaults", kCheckCable},
    {FailedStep::kCalibrate, "Sending the calibration command", kCheckCable},
    {FailedStep::kReadRegister, "Reading the register", kCheckCable},
    {FailedStep::kWriteRegister, "Writing the register", kCheckCable},
    {FailedStep::kReadBank, "Reading the register bank", kCheckCable},
    {FailedStep::kSet, "Writing the parameter block", kCheckCable},
    {FailedStep::kErase, "Erase", kCheckCable},
    {FailedStep::kBurn, "Burn", kCheckCable},
    {FailedStep::kRead, "Reading the parameters", kCheckCable},
    {FailedStep::kReadChecksum, "Reading the checksum words", kCheckCable},
    {FailedStep::kReadBeforeWrite, "Reading the parameters", kNothingWritten},
    {FailedStep::kBackupBeforeWrite, "Reading the parameters for a backup", kNothingWritten},
    {FailedStep::kWriteErase, "The parameters were not written: erasing the stored parameters",
     ". Nothing was burned; check the USB connection and try again."},
    {FailedStep::kWriteSet, "The parameters were not written: writing the parameter block",
     ". Nothing was burned."},
    {FailedStep::kReadBackAfterWrite, "Reading the parameters back after writing them",
     ": they were written, but whether the controller holds them is not known; check the USB "
     "connection and read them."},
    {FailedStep::kReadAfterWrite, "Reading the parameters after the write", kCheckCable},
    {FailedStep::kRestoreErase, "Erase", kCheckCable},
    {FailedStep::kRestoreSet, "Writing the parameters", "."},
    {FailedStep::kRestoreReadBank, "Reading the register bank", "."},
    {FailedStep::kRestoreWriteBank, "Writing the register bank", "."},
    {FailedStep::kRestoreBurn, "Burn", "."},
    {FailedStep::kRestoreReadBack, "Reading the parameters back", kCheckCable},
    {FailedStep::kUpdateBackUp, "Reading the parameters for the backup", kCheckCable},
};

// The catalogue's name for the parameter that holds an image byte, "" when none does.
std::string ParameterAt(size_t offset) {
  // The engineering view is searched first, so a byte that both views cover takes the engineering
  // caption. Within a view, the first entry covering the offset wins.
  for (const View view : {View::kEngineering, View::kStandard}) {
    for (const CatalogueEntry& entry : Catalogue()) {
      if (!InView(entry, view)) continue;
      const size_t width = static_cast<size_t>(ValueWidth(entry.type));
      // An entry covers [offset, offset + width): an entry at 6 with width 2 names bytes 6 and 7.
      if (offset >= entry.offset && offset < entry.offset + width) {
        return std::string(TrimmedCaption(entry));
      }
    }
  }
  return {};
}

// "... 1 byte differs, the first byte 7 (Sensitivity): 55 was written, 20 came back. ..."
std::string MismatchText(const Error& error) {
  std::string text = "The controller holds other parameters than were written: " +
                     std::to_string(error.differing) +
                     (error.differing == 1 ? " byte differs" : " bytes differ") +
                     ", the first byte " + std::to_string(error.offset);
  if (const std::string name = ParameterAt(error.offset); !name.empty()) text += " (" + name + ")";
  // The meant and held values print as decimal numbers, and differing chooses the singular or
  // plural wording.
  return text + ": " + std::to_string(error.meant) + " was written, " + std::to_string(error.held) +
         " came back. Check the USB connection and write them again.";
}

}  // namespace

std::string FactsText(const Error& error) {
  // The order matters here: a part's own sentence takes precedence over the generic step-based
  // ones that follow.
  if (std::string text = DesktopText(error); !text.empty()) return text;
  if (std::string text = FileFactsText(error); !text.empty()) return text;
  if (std::string text = LinkText(error); !text.empty()) return text;
  if (std::string text = UpdateFactsText(error); !text.empty()) return text;
  if (error.step == FailedStep::kCompareAfterWrite) return MismatchText(error);
  if (error.step == FailedStep::kWriteBurn) {
    return std::string("The controller did not receive the Burn command (") +
           ResultText(static_cast<uint8_t>(error.result)) +
           "): the parameters were written but are not stored in the controller.";
  }
  // A negative result has no code name to show, so the step table is skipped and the caller gets
  // "".
  if (error.result < 0) return {};
  for (const StepWords& words : kStepWords) {
    if (words.step != error.step) continue;
    return std::string(words.what) + " failed (" + ResultText(static_cast<uint8_t>(error.result)) +
           ")" + std::string(words.after);
  }
  return {};
}

// For a kSaveBackup error, the error's own message is bypassed and the sentence always comes from
// FactsText.
std::string ErrorText(const Error& error) {
  // A write declined for want of a backup: its message, if any, is the failed save's.
  if (error.step == FailedStep::kSaveBackup) return FactsText(error);
  // Otherwise a non-empty message is shown as it is, and only an empty one falls back to the
  // facts.
  return error.message.empty() ? FactsText(error) : error.message;
}

}  // namespace touch
