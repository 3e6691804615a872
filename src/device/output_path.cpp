/*
 * Decides which way the kernel sends a hidraw node's output reports. FindOutputPath resolves the
 * node's device in sysfs and sorts its parent into a USB interface or uhid; any other bus gives
 * nullopt. It then reads usbhid's quirks parameter through UsbhidQuirksFor and ParseUsbhidQuirks.
 * A set no-interrupt-OUT quirk forces SET_REPORT, uhid otherwise gets interrupt OUT, and a USB
 * interface gets interrupt OUT only when one of its ep_ entries reads "Interrupt" and "out".
 * ParseUsbhidQuirks skips malformed entries rather than failing, so a garbled parameter only loses
 * the entries it garbles.
 */
#include "device/output_path.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace touch {
namespace {

// An unreadable or missing file yields an empty word, which matches neither "Interrupt" nor "out",
// so that endpoint is passed over.
std::string ReadWord(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string word;
  in >> word;
  return word;
}

// A number as the kernel's kstrtouint with base 0 reads it: 0x hex, leading 0 octal, else
// decimal; the whole text must be the number.
std::optional<unsigned long> Number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  const unsigned long value = std::strtoul(copy.c_str(), &end, 0);
  // Both nothing read and trailing text are refused. "0x10" gives 16 and "010" gives 8, while
  // "12ab" stops at 'a' and is rejected.
  if (end == copy.c_str() || *end != '\0') return std::nullopt;
  return value;
}

}  // namespace

const char* OutputPathName(OutputPath path) {
  return path == OutputPath::kInterruptOut ? "interrupt OUT" : "SET_REPORT";
}

std::vector<UsbhidQuirk> ParseUsbhidQuirks(std::string_view text) {
  std::vector<UsbhidQuirk> out;
  // Each pass cuts one comma-separated entry off the front. The last entry has no comma, and text
  // then becomes empty to end the loop.
  while (!text.empty()) {
    const size_t comma = text.find(',');
    std::string_view entry = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    while (!entry.empty() && (entry.back() == '\n' || entry.back() == ' ')) entry.remove_suffix(1);
    const size_t first = entry.find(':');
    const size_t second = first == std::string_view::npos ? first : entry.find(':', first + 1);
    // Entries with fewer than two colons, such as "(null)", are skipped. A third colon stays in
    // the quirks text, where Number rejects it.
    if (second == std::string_view::npos) continue;
    const auto vendor = Number(entry.substr(0, first));
    const auto product = Number(entry.substr(first + 1, second - first - 1));
    const auto quirks = Number(entry.substr(second + 1));
    // Ids above 16 bits cannot match a device, so such entries are dropped instead of being
    // truncated into a wrong match.
    if (!vendor || !product || !quirks || *vendor > 0xFFFF || *product > 0xFFFF) continue;
    out.push_back(UsbhidQuirk{.vendorId = static_cast<uint16_t>(*vendor),
                              .productId = static_cast<uint16_t>(*product),
                              .quirks = static_cast<uint32_t>(*quirks)});
  }
  return out;
}

uint32_t UsbhidQuirksFor(uint16_t vendorId, uint16_t productId,
                         const std::filesystem::path& quirksFile) {
  // A missing file, for example when usbhid is not loaded, reads as empty text, which parses to no
  // entries and gives 0.
  std::ifstream in(quirksFile);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // usbhid keeps the first entry for a pair of ids.
  for (const UsbhidQuirk& quirk : ParseUsbhidQuirks(text)) {
    if (quirk.vendorId == vendorId && quirk.productId == productId) return quirk.quirks;
  }
  return 0;
}

std::optional<OutputPath> FindOutputPath(const std::filesystem::path& sysfsRoot,
                                         const std::string& node, uint16_t vendorId,
                                         uint16_t productId,
                                         const std::filesystem::path& quirksFile) {
  namespace fs = std::filesystem;
  if (node.empty()) return std::nullopt;
  std::error_code ec;
  // canonical follows the class symlink to the real device directory, whose parent is the
  // interface or the uhid node. Any error means no answer.
  const fs::path hid = fs::canonical(sysfsRoot / "class" / "hidraw" / node / "device", ec);
  if (ec) return std::nullopt;
  const fs::path parent = hid.parent_path();
  // A USB interface has bInterfaceClass; uhid devices sit under the uhid misc device.
  const bool usb = fs::exists(parent / "bInterfaceClass", ec);
  const bool uhid = !usb && parent.filename() == "uhid";
  if (!usb && !uhid) return std::nullopt;
  // The quirk is checked before the uhid case, so a uhid device with the quirk set is also
  // answered SET_REPORT.
  if ((UsbhidQuirksFor(vendorId, productId, quirksFile) &
       kQuirkNoOutputReportsOnInterruptEndpoint) != 0) {
    return OutputPath::kSetReport;
  }
  if (uhid) return OutputPath::kInterruptOut;
  // If the directory cannot be listed, ec ends the loop at once and the answer falls through to
  // SET_REPORT.
  for (const fs::directory_entry& entry : fs::directory_iterator(parent, ec)) {
    if (!entry.path().filename().string().starts_with("ep_")) continue;
    if (ReadWord(entry.path() / "type") == "Interrupt" &&
        ReadWord(entry.path() / "direction") == "out") {
      return OutputPath::kInterruptOut;
    }
  }
  return OutputPath::kSetReport;
}

}  // namespace touch
