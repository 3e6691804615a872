/*
 * Exercises DeviceLink over the simulated controller that SimFixture supplies as link and sim:
 * connecting and disconnecting against the open-handle count, matching ids on their low sixteen
 * bits, the Error that ConnectError builds for each result, and LinkBracket, which opens for a
 * scope and closes only what it opened. The last test uses a transport that lists one device but
 * refuses every Open after its first, to reach the open-failed result.
 */
#include "device/link.h"

#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace touch::testing {
namespace {

class LinkTest : public SimFixture {};

TEST_F(LinkTest, ConnectAndDisconnectFollowTheLinkFlag) {
  EXPECT_EQ(link.DisconnectDevice(), 0);  // not open: nothing to close
  ASSERT_EQ(link.ConnectDevice(), ConnectResult::kOpen);
  EXPECT_TRUE(link.deviceOpen());
  EXPECT_EQ(sim.OpenHandleCount(), 1u);
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kOpen);  // already open: untouched
  EXPECT_EQ(sim.OpenHandleCount(), 1u);
  EXPECT_EQ(link.DisconnectDevice(), kOk);
  EXPECT_FALSE(link.deviceOpen());
  EXPECT_EQ(sim.OpenHandleCount(), 0u);
}

TEST_F(LinkTest, IdentifiersMatchOnTheirLowSixteenBits) {
  // Both values carry bits above sixteen, but their low sixteen bits are 8137 and 3, so they still
  // match the simulated device and connect.
  link.LinkVendorId = 0x10000 + 8137;
  link.LinkProductId = 0xF0003;
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kOpen);
  EXPECT_EQ(link.DisconnectDevice(), kOk);
  link.LinkVendorId = 10147;  // 0x27A3: no such device here
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kNoDevice);
  EXPECT_FALSE(link.deviceOpen());
}

TEST_F(LinkTest, ConnectErrorGivesTheIdsAndWhatWasFound) {
  sim.faults.absent = true;
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kNoDevice);
  const Error absent = link.ConnectError(ConnectResult::kNoDevice);
  EXPECT_EQ(absent.kind, ErrorKind::kNoDevice);
  EXPECT_EQ(absent.step, FailedStep::kFind);
  // 0x1fc9 is 8137: the error names the ids the link looked for, the step that failed and no
  // message.
  EXPECT_EQ(absent.vendorId, 0x1fc9u);
  EXPECT_EQ(absent.productId, 3u);
  EXPECT_TRUE(absent.message.empty());

  sim.faults.absent = false;
  // With the device present but its open refused, the same kNoDevice result becomes a permission
  // error that names the device path and no failed step.
  sim.faults.refuseOpen = true;
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kNoDevice);
  const Error denied = link.ConnectError(ConnectResult::kNoDevice);
  EXPECT_EQ(denied.kind, ErrorKind::kNoPermission);
  EXPECT_EQ(denied.detail, ErrorDetail::kOpenDenied);
  EXPECT_EQ(denied.subject, "sim:0");
  EXPECT_EQ(denied.step, FailedStep::kNone);

  // The busy error keeps the wait in its size field: 1500 ms gives 2.
  link.busyWait = std::chrono::milliseconds(1500);
  const Error busy = link.ConnectError(ConnectResult::kBusy);
  EXPECT_EQ(busy.kind, ErrorKind::kBusy);
  EXPECT_EQ(busy.size, 2u) << "whole seconds, rounded up";

  // A chooser that declines every candidate leaves no device picked, which is reported as declined
  // rather than absent.
  link.chooseDevice = [](DeviceLink&) { return false; };
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kNoDevice);
  EXPECT_EQ(link.ConnectError(ConnectResult::kNoDevice).detail, ErrorDetail::kNoneChosen);
  EXPECT_EQ(link.ConnectError(ConnectResult::kNoDevice).kind, ErrorKind::kDeclined);
}

TEST_F(LinkTest, BracketLeavesAnOpenLinkOpenAndClosesOnlyWhatItOpened) {
  {
    // This bracket finds the link closed, so it opens it and will close it when its scope ends.
    LinkBracket bracket(link);
    EXPECT_TRUE(bracket.ok());
    EXPECT_FALSE(bracket.wasOpen());
    {
      LinkBracket inner(link);  // an operation clicked from inside another
      EXPECT_TRUE(inner.ok());
      EXPECT_TRUE(inner.wasOpen());
    }
    // The inner bracket found the link already open, so leaving its scope did not close it.
    EXPECT_TRUE(link.deviceOpen());
  }
  EXPECT_FALSE(link.deviceOpen());
  EXPECT_EQ(sim.OpenHandleCount(), 0u);

  ASSERT_EQ(link.ConnectDevice(), ConnectResult::kOpen);
  { LinkBracket bracket(link); }
  EXPECT_TRUE(link.deviceOpen());

  ASSERT_EQ(link.DisconnectDevice(), kOk);
  sim.faults.absent = true;
  {
    // With the device absent the bracket is not ok, result gives the ConnectDevice result, and
    // nothing stays open.
    LinkBracket bracket(link);
    EXPECT_FALSE(bracket.ok());
    EXPECT_EQ(bracket.result(), ConnectResult::kNoDevice);
  }
  EXPECT_FALSE(link.deviceOpen());
}

TEST(LinkOpenFailureTest, CountedButNotOpenableGivesTwo) {
  // Counting finds the device; by the time Open scans, the path refuses.
  class VanishingTransport final : public HidTransport {
   public:
    std::vector<HidInterfaceInfo> Enumerate() override {
      // Enumerate lists the one device on every call, so counting always finds it.
      return {{.path = "p", .vendorId = 0x1FC9, .productId = 3}};
    }
    HidHandle Open(const std::string&, OpenError* why) override {
      // Only the first Open succeeds; each later one fails with kNotFound.
      if (opens++ > 0) {
        *why = OpenError::kNotFound;
        return -1;
      }
      return 5;
    }
    void Close(HidHandle) override {}
    bool GetAttributes(HidHandle, uint16_t* v, uint16_t* p) override {
      *v = 0x1FC9;
      *p = 3;
      return true;
    }
    ReportLengths GetReportLengths(HidHandle) override { return {}; }
    uint16_t GetInputBufferCount(HidHandle) override { return 0; }
    bool SetOutputReport(HidHandle, const uint8_t*, size_t) override { return false; }
    int GetInputReport(HidHandle, uint8_t*, size_t) override { return -1; }
    int opens = 0;
  } transport;
  DeviceLink link(transport);
  // A device found but not opened gives kOpenFailed, not kNoDevice, and ConnectError maps it to
  // kNotOpened.
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kOpenFailed);
  EXPECT_FALSE(link.deviceOpen());
  const Error failed = link.ConnectError(ConnectResult::kOpenFailed);
  EXPECT_EQ(failed.kind, ErrorKind::kNotOpened);
  EXPECT_EQ(failed.detail, ErrorDetail::kOpenFailed);
}

}  // namespace
}  // namespace touch::testing
