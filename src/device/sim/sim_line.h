// A production line in the simulator: units that arrive and leave at given moments, several
// at once, each with its own serial number, flash file and fault, announced as plug events the
// way udev announces a real controller's hidraw nodes. What --sim DIR --sim-line SCRIPT
// presents, so that a station can be run and tested over units that come and go.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/hid_transport.h"
#include "device/plug_events.h"
#include "device/sim/simulated_controller.h"

namespace touch::sim {

// What goes wrong with a unit while it is on the line.
enum class LineFault {
  kNone,
  kLeavesMidWrite,  // unplugged at its first Write Data
  kBurnFails,       // the report that carries Burn fails
  kHangs,           // stops answering at Erase and never comes back (a station killed mid-unit)
};

// One visit of a unit: a serial number seen again is the same unit plugged in again.
struct LineUnit {
  std::string serial;                                // letters, digits, '-' and '_'
  std::chrono::milliseconds arrive{0};               // from the start of the line
  std::optional<std::chrono::milliseconds> leave{};  // none: it stays
  LineFault fault = LineFault::kNone;
  // Only for a unit that is new (no flash file yet): the firmware version text its flash
  // holds (old firmware), and the parameter file whose area it holds (already golden).
  std::string version{};
  std::string parameters{};
  std::chrono::microseconds latency{0};  // per transfer
};
struct LineScript {
  std::vector<LineUnit> units;
};

// The script as JSON: {"units": [{"serial": "A1", "arrive_ms": 0, "leave_ms": 900, "fault":
// "burn-fails", "version": "V0.9", "parameters": "golden.par", "latency_us": 0}]} (all but
// serial optional; faults "leaves-mid-write", "burn-fails", "hangs"). A relative parameters
// path is taken from folder. nullopt with the reason in *why for a malformed script.
[[nodiscard]] std::optional<LineScript> ParseLineScript(std::string_view json,
                                                        const std::string& folder,
                                                        std::string* why);
// The same from a file.
[[nodiscard]] std::optional<LineScript> LoadLineScript(const std::string& path, std::string* why);

class SimulatedLine final : public HidTransport {
 public:
  using TimeSource = std::function<std::chrono::steady_clock::time_point()>;
  // Each distinct serial number is a unit with its flash in folder/<serial>.flash (in memory
  // when folder is empty); a unit that takes a firmware image is back on the bus at once. The
  // line's time starts now by clock; tests hand in one they move, and call Moved() after moving it.
  // Throws std::runtime_error as SimulatedController does, and std::system_error when the kernel
  // gives no descriptors.
  explicit SimulatedLine(LineScript script, std::string folder = {}, TimeSource clock = {});
  ~SimulatedLine() override;
  SimulatedLine(const SimulatedLine&) = delete;
  SimulatedLine& operator=(const SimulatedLine&) = delete;

  // Readable when a unit arrived or left (the script's moments, a unit leaving mid-write).
  PlugEvents& events();
  // The clock was moved: what is due now is announced.
  void Moved();

  static std::string PathOf(const std::string& serial) { return "sim:" + serial; }
  size_t size() const { return units_.size(); }
  // By serial number; nullptr for none.
  SimulatedController* unit(const std::string& serial);
  std::string FlashPathOf(const std::string& serial) const;
  // Whether a unit is on the line now.
  bool Present(const std::string& serial);
  // The first moment after now at which a unit arrives or leaves; nullopt when none is left.
  std::optional<std::chrono::milliseconds> NextMoment();

  // HidTransport: each unit's reports go to that unit alone, and units are served at once.
  std::vector<HidInterfaceInfo> Enumerate() override;
  HidHandle Open(const std::string& path, OpenError* why) override;
  void Close(HidHandle handle) override;
  bool GetAttributes(HidHandle handle, uint16_t* vendorId, uint16_t* productId) override;
  ReportLengths GetReportLengths(HidHandle handle) override;
  uint16_t GetInputBufferCount(HidHandle handle) override;
  [[nodiscard]] bool SetOutputReport(HidHandle handle, const uint8_t* data, size_t length) override;
  [[nodiscard]] int GetInputReport(HidHandle handle, uint8_t* data, size_t length) override;
  [[nodiscard]] HoldResult TryHold(HidHandle handle) override;
  [[nodiscard]] DeviceDescription Describe(const std::string& path) override;

 private:
  struct Unit {
    std::string serial;
    std::string port;
    std::unique_ptr<SimulatedController> controller;
    std::mutex transfers;  // one report at a time per unit; other units go on
    int visit = -1;        // the script entry it is on the line by, -1 for none
  };
  struct Opened {
    Unit* unit;
    HidHandle inner;
    int visit;
  };
  class Events;

  std::chrono::milliseconds Elapsed() const;
  // Brings every unit's presence up to the time now (a unit that arrives is plugged in).
  void Refresh();
  Unit* Listed(const std::string& path);
  // The unit and its handle while the visit it was opened in lasts.
  std::optional<Opened> Current(HidHandle handle);
  void Prepare(Unit& unit, const LineUnit& visit, bool fresh);

  LineScript script_;
  std::string folder_;
  TimeSource clock_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;  // the units' presence and the handles
  std::vector<std::unique_ptr<Unit>> units_;
  std::map<HidHandle, Opened> handles_;
  HidHandle nextHandle_ = 0x100;
  std::unique_ptr<Events> events_;
};

}  // namespace touch::sim
