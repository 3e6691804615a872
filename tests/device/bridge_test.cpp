/*
 * Tests CBridge on the simulated controller that SimFixture provides. Each command is one output
 * report, and its bytes are compared exactly with a template. ReadBlock is a request report
 * followed by a fetch of the reply report. `sim.transcript` logs every transfer with its direction
 * and bytes, and `ClearTranscript` empties it between cases. The tests also check that bad block
 * counts are refused before anything is sent, and what the caller's reply buffer holds after a
 * closed link, a failed fetch or reports too large to fit.
 */
#include "device/bridge.h"

#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace touch::testing {
namespace {

class BridgeTest : public SimFixture {
 protected:
  CBridge& bridge() { return link.bridge(); }
};

// Each case pairs a call that issues one command with the exact bytes of the single report it must
// produce.
struct SendCase {
  const char* name;
  uint8_t (*send)(CBridge&);
  Bytes expected;
};

// The templates share one layout: 0x02, the two address arguments, a count, then the data. A
// register write carries count 0x01 and one value and is 36 bytes long. Block writes are 60 bytes
// long.
const SendCase kSendCases[] = {
    {.name = "single register write",
     .send = [](CBridge& b) { return b.WriteRegister(0x00, 0x00, 2); },
     .expected = Padded({0x02, 0x00, 0x00, 0x01, 0x02}, 36)},
    {.name = "two-byte block",
     .send =
         [](CBridge& b) {
           const uint8_t data[] = {0x34, 0x12};
           return b.WriteBlock(0x00, 0x91, 2, data);
         },
     .expected = Padded({0x02, 0x00, 0x91, 0x02, 0x34, 0x12}, 60)},
    {.name = "full 32-byte block",
     .send =
         [](CBridge& b) {
           uint8_t data[32];
           for (int i = 0; i < 32; ++i) data[i] = static_cast<uint8_t>(0xA0 + i);
           return b.WriteBlock(0x00, 0x92, 32, data);
         },
     .expected =
         [] {
           // The count byte is 0x20 (32). The data then fills positions 4 through 35, overwriting
           // the padding.
           Bytes bytes = Padded({0x02, 0x00, 0x92, 0x20}, 60);
           for (int i = 0; i < 32; ++i) bytes[4 + i] = static_cast<uint8_t>(0xA0 + i);
           return bytes;
         }()},
};

TEST_F(BridgeTest, CommandReportsAreByteExact) {
  OpenLink();
  for (const SendCase& c : kSendCases) {
    SCOPED_TRACE(c.name);
    sim.ClearTranscript();
    EXPECT_EQ(c.send(bridge()), kOk);
    // One command must cost exactly one transfer; a split or a retry would show here.
    ASSERT_EQ(sim.transcript.size(), 1u);
    EXPECT_EQ(sim.transcript[0].bytes, c.expected);
  }
}

// The count is checked before any transfer. Zero, 33 and 255 each return kBadArgument and leave
// the transcript empty.
TEST_F(BridgeTest, BlockCountsOutsideOneToThirtyTwoAreRefusedUnsent) {
  OpenLink();
  const uint8_t data[64] = {};
  EXPECT_EQ(bridge().WriteBlock(0x00, 0x92, 0, data), kBadArgument);
  EXPECT_EQ(bridge().WriteBlock(0x00, 0x92, 33, data), kBadArgument);
  EXPECT_EQ(bridge().WriteBlock(0x00, 0x92, 255, data), kBadArgument);
  EXPECT_TRUE(sim.transcript.empty());
}

TEST_F(BridgeTest, ReadBlockSendsTheRequestThenFetchesReportFour) {
  OpenLink();
  Reply reply{};
  size_t received = 0;
  // The request asks for 0x24 (36) bytes at 0x00/0x90 behind the prefix 0x02 0x10 0x03 0x04. The
  // fetch is an input transfer, and all 64 bytes are copied into the reply.
  ASSERT_EQ(bridge().ReadBlock(0x00, 0x90, 36, reply, &received), kOk);
  ASSERT_EQ(sim.transcript.size(), 2u);
  EXPECT_EQ(sim.transcript[0].bytes, Padded({0x02, 0x10, 0x03, 0x04, 0x00, 0x90, 0x24, 0x00}, 60));
  EXPECT_FALSE(sim.transcript[1].out);
  EXPECT_EQ(received, 64u);
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 64), sim.transcript[1].bytes);
  EXPECT_EQ(reply[3], 0);  // the link's status
}

// On a closed link only byte 0 of the reply is written, with 0x04. The rest keeps the 0x5A fill,
// and nothing is sent.
TEST_F(BridgeTest, ReadBlockWhileClosedSendsNothingAndKeepsTheReply) {
  Reply reply{};
  reply.fill(0x5A);
  EXPECT_EQ(bridge().ReadBlock(0x00, 0x90, 36, reply), kNotOpen);
  EXPECT_TRUE(sim.transcript.empty());
  EXPECT_EQ(reply[0], 0x04);
  EXPECT_EQ(reply[3], 0x5A);
}

TEST_F(BridgeTest, FailedFetchOnAnOpenLinkLeavesAClearedReply) {
  OpenLink();
  // `failFromReport = transfers + 1` lets the next transfer (the request) succeed and fails the
  // one after it (the fetch). The reply then keeps 0x04 in byte 0 and is zeroed through byte 63.
  sim.faults.failFromReport = sim.transfers + 1;  // the request goes, the fetch fails
  Reply reply{};
  reply.fill(0x5A);
  EXPECT_EQ(bridge().ReadBlock(0x00, 0x90, 36, reply), kTransferFailed);
  EXPECT_EQ(reply[0], 0x04);
  EXPECT_TRUE(std::all_of(reply.begin() + 1, reply.begin() + 64, [](uint8_t b) { return b == 0; }));
}

TEST_F(BridgeTest, GarbageReplyIsAFailure) {
  OpenLink();
  sim.faults.garbageReply = true;
  Reply reply{};
  EXPECT_EQ(bridge().ReadBlock(0x00, 0x90, 36, reply), kTransferFailed);
}

// The scripted device claims 1024-byte input and output reports, which the Reply cannot hold.
// ReadBlock returns kBufferTooSmall and leaves the reply's later bytes as they were.
TEST(BridgeReportLengthTest, ADeviceClaimingHugeReportsCannotOverrunTheReply) {
  ScriptedTransport transport;
  transport.entries.push_back({.info = {.path = "big", .vendorId = 0x1FC9, .productId = 3}});
  transport.lengths = {.input = 1024, .output = 1024, .feature = 0};
  CHIDDevice device(transport);
  CBridge bridge(device);
  ASSERT_EQ(bridge.OpenDevice(0, 0x1FC9, 3), kOk);
  Reply reply{};
  reply.fill(0x5A);
  EXPECT_EQ(bridge.ReadBlock(0x00, 0x90, 36, reply), kBufferTooSmall);
  EXPECT_EQ(reply[1], 0x5A);  // untouched beyond the report id
  EXPECT_EQ(bridge.CloseDevice(), kOk);
}

}  // namespace
}  // namespace touch::testing
