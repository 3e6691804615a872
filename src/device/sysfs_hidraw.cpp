/*
 * Reads what sysfs exposes about a hidraw node under a given root, without opening the device: its
 * report descriptor, its HID_ID vendor and product, the USB port folder above it, and the report
 * lengths of one top-level collection parsed from that descriptor. Each reader takes a node name
 * as HidrawNodeName gives it. It answers empty, nullopt, false or zero lengths when the name is
 * empty or a file is missing.
 */
#include "device/sysfs_hidraw.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "device/hid_descriptor.h"

namespace touch {
namespace {

// The kernel caps descriptors at 4096 bytes; anything much larger is not a descriptor.
constexpr std::streamsize kMaxDescriptorBytes = 65536;

std::filesystem::path DeviceDir(const std::filesystem::path& root, const std::string& node) {
  return root / "class" / "hidraw" / node / "device";
}

}  // namespace

std::string HidrawNodeName(const std::string& devicePath) {
  std::error_code ec;
  std::filesystem::path p(devicePath);
  if (std::filesystem::is_symlink(p, ec)) {
    const std::filesystem::path target = std::filesystem::canonical(p, ec);
    if (!ec) p = target;
  }
  std::string name = p.filename().string();
  // A udev symlink is first resolved to its target, so /dev/hidraw3 or an alias of it gives
  // hidraw3. Names that do not start with hidraw, and the bare name hidraw, give an empty string.
  if (name.rfind("hidraw", 0) != 0 || name.size() == 6) return {};
  return name;
}

std::optional<std::vector<uint8_t>> ReadDescriptorFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // Reads at most kMaxDescriptorBytes in one call and trims the buffer to what was read. A short
  // file sets eof and fail but not bad, so its bytes are still returned.
  std::vector<uint8_t> bytes(static_cast<size_t>(kMaxDescriptorBytes));
  in.read(reinterpret_cast<char*>(bytes.data()), kMaxDescriptorBytes);
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

std::optional<std::vector<uint8_t>> ReadSysfsReportDescriptor(const std::filesystem::path& root,
                                                              const std::string& node) {
  if (node.empty()) return std::nullopt;
  return ReadDescriptorFile(DeviceDir(root, node) / "report_descriptor");
}

std::string ReadSysfsUsbPort(const std::filesystem::path& root, const std::string& node) {
  if (node.empty()) return {};
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::canonical(DeviceDir(root, node), ec);
  if (ec) return {};
  const std::filesystem::path top = std::filesystem::canonical(root, ec);
  if (ec) return {};
  // Walks up from the canonical device folder, stopping at the canonical root or the filesystem
  // root. The first folder holding idVendor is the USB device, and its folder name is the port.
  for (; dir.has_relative_path() && dir != top && dir != dir.parent_path();
       dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / "idVendor", ec)) return dir.filename().string();
  }
  return {};
}

bool ReadSysfsHidIds(const std::filesystem::path& root, const std::string& node, uint16_t* vendorId,
                     uint16_t* productId) {
  if (node.empty()) return false;
  std::ifstream in(DeviceDir(root, node) / "uevent");
  std::string line;
  while (std::getline(in, line)) {
    // HID_ID=<bus>:<vendor>:<product>, each in hex, e.g. HID_ID=0003:00001FC9:00000003
    unsigned bus = 0, vid = 0, pid = 0;
    if (std::sscanf(line.c_str(), "HID_ID=%x:%x:%x", &bus, &vid, &pid) == 3) {
      // The first HID_ID line decides. Ids wider than 16 bits fail the lookup instead of being
      // truncated.
      if (vid > 0xFFFF || pid > 0xFFFF) return false;
      *vendorId = static_cast<uint16_t>(vid);
      *productId = static_cast<uint16_t>(pid);
      return true;
    }
  }
  return false;
}

ReportLengths ReadSysfsReportLengths(const std::filesystem::path& root, const std::string& node,
                                     size_t collection) {
  const std::optional<std::vector<uint8_t>> descriptor = ReadSysfsReportDescriptor(root, node);
  if (!descriptor) return {};
  const std::vector<TopLevelCollection> tlcs = ParseReportDescriptor(*descriptor);
  if (collection >= tlcs.size()) return {};
  return tlcs[collection].lengths;
}

}  // namespace touch
