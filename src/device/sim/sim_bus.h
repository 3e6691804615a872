// Several simulated controllers side by side, each a device of its own: its own flash file,
// USB port and (optionally) serial number. What --sim DIR presents, so that choosing one of
// several panels can be tried and tested; the single SimulatedController with one flash for
// all its devices stays what --sim FILE presents.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/hid_transport.h"
#include "device/sim/simulated_controller.h"

namespace touch::sim {

// Whether --sim names a folder of flash files rather than one flash file: a path that ends in
// '/', or a folder that exists when the devices are listed (--sim-devices).
[[nodiscard]] bool IsSimFolder(const std::string& path, bool devicesListed);

class SimulatedBus final : public HidTransport {
 public:
  // One controller per device. folder empty: flashes in memory; else each unit keeps its flash
  // in folder/<port>.flash, made with a factory image when missing (the folder too). A flash
  // file that cannot be used is refused with std::runtime_error, as SimulatedController does.
  SimulatedBus(const std::vector<SimDevice>& devices, const std::string& folder);

  // The port a unit sits on ("sim-1" for the first): stable, as a USB port path is.
  static std::string PortOf(size_t unit);
  // The path a unit is listed under ("sim:0" for the first, as the single simulator names it).
  static std::string PathOf(size_t unit);
  std::string FlashPathOf(size_t unit) const;

  size_t size() const { return units_.size(); }
  SimulatedController& unit(size_t index) { return *units_.at(index); }
  // The unit listed under path or sitting at port; -1 for none.
  int UnitOf(const std::string& pathOrPort) const;

  // HidTransport: each unit's reports go to that unit alone.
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
  // The unit and its own handle behind one of ours; nullptr for an unknown handle.
  std::pair<SimulatedController*, HidHandle> Inner(HidHandle handle) const;

  std::string folder_;
  std::vector<std::unique_ptr<SimulatedController>> units_;
  std::map<HidHandle, std::pair<size_t, HidHandle>> handles_;
  HidHandle nextHandle_ = 0x100;
};

}  // namespace touch::sim
