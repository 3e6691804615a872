// touchctl's words for what a job's error leaves to the front end.
#include "cli/messages.h"

#include <gtest/gtest.h>

#include "device/result_codes.h"
#include "device/sim/simulated_controller.h"
#include "device/udev_rule.h"
#include "ops/jobs.h"
#include "words/link_words.h"

namespace touch::cli {
namespace {

// With a message present, kMayBeErased adds a sentence after it: one with a path names the backup
// and the restore command for it, and one without says no backup was made. An error with no detail
// keeps its message alone.
TEST(CommandLineMessages, AWriteThatStoppedAfterEraseNamesTheRestoreCommand) {
  // Each row pairs an error with the whole text CommandLineText must give for it.
  const struct {
    Error error;
    std::string says;
  } cases[] = {
      {Error{.kind = ErrorKind::kTransfer,
             .message = "Burn failed (x).",
             .detail = ErrorDetail::kMayBeErased,
             .path = "/b/1.par"},
       "Burn failed (x). The controller's stored parameters may now be erased; the backup "
       "/b/1.par holds them as they were: run 'touchctl restore /b/1.par' to write it back."},
      {Error{.kind = ErrorKind::kTransfer,
             .message = "Burn failed (x).",
             .detail = ErrorDetail::kMayBeErased},
       "Burn failed (x). The controller's stored parameters may now be erased, and no backup "
       "was made."},
      {Error{ErrorKind::kTransfer, "Reading the register failed (x): check the cable."},
       "Reading the register failed (x): check the cable."},
  };
  // Each row is checked with EXPECT_EQ, so a wrong row is reported and the loop still goes on to
  // the rows after it.
  for (const auto& c : cases) EXPECT_EQ(CommandLineText(c.error), c.says);
}

// The core's errors carry facts only: the step, the result code, the differing byte.
TEST(CommandLineMessages, FactsBecomeTheSentences) {
  // These rows have empty messages, so the text has to come from the step, the result code and,
  // for a mismatch, the counted bytes. For example, offset 7 is named SINGLE_TOUCH_THR_TH, with 2
  // bytes differing, 55 written and 20 read back.
  const struct {
    Error error;
    std::string says;
  } cases[] = {
      {Error{.kind = ErrorKind::kTransfer,
             .message = {},
             .detail = ErrorDetail::kMayBeErased,
             .path = "/b/1.par",
             .step = FailedStep::kRestoreBurn,
             .result = kTransferFailed},
       "Burn failed (the report transfer failed). The controller's stored parameters may now be "
       "erased; the backup /b/1.par holds them as they were: run 'touchctl restore /b/1.par' to "
       "write it back."},
      {Error{.kind = ErrorKind::kTransfer,
             .message = {},
             .step = FailedStep::kBackupBeforeWrite,
             .result = kTransferFailed},
       "Reading the parameters for a backup failed (the report transfer failed); nothing was "
       "written to the controller."},
      {Error{.kind = ErrorKind::kTransfer,
             .message = {},
             .step = FailedStep::kWriteBurn,
             .result = kNotOpen},
       "The controller did not receive the Burn command (the device is not open): the "
       "parameters were written but are not stored in the controller."},
      {Error{.kind = ErrorKind::kMismatch,
             .message = {},
             .step = FailedStep::kCompareAfterWrite,
             .differing = 2,
             .offset = 7,
             .meant = 55,
             .held = 20},
       "The controller holds other parameters than were written: 2 bytes differ, the first byte 7 "
       "(SINGLE_TOUCH_THR_TH): 55 was written, 20 came back. Check the USB connection and write "
       "them again."},
  };
  // FailureText with a non-empty message returns that message as it is, even when a step and a
  // result code are also set.
  for (const auto& c : cases) EXPECT_EQ(CommandLineText(c.error), c.says);
  // Words an error still carries are its own.
  EXPECT_EQ(FailureText(Error{.kind = ErrorKind::kFile,
                              .message = "The backup folder /x could not be created.",
                              .step = FailedStep::kRead,
                              .result = kTransferFailed}),
            "The backup folder /x could not be created.");
}

// touchctl update adds what its user changes on the command line to the step that stopped.
TEST(CommandLineMessages, AnUpdateThatStoppedNamesTheOptionThatHelps) {
  // UpdateFailureText takes a link, so a simulated controller stands behind one here.
  sim::SimulatedController sim;
  DeviceLink link(sim);
  // At kCheck the message is kept whole and the hint follows as a sentence of its own.
  EXPECT_EQ(UpdateFailureText(Error{ErrorKind::kBadInput, "The image \"i.bin\" is empty."},
                              UpdateStep::kCheck, link),
            "The image \"i.bin\" is empty. Nothing was sent; --force updates with it anyway.");
  // At kWaitForDisk the message's last period gives way to ", or give it longer with --wait.":
  // "look." becomes "look, or give it longer with --wait.".
  EXPECT_EQ(UpdateFailureText(Error{ErrorKind::kTimedOut, "No disk appeared within 20 s: look."},
                              UpdateStep::kWaitForDisk, link),
            "No disk appeared within 20 s: look, or give it longer with --wait.");
  // At kEnter a kNoDevice error gets different words from its own message. Only the start of the
  // text is checked, since rfind from position 0 returns 0 only for a prefix.
  const std::string absent =
      UpdateFailureText(Error{ErrorKind::kNoDevice, "No USB device."}, UpdateStep::kEnter, link);
  EXPECT_EQ(absent.rfind("No controller with vendor id", 0), 0u) << absent;
}

// A link that did not open and the controller jobs' other faults: the facts the core gives,
// and the question a write without a backup asks.
TEST(CommandLineMessages, LinkFactsBecomeTheSentences) {
  // Builds an error with vendor id 8137 and product id 3. 8137 is 0x1fc9, so the same ids read
  // "1fc9:0003" in some sentences and "8137:3" in others.
  const auto ids = [](ErrorKind kind, ErrorDetail detail) {
    return Error{.kind = kind, .message = {}, .detail = detail, .vendorId = 8137, .productId = 3};
  };
  Error notFound = ids(ErrorKind::kNoDevice, ErrorDetail::kNone);
  notFound.step = FailedStep::kFind;
  Error busy = ids(ErrorKind::kBusy, ErrorDetail::kHeldElsewhere);
  // size gives the seconds waited, as in "within 30 s".
  busy.size = 30;
  Error denied = ids(ErrorKind::kNoPermission, ErrorDetail::kOpenDenied);
  // subject is the device path named in the sentence.
  denied.subject = "/dev/hidraw3";
  Error deniedForUpdate = denied;
  // The same denial at kEnterBootLoader puts "No USB device for update." on a line before the
  // usual text.
  deniedForUpdate.step = FailedStep::kEnterBootLoader;
  Error other = ids(ErrorKind::kNoDevice, ErrorDetail::kNoSecondDisplay);
  // productId 2 appears in the sentence as "(8137:2)".
  other.productId = 2;
  const Error saveFailed{ErrorKind::kFile, "The backup folder /x could not be created."};
  Error declined = saveFailed;
  // The file error becomes a refusal at kSaveBackup: its final period is replaced by "; nothing
  // was written to the controller.".
  declined.kind = ErrorKind::kDeclined;
  declined.step = FailedStep::kSaveBackup;
  // The advice comes from PermissionAdvice on this machine's own udev rules, so the expected text
  // holds wherever the test runs.
  const std::string deniedText =
      "A controller 1fc9:0003 was found at /dev/hidraw3 but this user may not open it: " +
      PermissionAdvice(CheckUdevRules(0x1fc9, 3), 0x1fc9, 3);

  // Each row pairs a link or job error with the whole sentence it must become.
  const struct {
    Error error;
    std::string says;
  } cases[] = {
      {notFound,
       "No controller with vendor id 8137 (0x1fc9) and product id 3 was found: check the cable "
       "and the VID/PID values."},
      {busy,
       "Another program is writing this controller and did not finish within 30 s: nothing was "
       "sent; try again when it has finished."},
      {ids(ErrorKind::kDeclined, ErrorDetail::kNoneChosen),
       "Several controllers 8137:3 are attached and none was chosen: nothing was sent."},
      {denied, deniedText},
      {deniedForUpdate, "No USB device for update.\n" + deniedText},
      {ids(ErrorKind::kNotOpened, ErrorDetail::kOpenFailed),
       "The controller 1fc9:0003 was found but could not be opened: re-plug it and try again."},
      {Error{.kind = ErrorKind::kNoDevice, .message = {}, .detail = ErrorDetail::kNoneAnswered},
       "No controller answered (vendor ids " + KnownVendorsText("and") + " with product ids " +
           KnownProductsText() + " were tried): check the cable and re-plug the controller."},
      {Error{.kind = ErrorKind::kNoDevice, .message = {}, .detail = ErrorDetail::kNoSecondDisplay},
       std::string(kNoSecondDisplayController)},
      {other,
       "The touch controller attached (8137:2) does not drive a second display, so it cannot be "
       "assigned to one; the display buttons need a controller that does (10147:1, 10147:2 or "
       "10147:3). Nothing was changed."},
      {declined,
       "The backup folder /x could not be created; nothing was written to the controller."},
  };
  // Rows are compared in order, and a mismatch in one row does not stop the rest.
  for (const auto& c : cases) EXPECT_EQ(CommandLineText(c.error), c.says);
  // The question reuses the message of the error it is about. Its final period becomes ", so there
  // is no copy…" and "Write anyway?" follows on a new line.
  EXPECT_EQ(QuestionText(Question{.kind = QuestionKind::kWriteWithoutBackup, .about = saveFailed}),
            "The backup folder /x could not be created, so there is no copy of the controller's "
            "parameters to go back to.\nWrite anyway?");
}

}  // namespace
}  // namespace touch::cli
