/*
 * Exercises Controller against the simulated device from SimFixture. Each test drives one
 * controller call and then checks what the simulator recorded: the transcript of reports, the
 * counters and RAM. The tests cover byte-exact command frames, the argument checks on WriteData,
 * the 48-block parameter read and the checksum comparison. A parameterized set of link faults must
 * come back as non-kOk codes rather than zeros or a pass. OpenLink must come first in every test
 * except the closed-link one, and ClearTranscript goes before each case so that only that call's
 * reports are counted.
 */
#include "device/controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "sim_fixture.h"

namespace touch::testing {
namespace {

class ControllerTest : public SimFixture {};

// One named controller call and the single report it must send. The send callback returns the
// controller's status code.
struct CommandCase {
  const char* name;
  std::function<uint8_t(Controller&)> send;
  Bytes expected;
};

TEST_F(ControllerTest, CommandsAreByteExact) {
  // Captured by reference in the write-data lambda, so it must outlive cases.
  const uint8_t three[] = {0x11, 0x22, 0x33};
  // In every frame shown, the fourth byte equals the payload count: 0x02 before two bytes, 0x03
  // before the three data bytes, 0x01 before the register value. SetPointer(0x7FF0) sends the
  // address low byte first (0xF0, 0x7F). The register write is padded to 36 bytes, not 60.
  const CommandCase cases[] = {
      {.name = "burn",
       .send = [](Controller& c) { return c.Burn(); },
       .expected = Padded({0x02, 0x00, 0x93, 0x02, 0x56, 0x78}, 60)},
      {.name = "erase",
       .send = [](Controller& c) { return c.Erase(); },
       .expected = Padded({0x02, 0x00, 0x95, 0x02, 0x12, 0x34}, 60)},
      {.name = "restore defaults",
       .send = [](Controller& c) { return c.RestoreDefaults(); },
       .expected = Padded({0x02, 0x00, 0x94, 0x02, 0x12, 0x34}, 60)},
      {.name = "calibrate",
       .send = [](Controller& c) { return c.Calibrate(); },
       .expected = Padded({0x02, 0x00, 0x97, 0x02, 0x12, 0x34}, 60)},
      {.name = "set pointer",
       .send = [](Controller& c) { return c.SetPointer(0x7FF0); },
       .expected = Padded({0x02, 0x00, 0x91, 0x02, 0xF0, 0x7F}, 60)},
      {.name = "write data",
       .send = [&](Controller& c) { return c.WriteData(three); },
       .expected = Padded({0x02, 0x00, 0x92, 0x03, 0x11, 0x22, 0x33}, 60)},
      {.name = "register 0 write",
       .send = [](Controller& c) { return c.WriteRegister(0x00, 4); },
       .expected = Padded({0x02, 0x00, 0x00, 0x01, 0x04}, 36)},
  };
  OpenLink();
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim.ClearTranscript();
    EXPECT_EQ(c.send(controller), kOk);
    // ASSERT leaves the whole test if a command sent more or fewer than one report, so
    // transcript[0] is never read out of range.
    ASSERT_EQ(sim.transcript.size(), 1u);
    EXPECT_EQ(sim.transcript[0].bytes, c.expected);
  }
  // Each counter is 1 because each command appears exactly once in cases. registerZeroWrites holds
  // the 4 passed to WriteRegister(0x00, 4).
  EXPECT_EQ(sim.burns, 1);
  EXPECT_EQ(sim.erases, 1);
  EXPECT_EQ(sim.restores, 1);
  EXPECT_EQ(sim.calibrations, 1);
  EXPECT_EQ(sim.registerZeroWrites, Bytes{4});
}

TEST_F(ControllerTest, WriteDataRefusesEmptyAndOversizeBlocks) {
  OpenLink();
  // Both calls must be refused before touching the link, which the empty transcript below proves.
  const Bytes big(33, 0x01);
  EXPECT_EQ(controller.WriteData({}), kBadArgument);
  EXPECT_EQ(controller.WriteData(big), kBadArgument);
  EXPECT_TRUE(sim.transcript.empty());
}

TEST_F(ControllerTest, ReadParameterBlockWalksFortyEightBlocks) {
  OpenLink();
  ParameterImage image{};
  ASSERT_EQ(controller.ReadParameterBlock(image), kOk);
  const std::vector<Bytes> out = OutReports(sim);
  // 144 transcript entries are 48 blocks of three: two out reports and one reply. Block k first
  // sets the pointer to 0x7000 + 32k (k = 10 gives 0x7140, sent as 0x40, 0x71), then sends a read
  // request that is the same for every block.
  ASSERT_EQ(sim.transcript.size(), 144u);
  ASSERT_EQ(out.size(), 96u);
  for (size_t k = 0; k < 48; ++k) {
    const uint16_t address = static_cast<uint16_t>(0x7000 + 32 * k);
    EXPECT_EQ(out[2 * k], Padded({0x02, 0x00, 0x91, 0x02, static_cast<uint8_t>(address & 0xFF),
                                  static_cast<uint8_t>(address >> 8)},
                                 60))
        << "block " << k;
    EXPECT_EQ(out[2 * k + 1], Padded({0x02, 0x10, 0x03, 0x04, 0x00, 0x90, 0x24, 0x00}, 60));
  }
  EXPECT_TRUE(std::equal(image.begin(), image.end(), sim.ram().begin() + kParameterArea));
  // Two fixed values tie the image to the simulator's seeded contents, not just to any copy that
  // matches itself.
  EXPECT_EQ(image[7], 20);
  EXPECT_EQ(image[484], 'V');
}

TEST_F(ControllerTest, ChecksumCheckComparesTheTwoWords) {
  struct Case {
    Bytes words;
    bool pass;
  };
  // Eight bytes at kChecksumWords form two 4-byte words. The failing cases differ in the last byte
  // and in the first byte, so both ends of the comparison are covered.
  const Case cases[] = {
      {.words = {0x3C, 0x2B, 0x1A, 0x05, 0x3C, 0x2B, 0x1A, 0x05}, .pass = true},
      {.words = {0x3C, 0x2B, 0x1A, 0x05, 0x3C, 0x2B, 0x1A, 0x06}, .pass = false},
      {.words = {0x00, 0x2B, 0x1A, 0x05, 0x3C, 0x2B, 0x1A, 0x05}, .pass = false},
  };
  OpenLink();
  for (const Case& c : cases) {
    std::copy(c.words.begin(), c.words.end(), sim.ram().begin() + kChecksumWords);
    sim.ClearTranscript();
    const ChecksumResult result = controller.ChecksumCheck();
    EXPECT_EQ(result.code, kOk);
    EXPECT_EQ(result.pass, c.pass);
    EXPECT_EQ(Bytes(result.bytes.begin(), result.bytes.end()), c.words);
    EXPECT_EQ(OutReports(sim),
              (std::vector<Bytes>{Padded({0x02, 0x00, 0x91, 0x02, 0xF0, 0x7F}, 60),
                                  Padded({0x02, 0x10, 0x03, 0x04, 0x00, 0x90, 0x0C, 0x00}, 60)}));
  }
  // RAM still holds the third case. Its first four bytes, 00 2B 1A 05, read little-endian as the
  // hardware word 0x051A2B00. The last four, 3C 2B 1A 05, give the software word 0x051A2B3C.
  const ChecksumResult last = controller.ChecksumCheck();
  EXPECT_EQ(last.HardwareWord(), 0x051A2B00u);
  EXPECT_EQ(last.SoftwareWord(), 0x051A2B3Cu);
}

// Every way a controller can stop answering must come back as a failure, never as zeros
// or a PASS.
struct FailureCase {
  const char* name;
  // arm receives the transfer count after OpenLink, so the fault thresholds count from the first
  // report of the call under test.
  std::function<void(sim::Faults&, int transfersSoFar)> arm;
};

// With two requests then one reply per read, at + 2 lets both requests through and fails the
// reply. shortReplyBytes 8 leaves only the 8-byte header. 15 is one below the 16 (8 + 8) that an
// eight-byte read needs.
const FailureCase kFailureCases[] = {
    {.name = "dead from the start", .arm = [](sim::Faults& f, int at) { f.failFromReport = at; }},
    {.name = "request goes but reply fails",
     .arm = [](sim::Faults& f, int at) { f.failFromReport = at + 2; }},
    {.name = "unplugged mid-read",
     .arm = [](sim::Faults& f, int at) { f.unplugAtReport = at + 2; }},
    {.name = "reply without data", .arm = [](sim::Faults& f, int) { f.shortReplyBytes = 8; }},
    {.name = "reply one byte short", .arm = [](sim::Faults& f, int) { f.shortReplyBytes = 15; }},
    {.name = "garbage reply", .arm = [](sim::Faults& f, int) { f.garbageReply = true; }},
};

// Each TEST_P below runs once for every entry of kFailureCases.
class ControllerFailureTest : public SimFixture,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ControllerFailureTest, ReadParameterBlockReportsIt) {
  OpenLink();
  GetParam().arm(sim.faults, sim.transfers);
  ParameterImage image{};
  image.fill(0x77);
  EXPECT_NE(controller.ReadParameterBlock(image), kOk);
}

TEST_P(ControllerFailureTest, ChecksumCheckReportsItAndDoesNotPass) {
  OpenLink();
  GetParam().arm(sim.faults, sim.transfers);
  const ChecksumResult result = controller.ChecksumCheck();
  EXPECT_NE(result.code, kOk);
  EXPECT_FALSE(result.pass);
}

TEST_P(ControllerFailureTest, ReadMemoryLeavesTheCallersBytesAlone) {
  OpenLink();
  GetParam().arm(sim.faults, sim.transfers);
  // Prefilled so that any byte written by the failed read would show up in the comparison.
  Bytes out(8, 0x77);
  EXPECT_NE(controller.ReadMemory(0x7FF0, 8, out.data()), kOk);
  EXPECT_EQ(out, Bytes(8, 0x77));
}

INSTANTIATE_TEST_SUITE_P(Faults, ControllerFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) {
                           // gtest parameter names allow only letters, digits and '_', so "reply
                           // one byte short" becomes "reply_one_byte_short".
                           std::string name = info.param.name;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });

TEST_F(ControllerTest, ReadParameterBlockDyingMidwayStopsThere) {
  OpenLink();
  // Block 10 starts 30 transfers in; skipping its two requests makes its reply the first failure.
  sim.faults.failFromReport = sim.transfers + 3 * 10 + 2;  // the reply of block 10
  ParameterImage image{};
  EXPECT_EQ(controller.ReadParameterBlock(image), kTransferFailed);
  // Blocks 0 to 9 (10 × 32 = 320 bytes) arrived and were copied. The rest keeps its zero
  // initialisation, so the read stores each block as it comes and stops at the failure.
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 320, sim.ram().begin() + kParameterArea));
  EXPECT_TRUE(std::all_of(image.begin() + 320, image.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(sim.transcript.size(),
            3u * 10 + 2);  // block 10's two requests, no reply, nothing after
}

TEST_F(ControllerTest, ReadWhileTheLinkIsClosedFails) {
  ParameterImage image{};
  // No OpenLink here, so both reads must report kNotOpen.
  EXPECT_EQ(controller.ReadParameterBlock(image), kNotOpen);
  EXPECT_EQ(controller.ChecksumCheck().code, kNotOpen);
}

TEST_F(ControllerTest, ReplyJustLongEnoughIsAccepted) {
  OpenLink();
  sim.faults.shortReplyBytes = 40;  // 8 + 32: exactly one block of data
  ParameterImage image{};
  EXPECT_EQ(controller.ReadParameterBlock(image), kOk);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), sim.ram().begin() + kParameterArea));
}

}  // namespace
}  // namespace touch::testing
