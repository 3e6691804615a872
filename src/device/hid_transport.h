// The seam between CHIDDevice and whatever moves HID reports: hidapi on a real
// machine, the simulated controller in tests, benchmarks and --sim.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace touch {

// One HID interface as the platform lists it. Enumeration order is the order
// CHIDDevice walks when it picks "the n-th match".
struct HidInterfaceInfo {
  std::string path;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
};

// Report byte lengths, each including the leading report-id byte, computed the
// way the Windows HID capabilities compute them (0 = no report of that kind).
struct ReportLengths {
  uint16_t input = 0;
  uint16_t output = 0;
  uint16_t feature = 0;
};

// What a recording keeps of a device beyond its ids: where it sits on the USB bus ("1-2.3", the
// name of its port in sysfs; empty when it is not a USB device) and its report descriptor.
struct DeviceDescription {
  std::string usbPort;
  std::vector<uint8_t> descriptor;
};

enum class OpenError {
  kNone,
  kNotFound,          // the path no longer exists
  kPermissionDenied,  // the node exists but we may not open it (udev rule missing)
  kOther,
};

using HidHandle = intptr_t;  // -1 and 0 are never valid handles

// How output reports travel to a real device: as SET_REPORT requests on the control endpoint
// (what the bridge's firmware was built and tested against), or on its interrupt OUT endpoint.
enum class OutputTransfer { kControl, kInterrupt };

// "control" or "interrupt", as --transfer takes them.
[[nodiscard]] inline const char* TransferName(OutputTransfer transfer) {
  return transfer == OutputTransfer::kControl ? "control" : "interrupt";
}
[[nodiscard]] inline std::optional<OutputTransfer> ParseTransfer(std::string_view text) {
  if (text == "control") return OutputTransfer::kControl;
  if (text == "interrupt") return OutputTransfer::kInterrupt;
  return std::nullopt;
}

class HidTransport {
 public:
  virtual ~HidTransport() = default;

  // A fresh scan of the HID interfaces present now, in enumeration order.
  virtual std::vector<HidInterfaceInfo> Enumerate() = 0;

  // Opens a path for report transfers; -1 on failure with the reason in *why.
  virtual HidHandle Open(const std::string& path, OpenError* why) = 0;
  virtual void Close(HidHandle handle) = 0;

  // Vendor and product identifiers of an open device; false when unknown.
  virtual bool GetAttributes(HidHandle handle, uint16_t* vendorId, uint16_t* productId) = 0;
  virtual ReportLengths GetReportLengths(HidHandle handle) = 0;

  // Size of the driver's input-report ring; 0 where the platform has none.
  virtual uint16_t GetInputBufferCount(HidHandle handle) = 0;

  // Sends one output report synchronously; data[0] is the report id.
  [[nodiscard]] virtual bool SetOutputReport(HidHandle handle, const uint8_t* data,
                                             size_t length) = 0;

  // Fetches one input report of the id in data[0] into data[0..length).
  // Returns the number of bytes received (the report id included), or -1.
  [[nodiscard]] virtual int GetInputReport(HidHandle handle, uint8_t* data, size_t length) = 0;

  // The way output reports leave; nullopt for a transport that has only one (the simulator).
  [[nodiscard]] virtual std::optional<OutputTransfer> Transfer() const { return std::nullopt; }

  // The port and report descriptor of a listed path, as far as the platform tells them.
  [[nodiscard]] virtual DeviceDescription Describe(const std::string& /*path*/) { return {}; }
};

}  // namespace touch
