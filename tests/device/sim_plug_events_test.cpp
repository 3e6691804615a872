// The simulated controller announces leaving and joining the bus on a descriptor, as udev
// does for a real one: at once for the boot-loader entry and a replug, when the restart is
// over for a copied image. The test waits for the descriptor, never for a fixed time.
#include "device/sim/sim_plug_events.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "device/sim/simulated_controller.h"

namespace touch::testing {
namespace {

using namespace std::chrono_literals;
using sim::SimPlugEvents;
using sim::SimulatedController;

bool Readable(const PlugEvents& events, std::chrono::milliseconds within) {
  pollfd fd{.fd = events.Descriptor(), .events = POLLIN, .revents = 0};
  return ::poll(&fd, 1, static_cast<int>(within.count())) == 1;
}

void EnterBootLoader(SimulatedController& controller) {
  OpenError why = OpenError::kNone;
  const HidHandle handle = controller.Open("sim:0", &why);
  ASSERT_GE(handle, 0);
  const std::array<uint8_t, 4> entry{0x50, 0x3C, 0x00, 0x00};
  ASSERT_TRUE(controller.SetOutputReport(handle, entry.data(), entry.size()));
  controller.Close(handle);
}

TEST(SimPlugEventsTest, LeavingAndReturningAreAnnouncedAsTheyHappen) {
  SimulatedController controller;
  SimPlugEvents events(controller);
  EXPECT_FALSE(Readable(events, 0ms)) << "nothing happened yet";

  EnterBootLoader(controller);
  ASSERT_TRUE(Readable(events, 0ms));
  EXPECT_EQ(events.Take(), 1);
  EXPECT_FALSE(Readable(events, 0ms)) << "taken events are gone";
  EXPECT_TRUE(controller.Enumerate().empty());

  controller.Replug();
  ASSERT_TRUE(Readable(events, 0ms));
  EXPECT_EQ(events.Take(), 1);
  EXPECT_EQ(controller.Enumerate().size(), 1u);
}

TEST(SimPlugEventsTest, AnUnplugDuringATransferIsAnnounced) {
  SimulatedController controller;
  SimPlugEvents events(controller);
  controller.faults.unplugAtReport = 0;
  OpenError why = OpenError::kNone;
  const HidHandle handle = controller.Open("sim:0", &why);
  const std::array<uint8_t, 4> report{0x02, 0x00, 0x00, 0x00};
  EXPECT_FALSE(controller.SetOutputReport(handle, report.data(), report.size()));
  EXPECT_TRUE(Readable(events, 0ms));
}

TEST(SimPlugEventsTest, ARestartIsAnnouncedWhenTheControllerIsBack) {
  SimulatedController controller;
  SimPlugEvents events(controller);
  EnterBootLoader(controller);
  (void)events.Take();

  controller.TakeImage(SimulatedController::FactoryImage(), 50ms);
  // The disk went at once; the controller is back only when the restart is over.
  ASSERT_TRUE(Readable(events, 0ms));
  (void)events.Take();
  EXPECT_TRUE(controller.Enumerate().empty()) << "still restarting";
  ASSERT_TRUE(Readable(events, 10s)) << "the return was never announced";
  EXPECT_EQ(events.Take(), 1);
  EXPECT_EQ(controller.Enumerate().size(), 1u);
}

TEST(SimPlugEventsTest, TheControllerStopsAnnouncingWhenTheEventsGo) {
  SimulatedController controller;
  { SimPlugEvents events(controller); }
  EXPECT_FALSE(controller.announce);
  controller.Replug();  // nobody listens: nothing to reach
}

}  // namespace
}  // namespace touch::testing
