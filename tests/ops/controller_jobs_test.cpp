// Auto Detect, Restore Defaults, calibration and the register tools as both front ends run
// them: what each sends, what it hands back, and the kind of each failure.
#include "ops/controller_jobs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "device/protocol.h"
#include "device/result_codes.h"
#include "device/sim/simulated_controller.h"
#include "ops/backups.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace touch {
namespace {

using ::testing::HasSubstr;

// Records every question and answers each with answer, which is No unless a test sets it. It keeps
// the last backup path it is told of and ignores pauses.
struct AnsweringSink final : JobSink {
  void Wait(std::chrono::milliseconds, std::string_view) override {}
  bool Ask(const Question& question) override {
    questions.push_back(question);
    return answer;
  }
  void BackedUp(const std::string& path) override { backup = path; }
  bool answer = false;
  std::vector<Question> questions;
  std::string backup;
};

// The parameter area as the running controller answers reads of it.
std::vector<uint8_t> Area(sim::SimulatedController& sim) {
  // Copies kImageSize bytes of the simulator's RAM starting at kParameterArea, for comparison with
  // what the jobs read back.
  return {sim.ram().begin() + kParameterArea, sim.ram().begin() + kParameterArea + kImageSize};
}

TEST(AutoDetectJob, KeepsTheLastKnownControllerThatOpensAndReadsAreaChecksumAndBank) {
  // Two simulated controllers answer. The ids checked below show that the link keeps the second
  // one.
  sim::SimulatedController sim(
      {{.vendorId = 8137, .productId = 2}, {.vendorId = 10147, .productId = 1}});
  // A marker byte in the register bank, so the bank read can be told apart from an all-zero bank.
  sim.ram()[kRegisterBank + 5] = 0x5A;
  DeviceLink link(sim);
  const Result<Detected> detected = AutoDetect(ControllerService(link));
  ASSERT_TRUE(detected.ok()) << detected.message();
  EXPECT_EQ(link.LinkVendorId, 10147u);
  EXPECT_EQ(link.LinkProductId, 1u);
  EXPECT_NE(detected->variant, 0);
  const std::vector<uint8_t> area = Area(sim);
  // Only the bytes before image::kBankOffset are compared here; the bank part is checked through
  // detected->bank.
  EXPECT_TRUE(
      std::equal(area.begin(), area.begin() + image::kBankOffset, detected->read.image.begin()));
  EXPECT_TRUE(detected->bankRead.ok());
  EXPECT_EQ(detected->bank[5], 0x5A);
  EXPECT_FALSE(link.deviceOpen());
}

TEST(AutoDetectJob, NothingThereIsNoDeviceAndARefusedControllerIsNamedAsNotOpened) {
  {
    // With no devices the search finds nothing to open, so no report is sent and the transcript
    // stays empty.
    sim::SimulatedController sim(std::vector<sim::SimDevice>{});
    DeviceLink link(sim);
    const Result<Detected> detected = AutoDetect(ControllerService(link));
    ASSERT_FALSE(detected.ok());
    EXPECT_EQ(detected.kind(), ErrorKind::kNoDevice);
    EXPECT_EQ(detected.error().detail, ErrorDetail::kNoneAnswered);
    EXPECT_TRUE(sim.transcript.empty());
  }
  sim::SimulatedController sim;
  // A refused open is reported as kNoPermission and as NotOpened, again with nothing sent.
  sim.faults.refuseOpen = true;
  DeviceLink link(sim);
  const Result<Detected> detected = AutoDetect(ControllerService(link));
  ASSERT_FALSE(detected.ok());
  EXPECT_EQ(detected.kind(), ErrorKind::kNoPermission);
  EXPECT_TRUE(NotOpened(detected.error()));
  EXPECT_TRUE(sim.transcript.empty());
}

struct DefaultsJob : ::testing::Test {
  // The backup folder lies inside this test's own temporary directory.
  DefaultsJob() : link(sim) { request.backup.folder = dir.path() / "backups"; }
  test::TempDir dir;
  sim::SimulatedController sim;
  DeviceLink link;
  DefaultsRequest request;
  AnsweringSink sink;
};

TEST_F(DefaultsJob, TheAreaReadBeforeTheRestoreIsTheBackupAndTheResult) {
  // A known byte in the parameter area shows that both the backup and before hold the area as it
  // was read before the restore.
  sim.ram()[kParameterArea + 3] = 77;
  const std::vector<uint8_t> before = Area(sim);
  const Result<DefaultsRestored> restored = RestoreDefaults(ControllerService(link), request, sink);
  ASSERT_TRUE(restored.ok()) << restored.message();
  EXPECT_EQ(sim.restores, 1);
  ASSERT_TRUE(restored->before.ok());
  EXPECT_EQ((*restored->before)[3], 77);
  ASSERT_FALSE(restored->backupPath.empty());
  EXPECT_EQ(sink.backup, restored->backupPath);
  EXPECT_EQ(test::ReadFile(restored->backupPath), before);
  // The restore is the last report that went to the controller.
  uint8_t last = 0;
  // A report whose first byte is kBridgeCommandReport and whose target byte is 0 went to the
  // controller; byte 2 holds its command.
  for (const sim::TranscriptEntry& entry : sim.transcript) {
    if (entry.out && entry.bytes.size() > 2 && entry.bytes[0] == kBridgeCommandReport &&
        entry.bytes[1] == 0x00) {
      last = entry.bytes[2];
    }
  }
  EXPECT_EQ(last, kCmdRestoreDefaults);
}

// A read that fails is no backup: with one asked for nothing is restored; without one the
// restore goes and the failed read is reported.
TEST_F(DefaultsJob, AFailedReadRestoresNothingUnlessNoBackupWasAskedFor) {
  // Transfers fail from report 3 on, which falls inside the read for the backup, so the job stops
  // before it sends any restore.
  sim.faults.failFromReport = 3;
  Result<DefaultsRestored> restored = RestoreDefaults(ControllerService(link), request, sink);
  ASSERT_FALSE(restored.ok());
  EXPECT_EQ(restored.kind(), ErrorKind::kTransfer);
  EXPECT_EQ(restored.error().step, FailedStep::kReadForBackup);
  EXPECT_EQ(sim.restores, 0);

  // Setting failFromReport to -1 turns that fault off. A 3-byte reply now fails the read instead,
  // and with take false the restore still goes ahead.
  sim.faults.failFromReport = -1;
  sim.faults.shortReplyBytes = 3;
  request.backup.take = false;
  restored = RestoreDefaults(ControllerService(link), request, sink);
  ASSERT_TRUE(restored.ok()) << restored.message();
  EXPECT_EQ(sim.restores, 1);
  ASSERT_FALSE(restored->before.ok());
  EXPECT_EQ(restored->before.error().step, FailedStep::kReadBefore);
  EXPECT_EQ(restored->before.error().result, kTransferFailed);
  EXPECT_EQ(restored->backupPath, "");
}

TEST_F(DefaultsJob, ABackupThatCannotBeSavedIsAQuestionAndNoSendsNothing) {
  // A plain file where the backup folder should be makes saving the backup fail, which the job
  // turns into a question. The sink first answers No.
  test::WriteText(dir.path() / "backups", "a file where the folder should be");
  const Result<DefaultsRestored> declined = RestoreDefaults(ControllerService(link), request, sink);
  ASSERT_FALSE(declined.ok());
  EXPECT_EQ(declined.kind(), ErrorKind::kDeclined);
  ASSERT_EQ(sink.questions.size(), 1u);
  EXPECT_EQ(sim.restores, 0);
  sink.answer = true;
  // Answered Yes, the same request restores without a backup.
  ASSERT_TRUE(RestoreDefaults(ControllerService(link), request, sink).ok());
  EXPECT_EQ(sim.restores, 1);
}

TEST(CalibrateJob, SendsTheCommandOrSaysWhyNot) {
  sim::SimulatedController sim;
  DeviceLink link(sim);
  ASSERT_TRUE(Calibrate(ControllerService(link)).ok());
  EXPECT_EQ(sim.calibrations, 1);

  // Failing from the current transfer count makes the very next report fail. The device did open,
  // so the error is not NotOpened and it names kCalibrate.
  sim.faults.failFromReport = sim.transfers;
  const Status lost = Calibrate(ControllerService(link));
  ASSERT_FALSE(lost.ok());
  EXPECT_FALSE(NotOpened(lost.error()));
  EXPECT_EQ(lost.error().step, FailedStep::kCalibrate);
  EXPECT_GE(lost.error().result, 0);

  // An absent controller cannot be opened, so the calibration count stays at the 1 from the first
  // call.
  sim.faults.absent = true;
  const Status absent = Calibrate(ControllerService(link));
  ASSERT_FALSE(absent.ok());
  EXPECT_TRUE(NotOpened(absent.error()));
  EXPECT_EQ(sim.calibrations, 1);
}

TEST(RegisterJobs, AWrittenRegisterReadsBackAndTheBankShowsIt) {
  sim::SimulatedController sim;
  DeviceLink link(sim);
  // Register 0x101 lies in 0x100..0x17F, which maps 0x80 lower onto the bank. It therefore shares
  // a byte with register 0x81.
  const uint16_t address = *RegisterAddress(0x101);
  ASSERT_TRUE(WriteRegister(ControllerService(link), address, 0x3C).ok());
  const Result<uint8_t> read = ReadRegister(ControllerService(link), address);
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(*read, 0x3C);
  const Result<RegisterBank> bank = ReadRegisterBank(ControllerService(link));
  ASSERT_TRUE(bank.ok()) << bank.message();
  // address - kRegisterBank is the register's index within the bank that was read.
  EXPECT_EQ((*bank)[address - kRegisterBank], 0x3C);
}

// A failed step names itself and its result code, for each front end to word; the sentence
// it carries is the command line's, which says what to do.
TEST(RegisterJobs, AFailureNamesItsStepAndResult) {
  sim::SimulatedController sim;
  // A garbage reply fails the read as kTransfer, with kTransferFailed at kReadRegister.
  sim.faults.garbageReply = true;
  DeviceLink link(sim);
  const Result<uint8_t> read = ReadRegister(ControllerService(link), kRegisterBank);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.kind(), ErrorKind::kTransfer);
  EXPECT_EQ(read.error().step, FailedStep::kReadRegister);
  EXPECT_EQ(read.error().result, kTransferFailed);
  // message() stays empty, because each front end words the failure from its step and its result
  // code.
  EXPECT_EQ(read.message(), "") << "the front ends word it";
}

}  // namespace
}  // namespace touch
