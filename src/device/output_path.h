// Which way the kernel sends a hidraw node's output reports to its device. Programs cannot
// choose it: write() and HIDIOCSOUTPUT both end in the same kernel call, which uses the
// device's interrupt OUT endpoint when the interface has one and usbhid's quirk
// HID_QUIRK_NO_OUTPUT_REPORTS_ON_INTR_EP is not set for it, else a SET_REPORT control transfer.
// Read from sysfs (the USB interface's endpoints) and usbhid's quirks parameter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace touch {

enum class OutputPath {
  kInterruptOut,  // on the interrupt OUT endpoint (uhid: its output event, the same call)
  kSetReport,     // as a SET_REPORT request of type Output on the control endpoint
};

// "interrupt OUT" or "SET_REPORT", as list and the status line show them.
[[nodiscard]] const char* OutputPathName(OutputPath path);

inline constexpr uint32_t kQuirkNoOutputReportsOnInterruptEndpoint = 0x40000;
inline const std::filesystem::path kUsbhidQuirksFile = "/sys/module/usbhid/parameters/quirks";

struct UsbhidQuirk {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint32_t quirks = 0;
};
// usbhid's quirks parameter as sysfs shows it: "0x1fc9:0x0003:0x40000,(null),..."; entries
// that are not vendor:product:quirks are left out.
[[nodiscard]] std::vector<UsbhidQuirk> ParseUsbhidQuirks(std::string_view text);

// The quirks usbhid was given for these ids (0 when none or usbhid is not loaded).
[[nodiscard]] uint32_t UsbhidQuirksFor(uint16_t vendorId, uint16_t productId,
                                       const std::filesystem::path& quirksFile = kUsbhidQuirksFile);

// The path of a hidraw node's output reports (node as HidrawNodeName gives it: "hidraw3"), or
// nullopt when its device is neither a USB interface nor a uhid device (another bus's driver
// decides in its own way).
[[nodiscard]] std::optional<OutputPath> FindOutputPath(
    const std::filesystem::path& sysfsRoot, const std::string& node, uint16_t vendorId,
    uint16_t productId, const std::filesystem::path& quirksFile = kUsbhidQuirksFile);

}  // namespace touch
