// One window's worth of state over the simulated controller, with a transport in between
// that can lose a single transfer: what every fault case starts from.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <map>
#include <string>

#include "app/pages/end_user_page.h"
#include "app/pages/operations.h"
#include "device/controller.h"
#include "device/link.h"
#include "device/sim/simulated_controller.h"
#include "firmware/sim_boot_disk.h"
#include "ops/session.h"
#include "support/firmware_fakes.h"
#include "support/forwarding_transport.h"
#include "support/map_form.h"
#include "support/temp_dir.h"
#include "support/update_sink.h"

namespace touch::test {

// Passes everything to the simulator; the transfer numbered dropTransfer fails alone (a
// transient error: the ones after it go through again).
struct FlakyTransport final : ForwardingTransport {
  explicit FlakyTransport(sim::SimulatedController& sim) : ForwardingTransport(sim), sim(sim) {}
  bool SetOutputReport(HidHandle h, const uint8_t* d, size_t n) override {
    if (Drop()) return false;
    return sim.SetOutputReport(h, d, n);
  }
  int GetInputReport(HidHandle h, uint8_t* d, size_t n) override {
    if (Drop()) return -1;
    return sim.GetInputReport(h, d, n);
  }

  sim::SimulatedController& sim;
  int dropTransfer = -1;

 private:
  bool Drop() {
    if (sim.transfers != dropTransfer) return false;
    ++sim.transfers;  // it still counts, so positions mean the same with and without the drop
    return true;
  }
};

inline constexpr sim::SimDevice kController{.vendorId = 10147, .productId = 1};

struct FaultRig {
  FaultRig()
      : sim({kController}),
        transport(sim),
        link(transport),
        session(link, Settings()),
        ops(session, form),
        page(session, form, ops),
        finder(sim, dir / "disk") {
    // Backups go beside the test's files; the controller's restart runs on the test's clock.
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    sim.clock = [this] { return clock.Now(); };
    form.onWait = [this](std::chrono::milliseconds d, std::string_view) { clock.now += d; };
    form.SetText("Edit172", "10147");
    form.SetText("Edit173", "3");
    for (std::string_view button : kEndUserButtons) form.SetEnabled(button, false);
    form.SetEnabled("TimerRR", false);
    form.SetEnabled("Timer1", false);
  }

  static GeneralSettings Settings() {
    GeneralSettings settings;
    settings.vendorId = kController.vendorId;
    settings.productId = kController.productId;
    return settings;
  }

  // The page after a good Auto Detect, and then a controller whose parameters and register
  // bank no longer match it: a later read that completes shows something else, and a later
  // write changes the flash.
  void Prepare() {
    imagePath = dir / "new.bin";
    const Status detected = page.Button15Click();
    ASSERT_TRUE(detected.ok()) << detected.message();
    auto flash = sim.flash();
    for (size_t i = 0; i < 100; ++i) flash[kParameterArea + i] ^= 0x01;
    for (size_t i = 0; i < 256; ++i) flash[kRegisterBank + i] ^= 0x5A;
    sim.LoadFlash(flash);
    form.messages.clear();
    form.waited = std::chrono::milliseconds(0);
  }

  TempDir dir;
  sim::SimulatedController sim;
  FlakyTransport transport;
  DeviceLink link;
  Session session;
  MapForm form;
  ParameterOperations ops;
  EndUserPage page;
  FakeClock clock;
  StepSink waiter{clock};
  SimBootDiskFinder finder;
  std::string imagePath;  // the update's image, written by the cases that use it
};

}  // namespace touch::test
