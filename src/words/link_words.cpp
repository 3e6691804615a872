/*
 * Turns a link or controller-job Error into a sentence. LinkText first handles the steps that need
 * their own wording (a failed boot-loader entry, a search that found nothing, a backup that could
 * not be saved). It then looks the detail up in kDetailWords, a table of per-detail builders. The
 * builders draw on other modules: the udev rule check for a denied open, the known-controller
 * table for the ids tried or able to drive a second display, and the update and file wordings.
 * QuestionText reuses SaveFailure, so the write-without-backup question and the backup failure
 * give the same reason.
 */
#include "words/link_words.h"

#include <cstdio>
#include <vector>

#include "device/known_controllers.h"
#include "device/udev_rule.h"
#include "ops/jobs.h"
#include "words/error_words.h"
#include "words/update_words.h"

namespace touch {
namespace {

std::string HexIds(const Error& error) {
  // 16 bytes hold the nine characters of "vvvv:pppp" plus the terminator. Masking to 16 bits keeps
  // each id to four hex digits, e.g. 0x1234 and 0x5678 give "1234:5678".
  char ids[16];
  std::snprintf(ids, sizeof ids, "%04x:%04x", static_cast<unsigned>(error.vendorId & 0xFFFF),
                static_cast<unsigned>(error.productId & 0xFFFF));
  return ids;
}

std::string NotFound(const Error& error) {
  return NoControllerText(error, "check the cable and the VID/PID values.");
}

std::string HeldElsewhere(const Error& error) {
  // Here size carries the wait in seconds, not a byte count.
  return "Another program is writing this controller and did not finish within " +
         std::to_string(error.size) + " s: nothing was sent; try again when it has finished.";
}

std::string NoneChosen(const Error& error) {
  // The ids are printed in decimal here, unlike the hex that HexIds gives.
  return "Several controllers " + std::to_string(error.vendorId) + ":" +
         std::to_string(error.productId) + " are attached and none was chosen: nothing was sent.";
}

std::string OpenDenied(const Error& error) {
  // The ids are narrowed to 16 bits for the udev rule check, which runs when the sentence is made,
  // so the advice matches the rules installed at that moment.
  const auto vendorId = static_cast<uint16_t>(error.vendorId);
  const auto productId = static_cast<uint16_t>(error.productId);
  return "A controller " + HexIds(error) + " was found at " + error.subject +
         " but this user may not open it: " +
         PermissionAdvice(CheckUdevRules(vendorId, productId), vendorId, productId);
}

std::string OpenFailed(const Error& error) {
  return "The controller " + HexIds(error) +
         " was found but could not be opened: re-plug it and try again.";
}

std::string NoneAnswered(const Error&) {
  // Lists every known vendor and product id; the error's own ids are not read.
  return "No controller answered (vendor ids " + KnownVendorsText("and") + " with product ids " +
         KnownProductsText() + " were tried): check the cable and re-plug the controller.";
}

// The known controllers that drive a second display: "a:b, c:d or e:f".
std::string SecondDisplayIds() {
  // Keeps the order of kKnownControllers: with three able rows the list reads "a:b, c:d or e:f",
  // with one row just "a:b", and with none it is empty.
  std::vector<std::string> able;
  for (const KnownController& row : kKnownControllers) {
    if (row.secondDisplay) able.push_back(IdsText(row));
  }
  std::string list;
  for (size_t i = 0; i < able.size(); ++i) {
    if (i > 0) list += i + 1 == able.size() ? " or " : ", ";
    list += able[i];
  }
  return list;
}

std::string NoSecondDisplay(const Error& error) {
  // All-zero ids mean that no controller answered, so the shared fixed sentence is used instead of
  // naming one.
  if (error.vendorId == 0 && error.productId == 0) return std::string(kNoSecondDisplayController);
  return "The touch controller attached (" + std::to_string(error.vendorId) + ":" +
         std::to_string(error.productId) +
         ") does not drive a second display, so it cannot be assigned to one; the display "
         "buttons need a controller that does (" +
         SecondDisplayIds() + "). Nothing was changed.";
}

// The reason a backup could not be saved, without its full stop.
std::string SaveFailure(const Error& error) {
  // A copy recast as a stepless file error, so its words come from the backup wording rather than
  // this step's; the error's own message, if it has one, still comes first.
  Error save = error;
  save.kind = ErrorKind::kFile;
  save.step = FailedStep::kNone;
  std::string reason = ErrorText(save);
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  return reason;
}

// Pairs a detail with the function that makes its sentence; LinkText scans kDetailWords in order
// and the first match wins.
struct DetailWords {
  ErrorDetail detail;
  std::string (*text)(const Error& error);
};

constexpr DetailWords kDetailWords[] = {
    {ErrorDetail::kHeldElsewhere, HeldElsewhere}, {ErrorDetail::kNoneChosen, NoneChosen},
    {ErrorDetail::kOpenDenied, OpenDenied},       {ErrorDetail::kOpenFailed, OpenFailed},
    {ErrorDetail::kNoneAnswered, NoneAnswered},   {ErrorDetail::kNoSecondDisplay, NoSecondDisplay},
};

}  // namespace

std::string NoControllerText(const Error& error, std::string_view remedy) {
  // If the result is longer than 200 bytes, snprintf cuts it to fit.
  char text[200];
  // %.*s takes the view's length, because a string_view need not end in a terminator.
  std::snprintf(text, sizeof text,
                "No controller with vendor id %u (0x%04x) and product id %u was found: %.*s",
                static_cast<unsigned>(error.vendorId), static_cast<unsigned>(error.vendorId),
                static_cast<unsigned>(error.productId), static_cast<int>(remedy.size()),
                remedy.data());
  return text;
}

std::string LinkText(const Error& error) {
  // A failed entry gives two lines: first "No USB device for update." from the update words, then
  // this function's sentence for the same error with its step cleared, so the second line goes by
  // detail.
  if (error.step == FailedStep::kEnterBootLoader) {
    Error link = error;
    link.step = FailedStep::kNone;
    const Error noDevice{
        .kind = ErrorKind::kNoDevice, .message = {}, .detail = ErrorDetail::kNoUsbDevice};
    return UpdateFactsText(noDevice) + "\n" + LinkText(link);
  }
  if (error.step == FailedStep::kFind) return NotFound(error);
  if (error.step == FailedStep::kSaveBackup) {
    return SaveFailure(error) + "; nothing was written to the controller.";
  }
  // Reached only when no step branch applied; an unlisted detail yields "".
  for (const DetailWords& words : kDetailWords) {
    if (words.detail == error.detail) return words.text(error);
  }
  return {};
}

std::string OutsideRegisterBankText(std::string_view typed) {
  // typed is inserted after "0x" exactly as it was given.
  return "Register 0x" + std::string(typed) + " is not in register bank 0: use 0 to 17F.";
}

std::string QuestionText(const Question& question) {
  switch (question.kind) {
    case QuestionKind::kWriteWithoutBackup:
      return SaveFailure(question.about) +
             ", so there is no copy of the controller's parameters to go back to.\n"
             "Write anyway?";
    case QuestionKind::kWriteOverChanges:
      break;  // the window's own question (it knows what its pages show)
  }
  // kWriteOverChanges falls through to here and yields "".
  return {};
}

}  // namespace touch
