// What a station runs on, the same for touchctl station and the window's station view: the
// machine's controllers with udev's plug events, or the simulator's; a simulated folder that
// holds a line script (line.json) is a line of units that come and go over time.
#pragma once

#include <memory>
#include <string>

#include "device/hid_transport.h"
#include "device/plug_events.h"
#include "device/serialized_transport.h"
#include "device/sim/sim_line.h"
#include "firmware/clock.h"
#include "ops/simulated_time.h"
#include "ops/station.h"

namespace touch {

// The script a simulated folder may hold.
inline constexpr const char* kLineScriptName = "line.json";

// Why a station's machine could not be made; the reason's words are in StationMachine::Open's
// why.
enum class StationMachineFault {
  kLineScript,  // the folder's line script is malformed (why: what is wrong, path: the script)
  kLine,        // the line's units cannot be made (why: the simulator's sentence)
  kPlugEvents,  // udev's events cannot be watched (why: udev's reason)
};

class StationMachine {
 public:
  // transport: the front end's (the machine's controllers or a simulator); simulated: it is a
  // simulator, whose waits take no time; simFolder: the folder of simulated controllers
  // ("" for none), whose line script, when there is one, is the line. nullptr with *fault and
  // *why (and *path for a script) set when it cannot be made.
  [[nodiscard]] static std::unique_ptr<StationMachine> Open(HidTransport& transport, bool simulated,
                                                            const std::string& simFolder,
                                                            StationMachineFault* fault,
                                                            std::string* why, std::string* path);
  StationMachine(const StationMachine&) = delete;
  StationMachine& operator=(const StationMachine&) = delete;
  ~StationMachine();

  // What a Station takes; lives as long as this machine.
  [[nodiscard]] StationPlatform Platform();
  // The simulated line when there is one, else nullptr.
  [[nodiscard]] sim::SimulatedLine* line() { return line_.get(); }

 private:
  StationMachine() = default;

  std::unique_ptr<sim::SimulatedLine> line_;
  std::unique_ptr<SerializedTransport> serialized_;
  std::unique_ptr<PlugEvents> events_;
  std::unique_ptr<SimulatedTime> simulatedTime_;
  SteadyClock steady_;
  SleepWaiter sleep_;
  std::unique_ptr<StationJournal> journal_;
  HidTransport* transport_ = nullptr;
  Clock* clock_ = nullptr;
  Waiter* waiter_ = nullptr;
};

}  // namespace touch
