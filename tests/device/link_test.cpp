#include "device/link.h"

#include <gtest/gtest.h>

#include "device/udev_rule.h"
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
  link.LinkVendorId = 0x10000 + 8137;
  link.LinkProductId = 0xF0003;
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kOpen);
  EXPECT_EQ(link.DisconnectDevice(), kOk);
  link.LinkVendorId = 10147;  // 0x27A3: no such device here
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kNoDevice);
  EXPECT_FALSE(link.deviceOpen());
}

TEST_F(LinkTest, FailureTextNamesTheIdsOrThePermissionFix) {
  sim.faults.absent = true;
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kNoDevice);
  EXPECT_EQ(link.ConnectFailureText(ConnectResult::kNoDevice),
            "No controller with vendor id 8137 (0x1fc9) and product id 3 was found: check the "
            "cable and the VID/PID values.");

  sim.faults.absent = false;
  sim.faults.refuseOpen = true;
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kNoDevice);
  // The advice itself depends on whether this machine has the rule (udev_rule_test).
  EXPECT_EQ(link.ConnectFailureText(ConnectResult::kNoDevice),
            "A controller 1fc9:0003 was found at sim:0 but this user may not open it: " +
                PermissionAdvice(CheckUdevRules(0x1fc9, 3), 0x1fc9, 3));
}

TEST_F(LinkTest, BracketLeavesAnOpenLinkOpenAndClosesOnlyWhatItOpened) {
  {
    LinkBracket bracket(link);
    EXPECT_TRUE(bracket.ok());
    EXPECT_FALSE(bracket.wasOpen());
    {
      LinkBracket inner(link);  // an operation clicked from inside another
      EXPECT_TRUE(inner.ok());
      EXPECT_TRUE(inner.wasOpen());
    }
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
      return {{.path = "p", .vendorId = 0x1FC9, .productId = 3}};
    }
    HidHandle Open(const std::string&, OpenError* why) override {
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
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kOpenFailed);
  EXPECT_FALSE(link.deviceOpen());
  EXPECT_EQ(
      link.ConnectFailureText(ConnectResult::kOpenFailed),
      "The controller 1fc9:0003 was found but could not be opened: re-plug it and try again.");
}

}  // namespace
}  // namespace touch::testing
