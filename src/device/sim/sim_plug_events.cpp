#include "device/sim/sim_plug_events.h"

#include "device/sim/simulated_controller.h"

namespace touch::sim {

SimPlugEvents::SimPlugEvents(SimulatedController& controller) : controller_(controller) {
  controller_.announce = [this](std::chrono::milliseconds after) {
    // One restart at a time: a later copy moves the return to its own time.
    if (after.count() <= 0) {
      wake_.Now();
    } else {
      wake_.After(after);
    }
  };
}

SimPlugEvents::~SimPlugEvents() { controller_.announce = nullptr; }

}  // namespace touch::sim
