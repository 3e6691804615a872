// The seam between CHIDDevice and whatever moves HID reports: hidapi on a real
// machine, the simulated controller in tests, benchmarks and --sim.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/output_path.h"

namespace touch {

// One HID interface as the platform lists it. Enumeration order is the order
// CHIDDevice walks when it picks "the n-th match".
struct HidInterfaceInfo {
  std::string path;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string serial{};  // the USB serial number string; empty when the bridge has none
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

// The hold a job keeps on the controller it talks to, so that two programs (the window and a
// script, two terminals) never interleave their reports: kHeld when the handle now holds the
// controller (until it is closed), kBusy while another open handle holds it, in this process
// or another; kFailed when the hold cannot be taken at all.
enum class HoldResult { kHeld, kBusy, kFailed };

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

  // Tries to take the controller behind an open handle for this handle alone, without
  // waiting. Where nothing else can reach the device the handle holds it already.
  [[nodiscard]] virtual HoldResult TryHold(HidHandle handle) {
    (void)handle;
    return HoldResult::kHeld;
  }

  // The way the kernel sends the interface's output reports; nullopt where no kernel is
  // involved (the simulator) or it cannot be told.
  [[nodiscard]] virtual std::optional<OutputPath> OutputPathOf(const HidInterfaceInfo& info) {
    (void)info;
    return std::nullopt;
  }

  // The port and report descriptor of a listed path, as far as the platform tells them.
  [[nodiscard]] virtual DeviceDescription Describe(const std::string& /*path*/) { return {}; }
};

}  // namespace touch
