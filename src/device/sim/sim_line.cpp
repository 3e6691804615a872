/*
 * Simulates a line on which units, known by serial, are plugged in and pulled out on a JSON
 * script's schedule, all behind one HidTransport. The constructor makes one SimulatedController
 * per distinct serial, with its flash in folder/<serial>.flash when a folder is given. Listing,
 * opening and the per-handle calls other than Close first run Refresh, which finds from the
 * elapsed clock the visit each unit is in and replugs a unit whose visit changed; a handle keeps
 * the visit it was opened in and fails once that changes. Events wakes listeners at scripted
 * moments and on announcements.
 */
#include "device/sim/sim_line.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "device/sim/wake_events.h"

namespace touch::sim {
namespace {

// Command bytes the scripted faults stop at, as Prepare assigns them: a write of data, a burn and
// an erase.
constexpr uint8_t kWriteData = 0x92;
constexpr uint8_t kBurn = 0x93;
constexpr uint8_t kErase = 0x95;

// A serial is 1 to 64 ASCII letters, digits, '-' or '_'; it becomes part of the flash file's name.
bool SerialText(const std::string& serial) {
  return !serial.empty() && serial.size() <= 64 && std::ranges::all_of(serial, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '_';
  });
}

std::optional<LineFault> FaultNamed(const std::string& name) {
  // No fault key, an empty name or "none" all mean no fault; any other unknown name gives nullopt,
  // which UnitOf turns into an error.
  if (name.empty() || name == "none") return LineFault::kNone;
  if (name == "leaves-mid-write") return LineFault::kLeavesMidWrite;
  if (name == "burn-fails") return LineFault::kBurnFails;
  if (name == "hangs") return LineFault::kHangs;
  return std::nullopt;
}

// One entry of the script; throws nlohmann's errors or std::invalid_argument.
LineUnit UnitOf(const nlohmann::json& entry, const std::string& folder) {
  LineUnit unit;
  // A missing or non-string serial throws nlohmann's error, which ParseLineScript reports as the
  // reason.
  unit.serial = entry.at("serial").get<std::string>();
  if (!SerialText(unit.serial)) {
    throw std::invalid_argument("serial '" + unit.serial + "' is not letters, digits, - and _");
  }
  // Times are whole milliseconds from the line's start; a negative one is refused.
  const auto milliseconds = [&entry](const char* key) {
    const int64_t value = entry.at(key).get<int64_t>();
    if (value < 0) throw std::invalid_argument(std::string(key) + " is negative");
    return std::chrono::milliseconds(value);
  };
  if (entry.contains("arrive_ms")) unit.arrive = milliseconds("arrive_ms");
  if (entry.contains("leave_ms")) unit.leave = milliseconds("leave_ms");
  // A leave equal to arrive is refused too: arrive 500 with leave 500 would be a visit of no
  // length.
  if (unit.leave && *unit.leave <= unit.arrive) {
    throw std::invalid_argument("unit " + unit.serial + " leaves before it arrives");
  }
  const std::optional<LineFault> fault = FaultNamed(entry.value("fault", std::string()));
  if (!fault) throw std::invalid_argument("unit " + unit.serial + " has an unknown fault");
  unit.fault = *fault;
  unit.version = entry.value("version", std::string());
  unit.parameters = entry.value("parameters", std::string());
  // A relative parameter path is taken from the script's folder, so "p.bin" in a script under /x
  // becomes /x/p.bin; with no folder it stays relative to the working directory.
  if (!unit.parameters.empty() && std::filesystem::path(unit.parameters).is_relative() &&
      !folder.empty()) {
    unit.parameters = (std::filesystem::path(folder) / unit.parameters).string();
  }
  unit.latency = std::chrono::microseconds(entry.value("latency_us", int64_t{0}));
  return unit;
}

// The parameter area a unit is made with (a raw parameter file), written into its flash.
void LoadParameters(std::array<uint8_t, kFlashSize>& flash, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // !in catches a file that could not be opened; the size check catches one of any other length,
  // empty included.
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (!in || bytes.size() != kSimParameterBytes) {
    throw std::runtime_error("The line's parameter file " + path + " is not a parameter file of " +
                             std::to_string(kSimParameterBytes) + " bytes.");
  }
  // Only the parameter area is overwritten; the rest of the flash keeps what the controller held.
  std::ranges::copy(bytes, flash.begin() + kSimParameterArea);
}

}  // namespace

std::optional<LineScript> ParseLineScript(std::string_view json, const std::string& folder,
                                          std::string* why) {
  try {
    // A parse error, a missing "units" key or any bad entry lands in the catch below, so a bad
    // script gives nullopt with the reason in *why and never a partial script.
    const nlohmann::json parsed = nlohmann::json::parse(json);
    LineScript script;
    // Entries keep their order; one serial may appear several times, once per visit.
    for (const nlohmann::json& entry : parsed.at("units")) {
      script.units.push_back(UnitOf(entry, folder));
    }
    return script;
  } catch (const std::exception& e) {
    if (why != nullptr) *why = e.what();
    return std::nullopt;
  }
}

std::optional<LineScript> LoadLineScript(const std::string& path, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (why != nullptr) *why = "it cannot be read";
    return std::nullopt;
  }
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // The script's own folder anchors relative parameter paths.
  return ParseLineScript(text, std::filesystem::path(path).parent_path().string(), why);
}

// Changes that happened (the units' own announcements, Moved) and the script's next moment,
// behind one descriptor.
class SimulatedLine::Events final : public PlugEvents {
 public:
  explicit Events(SimulatedLine& line) : line_(line) {}

  int Descriptor() const override { return wake_.Descriptor(); }
  // Taking the wakeups rearms the timer, so the descriptor fires again at the next scripted moment
  // after the one just passed.
  int Take() override {
    const int count = wake_.Take();
    Arm();
    return count;
  }
  void Now() { wake_.Now(); }
  // The timer at the script's next moment, by the line's clock.
  void Arm() {
    if (const auto next = line_.NextMoment()) {
      // The wait is the gap from now: next moment 2000 ms at elapsed 1500 ms arms 500 ms.
      wake_.After(*next - line_.Elapsed());
    } else {
      // With no moment ahead, only announcements and Moved wake the descriptor from now on.
      wake_.Disarm();
    }
  }

 private:
  SimulatedLine& line_;
  WakeEvents wake_;
};

SimulatedLine::SimulatedLine(LineScript script, std::string folder, TimeSource clock)
    : script_(std::move(script)), folder_(std::move(folder)), clock_(std::move(clock)) {
  // The clock chosen here is also handed to every unit's controller below, so all share the line's
  // time.
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
  // start_ is the line's time zero; every arrive and leave is measured from it.
  start_ = clock_();
  if (!folder_.empty()) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
  }
  // events_ must exist before any controller, since each controller's announce calls it.
  events_ = std::make_unique<Events>(*this);
  for (const LineUnit& visit : script_.units) {
    // A serial seen before gets no second controller: its later entries are further visits of the
    // same unit.
    if (unit(visit.serial) != nullptr) continue;
    auto made = std::make_unique<Unit>();
    made->serial = visit.serial;
    // Ports count from 1 in order of first appearance: the third distinct serial is "sim-3".
    made->port = "sim-" + std::to_string(units_.size() + 1);
    const std::string flash = FlashPathOf(visit.serial);
    std::error_code error;
    // fresh is decided before the controller is made, because the controller may create the file;
    // only a fresh flash gets the script's version and parameters.
    const bool fresh = flash.empty() || !std::filesystem::exists(flash, error);
    made->controller = std::make_unique<SimulatedController>(
        std::vector<SimDevice>{SimDevice{.serial = visit.serial}}, flash);
    made->controller->transcriptLimit = 0;
    made->controller->clock = clock_;
    // Back from a firmware update at once: the line's time is for arrivals and departures.
    made->controller->restartTime = std::chrono::milliseconds(0);
    // Any announcement from a unit wakes the line's descriptor at once; the lambda captures this,
    // which is why the destructor clears it.
    made->controller->announce = [this](std::chrono::milliseconds) { events_->Now(); };
    // Prepare throws for an unusable parameter file, which ends the construction.
    Prepare(*made, visit, fresh);
    units_.push_back(std::move(made));
  }
  // Armed only once every unit exists, for the first scripted moment.
  events_->Arm();
}

SimulatedLine::~SimulatedLine() {
  // Clears each announce first so that no controller calls back into this line while its members
  // are torn down.
  for (const auto& made : units_) made->controller->announce = nullptr;
}

PlugEvents& SimulatedLine::events() { return *events_; }

void SimulatedLine::Moved() { events_->Now(); }

std::chrono::milliseconds SimulatedLine::Elapsed() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - start_);
}

SimulatedController* SimulatedLine::unit(const std::string& serial) {
  for (const auto& made : units_) {
    if (made->serial == serial) return made->controller.get();
  }
  return nullptr;
}

std::string SimulatedLine::FlashPathOf(const std::string& serial) const {
  if (folder_.empty()) return {};
  return (std::filesystem::path(folder_) / (serial + ".flash")).string();
}

// Present means the unit is inside a visit now by the line's clock, refreshed before the test.
bool SimulatedLine::Present(const std::string& serial) {
  const std::lock_guard lock(mutex_);
  Refresh();
  return std::ranges::any_of(units_,
                             [&](const auto& u) { return u->serial == serial && u->visit >= 0; });
}

// Only moments strictly after now count, so one just passed is not returned again: visits (0,
// 3000) and (5000, none) at elapsed 3000 give 5000.
std::optional<std::chrono::milliseconds> SimulatedLine::NextMoment() {
  const std::chrono::milliseconds now = Elapsed();
  std::optional<std::chrono::milliseconds> next;
  for (const LineUnit& visit : script_.units) {
    for (const auto moment : {std::optional(visit.arrive), visit.leave}) {
      if (moment && *moment > now && (!next || *moment < *next)) next = moment;
    }
  }
  return next;
}

void SimulatedLine::Prepare(Unit& unit, const LineUnit& visit, bool fresh) {
  SimulatedController& controller = *unit.controller;
  // Version and parameters go only into a flash that did not exist when the line was made; Refresh
  // passes false, so a replug keeps what the flash holds then.
  if (fresh && (!visit.version.empty() || !visit.parameters.empty())) {
    std::array<uint8_t, kFlashSize> flash = controller.flash();
    if (!visit.parameters.empty()) LoadParameters(flash, visit.parameters);
    if (!visit.version.empty()) {
      // The version is written after the parameter file, so it wins over the text there; the 23
      // bytes are zeroed first so a shorter version leaves no old characters, and a longer one
      // keeps its first 23.
      uint8_t* text = flash.data() + kSimParameterArea + kVersionOffset;
      std::fill_n(text, 23, 0);
      std::copy_n(visit.version.begin(), std::min<size_t>(visit.version.size(), 23), text);
    }
    controller.LoadFlash(flash);
  }
  // Faults are reset on each Prepare, so one visit's fault never carries into the next.
  controller.faults = Faults{};
  controller.faults.latency = visit.latency;
  switch (visit.fault) {
    case LineFault::kLeavesMidWrite:
      controller.faults.unplugAtCommand = kWriteData;
      break;
    case LineFault::kBurnFails:
      controller.faults.failCommand = kBurn;
      break;
    case LineFault::kHangs:
      controller.faults.hangAtCommand = kErase;
      break;
    case LineFault::kNone:
      break;
  }
}

void SimulatedLine::Refresh() {
  const std::chrono::milliseconds now = Elapsed();
  for (const auto& made : units_) {
    int current = -1;
    // If visits of one serial overlap, the last matching one in the script wins.
    for (size_t i = 0; i < script_.units.size(); ++i) {
      const LineUnit& visit = script_.units[i];
      // A visit covers arrive up to but not including leave: at elapsed exactly leave the unit is
      // already gone.
      if (visit.serial == made->serial && visit.arrive <= now &&
          (!visit.leave || now < *visit.leave)) {
        current = static_cast<int>(i);
      }
    }
    // A unit that stays in the same visit is left alone; leaving only records -1, and handles from
    // the old visit then fail in Current.
    if (current == made->visit) continue;
    made->visit = current;
    if (current < 0) continue;
    // Plugged in: powered up from its flash, with this visit's faults.
    const std::lock_guard transfers(made->transfers);
    Prepare(*made, script_.units[static_cast<size_t>(current)], false);
    made->controller->Replug();
  }
}

// Only a unit inside a visit is found, by the path its serial gives.
SimulatedLine::Unit* SimulatedLine::Listed(const std::string& path) {
  for (const auto& made : units_) {
    if (made->visit >= 0 && path == PathOf(made->serial)) return made.get();
  }
  return nullptr;
}

std::optional<SimulatedLine::Opened> SimulatedLine::Current(HidHandle handle) {
  const std::lock_guard lock(mutex_);
  Refresh();
  const auto it = handles_.find(handle);
  // A handle from an earlier visit is refused even when the unit is back, since Refresh replugged
  // its controller.
  if (it == handles_.end() || it->second.unit->visit != it->second.visit) return std::nullopt;
  // A copy is returned because the table may change once mutex_ is released; the Unit it points to
  // is never removed from units_.
  return it->second;
}

std::vector<HidInterfaceInfo> SimulatedLine::Enumerate() {
  const std::lock_guard lock(mutex_);
  Refresh();
  std::vector<HidInterfaceInfo> list;
  for (const auto& made : units_) {
    if (made->visit < 0) continue;
    // A unit busy with a transfer is on the bus; one that is not is asked.
    std::unique_lock transfers(made->transfers, std::try_to_lock);
    std::vector<HidInterfaceInfo> infos;
    if (transfers.owns_lock()) {
      infos = made->controller->Enumerate();
    } else {
      infos.push_back(HidInterfaceInfo{.path = {},
                                       .vendorId = DefaultController().vendorId,
                                       .productId = DefaultController().productId,
                                       .serial = made->serial});
    }
    for (HidInterfaceInfo info : infos) {
      // Every interface of a unit is listed under the unit's one path.
      info.path = PathOf(made->serial);
      list.push_back(std::move(info));
    }
  }
  return list;
}

HidHandle SimulatedLine::Open(const std::string& path, OpenError* why) {
  const std::lock_guard lock(mutex_);
  Refresh();
  Unit* unit = Listed(path);
  if (unit == nullptr) {
    if (why != nullptr) *why = OpenError::kNotFound;
    return -1;
  }
  const std::lock_guard transfers(unit->transfers);
  const HidHandle inner = unit->controller->Open("sim:0", why);
  if (inner == -1) return -1;
  const HidHandle handle = nextHandle_++;
  // The handle remembers the visit it was opened in, which Current checks.
  handles_[handle] = Opened{.unit = unit, .inner = inner, .visit = unit->visit};
  return handle;
}

void SimulatedLine::Close(HidHandle handle) {
  // Close skips Refresh and the visit check, so a stale handle is still closed on its controller
  // and dropped from the table.
  const std::lock_guard lock(mutex_);
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return;
  {
    const std::lock_guard transfers(it->second.unit->transfers);
    it->second.unit->controller->Close(it->second.inner);
  }
  handles_.erase(it);
}

bool SimulatedLine::GetAttributes(HidHandle handle, uint16_t* vendorId, uint16_t* productId) {
  const auto opened = Current(handle);
  if (!opened) return false;
  // mutex_ is no longer held, so transfers on different units run side by side; only calls to the
  // same unit wait for each other.
  const std::lock_guard transfers(opened->unit->transfers);
  return opened->unit->controller->GetAttributes(opened->inner, vendorId, productId);
}

ReportLengths SimulatedLine::GetReportLengths(HidHandle handle) {
  const auto opened = Current(handle);
  if (!opened) return {};
  const std::lock_guard transfers(opened->unit->transfers);
  return opened->unit->controller->GetReportLengths(opened->inner);
}

uint16_t SimulatedLine::GetInputBufferCount(HidHandle handle) {
  const auto opened = Current(handle);
  if (!opened) return 0;
  const std::lock_guard transfers(opened->unit->transfers);
  return opened->unit->controller->GetInputBufferCount(opened->inner);
}

bool SimulatedLine::SetOutputReport(HidHandle handle, const uint8_t* data, size_t length) {
  const auto opened = Current(handle);
  if (!opened) return false;
  const std::lock_guard transfers(opened->unit->transfers);
  return opened->unit->controller->SetOutputReport(opened->inner, data, length);
}

int SimulatedLine::GetInputReport(HidHandle handle, uint8_t* data, size_t length) {
  const auto opened = Current(handle);
  if (!opened) return -1;
  const std::lock_guard transfers(opened->unit->transfers);
  return opened->unit->controller->GetInputReport(opened->inner, data, length);
}

HoldResult SimulatedLine::TryHold(HidHandle handle) {
  const auto opened = Current(handle);
  if (!opened) return HoldResult::kFailed;
  const std::lock_guard transfers(opened->unit->transfers);
  return opened->unit->controller->TryHold(opened->inner);
}

// Describe answers for any known serial, present or not, and runs no Refresh: a unit's port and
// report descriptor stay the same.
DeviceDescription SimulatedLine::Describe(const std::string& path) {
  const std::lock_guard lock(mutex_);
  for (const auto& made : units_) {
    if (path != PathOf(made->serial)) continue;
    return DeviceDescription{.usbPort = made->port,
                             .descriptor = SimulatedController::ReportDescriptor()};
  }
  return {};
}

}  // namespace touch::sim
