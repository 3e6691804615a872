/*
 * Builds what a station runs on and hands it out as a StationPlatform. Open takes one of two
 * paths: a simulated folder holding a line script becomes a SimulatedLine, which serves as the
 * transport and the plug-events source. Otherwise the given transport is wrapped in a
 * SerializedTransport and paired with udev events, or with a source that never fires for a
 * simulator. Platform hands out references to the machine's own members, so every Station built
 * from it must not outlive it.
 */
#include "ops/station_machine.h"

#include <exception>
#include <filesystem>
#include <optional>

#include "firmware/sim_boot_disk.h"

namespace touch {
namespace {

// A plug-events source that never fires: simulated units that are all there from the start.
class NoPlugEvents final : public PlugEvents {
 public:
  int Descriptor() const override { return -1; }
  int Take() override { return 0; }
};

}  // namespace

StationMachine::~StationMachine() = default;

std::unique_ptr<StationMachine> StationMachine::Open(HidTransport& transport, bool simulated,
                                                     const std::string& simFolder,
                                                     StationMachineFault* fault, std::string* why,
                                                     std::string* path) {
  std::unique_ptr<StationMachine> machine(new StationMachine());
  const std::string script = (std::filesystem::path(simFolder) / kLineScriptName).string();
  std::error_code error;
  // An empty folder, or an exists check that itself fails and so returns false, falls through to
  // the real-transport branch instead of failing Open.
  if (!simFolder.empty() && std::filesystem::exists(script, error)) {
    const std::optional<sim::LineScript> parsed = sim::LoadLineScript(script, why);
    if (!parsed) {
      *fault = StationMachineFault::kLineScript;
      *path = script;
      return nullptr;
    }
    try {
      machine->line_ = std::make_unique<sim::SimulatedLine>(*parsed, simFolder);
    } catch (const std::exception& e) {
      *fault = StationMachineFault::kLine;
      *why = e.what();
      return nullptr;
    }
    // transport_ points into line_, so line_ must stay alive as long as the machine is used.
    machine->transport_ = machine->line_.get();
  } else {
    machine->serialized_ = std::make_unique<SerializedTransport>(transport);
    machine->transport_ = machine->serialized_.get();
    if (simulated) {
      machine->events_ = std::make_unique<NoPlugEvents>();
    } else {
      machine->events_ = UdevHidrawEvents::Open(why);
      if (!machine->events_) {
        *fault = StationMachineFault::kPlugEvents;
        return nullptr;
      }
    }
  }
  // Steady clock and sleeping waiter are the defaults; a simulated run replaces both with the one
  // SimulatedTime, so waits move its clock instead of sleeping.
  machine->clock_ = &machine->steady_;
  machine->waiter_ = &machine->sleep_;
  if (simulated) {
    machine->simulatedTime_ = std::make_unique<SimulatedTime>();
    machine->clock_ = machine->simulatedTime_.get();
    machine->waiter_ = machine->simulatedTime_.get();
  }
  machine->journal_ = SystemJournal();
  return machine;
}

StationPlatform StationMachine::Platform() {
  sim::SimulatedLine* simLine = line_.get();
  return StationPlatform{
      .transport = *transport_,
      .events = line_ ? line_->events() : *events_,
      .clock = *clock_,
      .waiter = *waiter_,
      .finder = [simLine](const ControllerIdentity& unit) -> std::unique_ptr<BootDiskFinder> {
        // The finder captures the raw line pointer, not the machine; a serial the line does not
        // know gets the system's finder.
        if (simLine != nullptr && simLine->unit(unit.serial) != nullptr) {
          return std::make_unique<SimBootDiskFinder>(
              *simLine->unit(unit.serial), SimDiskDirFor(simLine->FlashPathOf(unit.serial)));
        }
        return std::make_unique<SystemBootDiskFinder>();
      },
      .journal = journal_.get()};
}

}  // namespace touch
