// The typed operations where the window's buttons do not already show them.
#include "ops/controller_service.h"

#include <gtest/gtest.h>

#include "device/sim/simulated_controller.h"

namespace touch {
namespace {

TEST(RegisterAddress, MapsEveryRegisterUpTo17FIntoBankZeroAndNothingElse) {
  // 80..FF lie inside the bank as they are; 100..17F are taken 0x80 lower onto the same bytes.
  const struct {
    int32_t reg;
    std::optional<uint16_t> address;
  } cases[] = {
      {0x000, 0x7400}, {0x07F, 0x747F}, {0x080, 0x7480},       {0x0FF, 0x74FF},
      {0x100, 0x7480}, {0x17F, 0x74FF}, {0x180, std::nullopt}, {-1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RegisterAddress(c.reg), c.address) << c.reg;
}

TEST(ControllerService, AClosedLinkSendsNothingAndSaysSo) {
  sim::SimulatedController sim(std::vector<sim::SimDevice>{});
  DeviceLink link(sim);
  ControllerService service(link);
  RecordingWaiter waiter;
  const DeviceOutcome<ParameterRead> read = service.ReadParameters();
  EXPECT_FALSE(read.linked());
  EXPECT_EQ(read.connect, ConnectResult::kNoDevice);
  EXPECT_FALSE(service.WriteImage(ParameterImage{}, waiter).linked());
  EXPECT_EQ(waiter.count, 0);
  EXPECT_TRUE(sim.transcript.empty());
}

// Every row is tried, the last that opens wins, and the link keeps its ids.
TEST(ControllerService, AutoDetectKeepsTheLastAnsweringRow) {
  sim::SimulatedController sim(
      {{.vendorId = 8137, .productId = 2}, {.vendorId = 10147, .productId = 1}});
  DeviceLink link(sim);
  const ProbeOutcome probe = ControllerService(link).ProbeControllers(kProbeTable);
  ASSERT_NE(probe.answered, nullptr);
  EXPECT_EQ(probe.answered->index, 4);
  EXPECT_EQ(probe.refused, nullptr);
  EXPECT_EQ(link.LinkVendorId, 10147u);
  EXPECT_EQ(link.LinkProductId, 1u);
  EXPECT_FALSE(link.deviceOpen());
}

// The display buttons look only at the second display's controllers and set detectedVariant
// to the product id that answered.
TEST(ControllerService, DisplayProbeFindsTheSecondDisplaysController) {
  sim::SimulatedController sim(
      {{.vendorId = 8137, .productId = 3}, {.vendorId = 10147, .productId = 2}});
  DeviceLink link(sim);
  const ProbeOutcome probe = ControllerService(link).ProbeControllers(kDisplayProbeTable);
  ASSERT_NE(probe.answered, nullptr);
  EXPECT_EQ(probe.answered->index, 2);
  EXPECT_EQ(link.LinkVendorId, 10147u);
  EXPECT_EQ(link.LinkProductId, 2u);
  for (const ProbeEntry& entry : kDisplayProbeTable) EXPECT_EQ(entry.vendorId, 10147u);
}

}  // namespace
}  // namespace touch
