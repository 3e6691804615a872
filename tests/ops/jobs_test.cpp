// The write job as both front ends run it: what it sends, in which order, and what it says
// when a step fails or the controller holds something else afterwards.
#include "ops/jobs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "device/protocol.h"
#include "device/sim/simulated_controller.h"
#include "ops/backups.h"
#include "support/forwarding_transport.h"
#include "support/temp_dir.h"

namespace touch {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// A sink that records the pauses, answers questions from a script and keeps what it was told.
struct ScriptedSink final : JobSink {
  void Wait(std::chrono::milliseconds duration, std::string_view) override {
    waits.push_back(duration);
  }
  bool Ask(const Question& question) override {
    questions.push_back(question);
    return answer;
  }
  void Reached(WriteStep step) override { steps.push_back(step); }
  void BackedUp(const std::string& path) override { backup = path; }

  bool answer = false;
  std::vector<std::chrono::milliseconds> waits;
  std::vector<Question> questions;
  std::vector<WriteStep> steps;
  std::string backup;
};

// Changes one byte of the n-th Write Data on its way to the controller.
struct CorruptingTransport final : test::ForwardingTransport {
  using ForwardingTransport::ForwardingTransport;
  bool SetOutputReport(HidHandle h, const uint8_t* d, size_t n) override {
    std::vector<uint8_t> bytes(d, d + n);
    if (n > 4 && bytes[0] == kBridgeCommandReport && bytes[2] == kCmdWriteData &&
        writeData++ == corruptBlock) {
      bytes[4 + corruptByte] ^= 0xFF;
    }
    return inner_.SetOutputReport(h, bytes.data(), bytes.size());
  }
  int writeData = 0;
  int corruptBlock = -1;
  size_t corruptByte = 0;
};

// The controller command of each report that went to the controller (target 0); a read's
// fetch goes to the bridge and shows as its Set Pointer alone.
std::vector<uint8_t> Commands(const sim::SimulatedController& sim) {
  std::vector<uint8_t> commands;
  for (const sim::TranscriptEntry& entry : sim.transcript) {
    if (entry.out && entry.bytes.size() > 2 && entry.bytes[0] == kBridgeCommandReport &&
        entry.bytes[1] == 0x00) {
      commands.push_back(entry.bytes[2]);
    }
  }
  return commands;
}

class WriteJob : public ::testing::Test {
 protected:
  WriteJob() : transport(sim), link(transport) {
    for (size_t i = 0; i < kSetBlockBytes; ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    request.image = image;
    request.backup.folder = dir.path() / "backups";
  }

  Result<Written> Run() {
    sim.ClearTranscript();
    return WriteParameters(ControllerService(link), request, sink);
  }
  std::vector<uint8_t> Flash(size_t n) const {
    const auto& flash = const_cast<sim::SimulatedController&>(sim).flash();
    return {flash.begin() + kParameterArea, flash.begin() + kParameterArea + n};
  }

  test::TempDir dir;
  sim::SimulatedController sim;
  CorruptingTransport transport;
  DeviceLink link;
  ParameterImage image{};
  WriteRequest request;
  ScriptedSink sink;
};

TEST_F(WriteJob, BacksUpErasesSetsBurnsThenReadsBack) {
  const auto before = Flash(kImageSize);
  request.afterBurn = 5000ms;
  const Result<Written> written = Run();
  ASSERT_TRUE(written.ok()) << written.message();

  // The backup's read of the whole area, Erase, one Set Pointer and 16 Write Data, Burn, then
  // the written part read back in the same blocks.
  // (Built in runs: GCC 16 takes a push_back onto a vector made at its exact size for a write
  // past the end, -Warray-bounds.)
  std::vector<uint8_t> expected;
  for (const auto& [count, command] : std::initializer_list<std::pair<size_t, uint8_t>>{
           {kImageSize / kReadBlockBytes, kCmdSetPointer},
           {1, kCmdErase},
           {1, kCmdSetPointer},
           {kSetBlockBytes / kMaxBlockCount, kCmdWriteData},
           {1, kCmdBurn},
           {kSetBlockBytes / kReadBlockBytes, kCmdSetPointer}}) {
    expected.insert(expected.end(), count, command);
  }
  EXPECT_EQ(Commands(sim), expected);
  EXPECT_EQ(sink.waits, (std::vector<std::chrono::milliseconds>{2000ms, 5000ms}));
  EXPECT_EQ(Flash(kSetBlockBytes), std::vector<uint8_t>(image.begin(), image.begin() + 512));
  EXPECT_EQ(sink.steps,
            (std::vector<WriteStep>{WriteStep::kBackedUp, WriteStep::kErased, WriteStep::kSet,
                                    WriteStep::kBurnt, WriteStep::kReadBack}));
  // The backup holds the area as it was, and both the sink and the result name it.
  ASSERT_FALSE(written->backupPath.empty());
  EXPECT_EQ(sink.backup, written->backupPath);
  const std::vector<uint8_t> saved = test::ReadFile(written->backupPath);
  EXPECT_EQ(saved, before);
  EXPECT_FALSE(link.deviceOpen());
}

// What the caller already read is the backup: no second read of the area.
TEST_F(WriteJob, AnAreaAlreadyReadIsTheBackup) {
  ParameterImage area{};
  area[7] = 42;
  request.backup.area = &area;
  const Result<Written> written = Run();
  ASSERT_TRUE(written.ok()) << written.message();
  EXPECT_EQ(Commands(sim).front(), kCmdErase);
  const std::vector<uint8_t> saved = test::ReadFile(written->backupPath);
  EXPECT_EQ(saved, std::vector<uint8_t>(area.begin(), area.end()));
}

// A block that arrives changed is burnt, but the read-back names what differs.
TEST_F(WriteJob, ABlockThatArrivedChangedIsAMismatchNamingTheByte) {
  transport.corruptBlock = 0;
  transport.corruptByte = 7;  // Sensitivity
  const Result<Written> written = Run();
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.kind(), ErrorKind::kMismatch);
  const Error& error = written.error();
  EXPECT_EQ(error.step, FailedStep::kCompareAfterWrite);
  EXPECT_EQ(error.differing, 1);
  EXPECT_EQ(error.offset, 7u);
  EXPECT_EQ(error.meant, image[7]);
  EXPECT_NE(error.held, image[7]);
}

// A refused Write Data stops the job before Burn, and the error names the backup that
// brings the erased parameters back (each front end words it).
TEST_F(WriteJob, ARefusedBlockIsNeverBurntAndNamesTheBackup) {
  {
    sim::SimulatedController fresh;
    sim.LoadFlash(fresh.flash());
    sink.steps.clear();
    // Backup read (48 x 3 transfers), Erase (1), Set Pointer (1), then the fourth Write Data.
    sim.faults.failFromReport = sim.transfers + 48 * 3 + 2 + 3;
    const Result<Written> written = Run();
    sim.faults.failFromReport = -1;
    ASSERT_FALSE(written.ok());
    const std::vector<uint8_t> commands = Commands(sim);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), kCmdBurn), 0);
    EXPECT_EQ(sink.steps.back(), WriteStep::kErased);
    EXPECT_EQ(written.error().detail, ErrorDetail::kMayBeErased);
    EXPECT_FALSE(sink.backup.empty());
    EXPECT_EQ(written.error().path, sink.backup);
  }
}

// A clock that was wrong once left a hundred backups dated 2030: the write that stops after
// Erase names the backup it has just made, and that file is there to restore.
TEST_F(WriteJob, AfterBackupsFromTheFutureTheNamedBackupExists) {
  const std::filesystem::path folder = request.backup.folder;
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(folder.string() + ".records");
  for (int i = 0; i < 100; ++i) {
    char stem[64];
    std::snprintf(stem, sizeof stem, "20300101-000000-%06d_10147-1", i);
    test::WriteFile((folder / (std::string(stem) + ".par")).string(),
                    std::vector<uint8_t>(kImageSize, 1));
    const std::string record = R"({"time_us": 1893456000000000, "vid": 10147, "pid": 1})";
    test::WriteFile(
        (std::filesystem::path(folder.string() + ".records") / (std::string(stem) + ".json"))
            .string(),
        std::vector<uint8_t>(record.begin(), record.end()));
  }
  sim.faults.failFromReport = sim.transfers + 48 * 3 + 2 + 3;
  const Result<Written> written = Run();
  sim.faults.failFromReport = -1;
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().detail, ErrorDetail::kMayBeErased);
  ASSERT_FALSE(sink.backup.empty());
  EXPECT_EQ(written.error().path, sink.backup);
  EXPECT_TRUE(std::filesystem::exists(sink.backup)) << sink.backup;
  const std::vector<BackupEntry> listed = ListBackups(folder);
  ASSERT_EQ(listed.size(), kBackupsKept);
  EXPECT_EQ(listed.back().path, sink.backup);
}

// No backup can be written: the user is asked, No sends nothing that changes the
// controller, Yes writes.
TEST_F(WriteJob, ABackupThatCannotBeWrittenIsAQuestion) {
  test::WriteFile(dir / "file", {1});
  request.backup.folder = dir.path() / "file" / "backups";
  const auto before = Flash(kImageSize);

  const Result<Written> declined = Run();
  ASSERT_FALSE(declined.ok());
  EXPECT_EQ(declined.kind(), ErrorKind::kDeclined);
  ASSERT_EQ(sink.questions.size(), 1u);
  EXPECT_EQ(sink.questions[0].kind, QuestionKind::kWriteWithoutBackup);
  EXPECT_EQ(sink.questions[0].about.kind, ErrorKind::kFile);
  EXPECT_EQ(declined.error().step, FailedStep::kSaveBackup);
  const std::vector<uint8_t> commands = Commands(sim);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), kCmdErase), 0);
  EXPECT_EQ(Flash(kImageSize), before);

  sink.answer = true;
  const Result<Written> written = Run();
  ASSERT_TRUE(written.ok()) << written.message();
  EXPECT_TRUE(written->backupPath.empty());
}

TEST(WriteJobLink, NoControllerSendsNothingAndSaysWhichIds) {
  sim::SimulatedController sim(std::vector<sim::SimDevice>{});
  DeviceLink link(sim);
  ScriptedSink sink;
  const Result<Written> written = WriteParameters(ControllerService(link), WriteRequest{}, sink);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.kind(), ErrorKind::kNoDevice);
  EXPECT_EQ(written.error().step, FailedStep::kFind);
  EXPECT_EQ(written.error().vendorId, kDefaultVendorId);
  EXPECT_EQ(written.error().productId, kDefaultProductId);
  EXPECT_TRUE(sim.transcript.empty());
  EXPECT_TRUE(sink.waits.empty());
}

}  // namespace
}  // namespace touch
