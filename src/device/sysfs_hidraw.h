// What the kernel tells about a hidraw node without opening it: the report descriptor and
// the bus ids, read from sysfs. The sysfs root is a parameter so tests can point it at a
// fake tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "device/hid_transport.h"

namespace touch {

inline const std::filesystem::path kSysfsRoot = "/sys";

// "/dev/hidraw3" -> "hidraw3" (a udev alias is followed to its node); empty when the path
// names no hidraw node.
[[nodiscard]] std::string HidrawNodeName(const std::string& devicePath);

// The raw bytes of a descriptor file (at most 64 KiB are read); nullopt when it cannot be
// read. Shared with `touchctl descriptor FILE`.
[[nodiscard]] std::optional<std::vector<uint8_t>> ReadDescriptorFile(
    const std::filesystem::path& file);

// <root>/class/hidraw/<node>/device/report_descriptor; nullopt when it cannot be read.
[[nodiscard]] std::optional<std::vector<uint8_t>> ReadSysfsReportDescriptor(
    const std::filesystem::path& root, const std::string& node);

// The USB port the node's device hangs off, as sysfs names it ("1-2.3"): the first folder
// above <root>/class/hidraw/<node>/device that holds an idVendor file. Empty when the device
// is not on USB (uhid, Bluetooth, I2C) or sysfs does not tell.
[[nodiscard]] std::string ReadSysfsUsbPort(const std::filesystem::path& root,
                                           const std::string& node);

// Vendor and product id from the HID_ID line of <root>/class/hidraw/<node>/device/uevent.
[[nodiscard]] bool ReadSysfsHidIds(const std::filesystem::path& root, const std::string& node,
                                   uint16_t* vendorId, uint16_t* productId);

// The report lengths of one top-level collection (0-based, descriptor order) of the node;
// all 0 when the descriptor is missing or malformed, or has no such collection.
[[nodiscard]] ReportLengths ReadSysfsReportLengths(const std::filesystem::path& root,
                                                   const std::string& node, size_t collection);

}  // namespace touch
