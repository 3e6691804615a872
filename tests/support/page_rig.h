// The end-user page over the simulated controller and a MapForm, as the window would hold it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/pages/end_user_page.h"
#include "app/pages/operations.h"
#include "device/controller.h"
#include "device/link.h"
#include "device/sim/simulated_controller.h"
#include "ops/session.h"
#include "support/map_form.h"
#include "support/temp_dir.h"

namespace touch::test {

using Devices = std::vector<sim::SimDevice>;

inline constexpr sim::SimDevice kAt(uint16_t vendorId, uint16_t productId) {
  return sim::SimDevice{.vendorId = vendorId, .productId = productId};
}

// A settings file that names the first controller (or none: the defaults).
inline GeneralSettings SettingsFor(const Devices& devices) {
  GeneralSettings settings;
  if (!devices.empty()) {
    settings.vendorId = devices.front().vendorId;
    settings.productId = devices.front().productId;
  }
  return settings;
}

struct PageRig {
  // flash: the simulated controller keeps its flash in this file ("" for none).
  explicit PageRig(Devices devices = {kAt(10147, 1)}, std::string flash = {})
      : sim(devices, std::move(flash)),
        link(sim),
        session(link, SettingsFor(devices)),
        ops(session, form),
        page(session, form, ops) {
    session.backupFolder = backups;
    // As the window opens: typed ids, the end-user buttons locked, both timers off.
    form.SetText("Edit172", "10147");
    form.SetText("Edit173", "3");
    for (std::string_view button : kEndUserButtons) form.SetEnabled(button, false);
    form.SetEnabled("TimerRR", false);
    form.SetEnabled("Timer1", false);
  }

  // Auto Detect that must succeed (set-up for the tests that follow it).
  void Detect() {
    const Status result = page.Button15Click();
    ASSERT_TRUE(result.ok()) << result.message();
  }

  // Command bytes of the reports sent to the controller (target 0), in order.
  std::vector<uint8_t> Commands() const {
    std::vector<uint8_t> commands;
    for (const sim::TranscriptEntry& entry : sim.transcript) {
      if (entry.out && entry.bytes.size() > 2 && entry.bytes[0] == kBridgeCommandReport &&
          entry.bytes[1] == 0x00) {
        commands.push_back(entry.bytes[2]);
      }
    }
    return commands;
  }

  // Transcript position of the n-th (0-based) report carrying this command.
  int PositionOf(uint8_t command, int n) const {
    for (size_t i = 0; i < sim.transcript.size(); ++i) {
      const sim::TranscriptEntry& entry = sim.transcript[i];
      if (entry.out && entry.bytes.size() > 2 && entry.bytes[0] == kBridgeCommandReport &&
          entry.bytes[1] == 0x00 && entry.bytes[2] == command && n-- == 0) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  uint8_t Stored(size_t offset) { return sim.flash()[kParameterArea + offset]; }
  void SetStored(size_t offset, uint8_t value) {
    auto flash = sim.flash();
    flash[kParameterArea + offset] = value;
    sim.LoadFlash(flash);
  }

  TempDir state;
  std::filesystem::path backups = state.path() / "backups";
  sim::SimulatedController sim;
  DeviceLink link;
  Session session;
  MapForm form;
  ParameterOperations ops;
  EndUserPage page;
};

// What one write of the parameter block looks like: Erase, one Set Pointer, 16 Write Data,
// Burn.
// What the page sends for one write: the backup's read of the parameter area (48 Set
// Pointer; the reads themselves go as the bridge's write-then-read), then Erase, Set and Burn.
inline std::vector<uint8_t> WriteSequence() {
  // Built in runs: GCC 16 takes a push_back onto a vector made at its exact size for a write
  // past its end (-Warray-bounds). The written block is read back 32 bytes at a time.
  std::vector<uint8_t> sequence;
  for (const auto& [count, command] :
       std::initializer_list<std::pair<size_t, uint8_t>>{{48, kCmdSetPointer},
                                                         {1, kCmdErase},
                                                         {1, kCmdSetPointer},
                                                         {16, kCmdWriteData},
                                                         {1, kCmdBurn},
                                                         {16, kCmdSetPointer}}) {
    sequence.insert(sequence.end(), count, command);
  }
  return sequence;
}

}  // namespace touch::test
