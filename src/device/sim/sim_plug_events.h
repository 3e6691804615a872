// The simulated controller's comings and goings as plug events, the way udev announces a
// real controller's hidraw nodes: the window's plug watcher waits on the same kind of
// descriptor whichever it is given. Leaving the bus (into the boot loader, an unplug) and
// rejoining it (a replug) are announced at once; the return after a firmware restart when
// the restart is over, by a timer of the kernel's, so nothing polls.
#pragma once

#include <chrono>

#include "device/plug_events.h"
#include "device/sim/wake_events.h"

namespace touch::sim {

class SimulatedController;

class SimPlugEvents final : public PlugEvents {
 public:
  // Listens to controller (which must outlive this) until destroyed. Throws
  // std::system_error when the kernel gives no descriptors.
  explicit SimPlugEvents(SimulatedController& controller);
  ~SimPlugEvents() override;
  SimPlugEvents(const SimPlugEvents&) = delete;
  SimPlugEvents& operator=(const SimPlugEvents&) = delete;

  [[nodiscard]] int Descriptor() const override { return wake_.Descriptor(); }
  [[nodiscard]] int Take() override { return wake_.Take(); }

 private:
  SimulatedController& controller_;
  WakeEvents wake_;  // now: changes that happened; later: the return after a restart
};

}  // namespace touch::sim
