/*
 * Puts several SimulatedController units behind one HidTransport, each made with a single device
 * and, when a folder is given, a flash file named after its port. The bus lists each unit's
 * interfaces under its own path "sim:N" and hands out handles of its own, counted from 0x100,
 * mapping each to the unit's index and the handle that unit returned. Every per-handle call looks
 * that pair up through Inner and forwards it, answering with a failure value (false, -1, 0, empty
 * lengths or kFailed) for an unknown handle.
 */
#include "device/sim/sim_bus.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace touch::sim {

bool IsSimFolder(const std::string& path, bool devicesListed) {
  if (path.empty()) return false;
  // A trailing slash marks a folder even before it exists; without one, an existing folder counts
  // only when devices are listed.
  if (path.back() == '/') return true;
  std::error_code error;
  // The error_code overload returns false instead of throwing when the path cannot be examined.
  return devicesListed && std::filesystem::is_directory(path, error);
}

SimulatedBus::SimulatedBus(const std::vector<SimDevice>& devices, const std::string& folder)
    : folder_(folder) {
  if (!folder_.empty()) {
    std::error_code error;
    // Its error is not checked: the is_directory test below decides whether the folder is usable.
    std::filesystem::create_directories(folder_, error);
    if (!std::filesystem::is_directory(folder_)) {
      throw std::runtime_error("The simulator's folder " + folder_ +
                               " could not be made: name a writable folder.");
    }
  }
  for (size_t i = 0; i < devices.size(); ++i) {
    // Each unit gets its device alone; the first device's flash is folder/sim-1.flash, the
    // second's folder/sim-2.flash.
    units_.push_back(
        std::make_unique<SimulatedController>(std::vector<SimDevice>{devices[i]}, FlashPathOf(i)));
  }
}

// Ports count from 1 and paths from 0: unit 0 is port "sim-1" and path "sim:0".
std::string SimulatedBus::PortOf(size_t unit) { return "sim-" + std::to_string(unit + 1); }
std::string SimulatedBus::PathOf(size_t unit) { return "sim:" + std::to_string(unit); }

std::string SimulatedBus::FlashPathOf(size_t unit) const {
  if (folder_.empty()) return {};
  return (std::filesystem::path(folder_) / (PortOf(unit) + ".flash")).string();
}

int SimulatedBus::UnitOf(const std::string& pathOrPort) const {
  for (size_t i = 0; i < units_.size(); ++i) {
    // Either name matches, so UnitOf("sim-2") and UnitOf("sim:1") both give 1.
    if (pathOrPort == PathOf(i) || pathOrPort == PortOf(i)) return static_cast<int>(i);
  }
  return -1;
}

std::vector<HidInterfaceInfo> SimulatedBus::Enumerate() {
  std::vector<HidInterfaceInfo> list;
  for (size_t i = 0; i < units_.size(); ++i) {
    for (HidInterfaceInfo info : units_[i]->Enumerate()) {
      info.path = PathOf(i);
      list.push_back(std::move(info));
    }
  }
  return list;
}

HidHandle SimulatedBus::Open(const std::string& path, OpenError* why) {
  const int unit = UnitOf(path);
  // UnitOf also accepts a port, so this second test refuses "sim-1": only the listed path opens a
  // unit.
  if (unit < 0 || path != PathOf(static_cast<size_t>(unit))) {
    if (why != nullptr) *why = OpenError::kNotFound;
    return -1;
  }
  // Every unit is opened as "sim:0", the path its lone device has when PathOf numbers from 0.
  const HidHandle inner = units_[static_cast<size_t>(unit)]->Open("sim:0", why);
  if (inner == -1) return -1;
  // One counter serves all units, so equal inner handles of two units still get different bus
  // handles.
  const HidHandle handle = nextHandle_++;
  handles_[handle] = {static_cast<size_t>(unit), inner};
  return handle;
}

std::pair<SimulatedController*, HidHandle> SimulatedBus::Inner(HidHandle handle) const {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return {nullptr, -1};
  return {units_[it->second.first].get(), it->second.second};
}

void SimulatedBus::Close(HidHandle handle) {
  const auto [unit, inner] = Inner(handle);
  if (unit != nullptr) unit->Close(inner);
  // Erasing an unknown handle does nothing.
  handles_.erase(handle);
}

bool SimulatedBus::GetAttributes(HidHandle handle, uint16_t* vendorId, uint16_t* productId) {
  const auto [unit, inner] = Inner(handle);
  return unit != nullptr && unit->GetAttributes(inner, vendorId, productId);
}

ReportLengths SimulatedBus::GetReportLengths(HidHandle handle) {
  const auto [unit, inner] = Inner(handle);
  return unit != nullptr ? unit->GetReportLengths(inner) : ReportLengths{};
}

uint16_t SimulatedBus::GetInputBufferCount(HidHandle handle) {
  const auto [unit, inner] = Inner(handle);
  return unit != nullptr ? unit->GetInputBufferCount(inner) : 0;
}

bool SimulatedBus::SetOutputReport(HidHandle handle, const uint8_t* data, size_t length) {
  const auto [unit, inner] = Inner(handle);
  return unit != nullptr && unit->SetOutputReport(inner, data, length);
}

int SimulatedBus::GetInputReport(HidHandle handle, uint8_t* data, size_t length) {
  const auto [unit, inner] = Inner(handle);
  return unit != nullptr ? unit->GetInputReport(inner, data, length) : -1;
}

HoldResult SimulatedBus::TryHold(HidHandle handle) {
  const auto [unit, inner] = Inner(handle);
  return unit != nullptr ? unit->TryHold(inner) : HoldResult::kFailed;
}

DeviceDescription SimulatedBus::Describe(const std::string& path) {
  const int unit = UnitOf(path);
  // Unlike Open, Describe accepts a port as well as a path.
  if (unit < 0) return {};
  DeviceDescription description = units_[static_cast<size_t>(unit)]->Describe("sim:0");
  // The unit's own description is kept except for the port, which becomes this bus's "sim-N".
  description.usbPort = PortOf(static_cast<size_t>(unit));
  return description;
}

}  // namespace touch::sim
