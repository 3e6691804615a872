// The window's words for a job's error: its own remedies, never the command line's.
#include "app/pages/messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/result_codes.h"

namespace touch {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// Builds a transfer error that stopped after the controller may have been erased; backup becomes
// its path, and an empty one stands for no backup.
Error Erased(std::string backup) {
  return Error{.kind = ErrorKind::kTransfer,
               .message = "Burn failed (x).",
               .detail = ErrorDetail::kMayBeErased,
               .path = std::move(backup)};
}

// Each remedy appends its own sentence after the shared warning about erased parameters and the
// backup's path; neither may name the command-line tool.
TEST(WindowMessages, AWriteThatStoppedAfterEraseNamesTheWindowsOwnWayBack) {
  const struct {
    Remedy remedy;
    const char* says;
  } cases[] = {{Remedy::kRow, "Load it, then Set and Burn to write it back."},
               {Remedy::kBackups, "choose it under \"Backups…\" and press Restore"}};
  for (const auto& c : cases) {
    const std::string text = WindowText(Erased("/b/1.par"), c.remedy);
    EXPECT_THAT(text, HasSubstr("Burn failed (x). The controller's stored parameters may now be "
                                "erased; the backup /b/1.par holds them as they were"));
    EXPECT_THAT(text, HasSubstr(c.says));
    EXPECT_THAT(text, Not(HasSubstr("touchctl")));
  }
  // With an empty path the text ends by saying that no backup was made instead of naming a file.
  EXPECT_THAT(WindowText(Erased(""), Remedy::kBackups), EndsWith("and no backup was made."));
}

// The device's result text for 0x01 is spliced into every expected sentence, so these check only
// the wording around it, whatever it reads.
TEST(WindowMessages, ADeviceStepSaysWhatTheWindowLeftAsItWas) {
  const std::string code = ResultText(0x01);
  const struct {
    FailedStep step;
    std::string says;
  } cases[] = {
      {FailedStep::kReadParameters, "Reading the controller's parameters failed (" + code +
                                        "). The pages were left as they were; check the USB "
                                        "connection and press Auto Detect again."},
      {FailedStep::kReadForBackup, "Reading the parameters for a backup failed (" + code +
                                       "); nothing was written to the controller."},
      {FailedStep::kReadBank,
       "Reading the register bank failed (" + code + "); the grid was left as it was."},
      {FailedStep::kCalibrate,
       "The calibration command was not sent (" + code + "): check the USB connection."},
      {FailedStep::kWriteRegister, "Writing the register failed (" + code + ")."},
  };
  // The error's own message is dropped: WindowText returns the step's sentence, and Worded returns
  // an error carrying that sentence as its message with its kind unchanged.
  for (const auto& c : cases) {
    const Error error{.kind = ErrorKind::kTransfer,
                      .message = "the command line's sentence",
                      .step = c.step,
                      .result = 0x01};
    EXPECT_EQ(WindowText(error), c.says);
    EXPECT_EQ(Worded(error).message, c.says);
    EXPECT_EQ(Worded(error).kind, ErrorKind::kTransfer);
  }
  // A link that did not open has no result code: its sentence stands.
  const Error unopened{
      .kind = ErrorKind::kNoDevice, .message = "No controller.", .step = FailedStep::kReadBank};
  // A step is set here, yet without a result the kNoDevice message comes back unchanged.
  EXPECT_EQ(WindowText(unopened), "No controller.");
}

// A controller that was not found: the standard view has no Vid and Pid fields to send its user
// to, so it names Auto Detect; the views with the fields keep the sentence that names them.
TEST(WindowMessages, AControllerNotFoundIsSentWhereTheViewCanGo) {
  // The vendor and product ids travel in the error; the standard view's sentence shows the vendor
  // id in decimal and in hex and replaces the advice about VID/PID fields.
  const Error missing{.kind = ErrorKind::kNoDevice,
                      .message = "No controller ...: check the cable and the VID/PID values.",
                      .step = FailedStep::kFind,
                      .vendorId = 8137,
                      .productId = 3};
  EXPECT_EQ(WindowText(missing, Remedy::kRow, View::kStandard),
            "No controller with vendor id 8137 (0x1fc9) and product id 3 was found: check the "
            "cable, then press Auto Detect.");
  // The compact and engineering views return the error's message untouched.
  for (const View view : {View::kCompact, View::kEngineering}) {
    EXPECT_EQ(WindowText(missing, Remedy::kRow, view), missing.message);
  }
}

}  // namespace
}  // namespace touch
