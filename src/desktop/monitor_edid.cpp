/*
 * Turns a raw EDID block into vendor, product and serial strings, and finds that block in sysfs
 * for an output name. MonitorOnOutput picks the connector folder whose name matches the output,
 * with or without its sub-type, reads its edid file and hands it to ParseEdid; names the
 * descriptors lack fall back to numeric codes.
 */
#include "desktop/monitor_edid.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

namespace touch {
namespace {

constexpr std::array<uint8_t, 8> kHeader = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
constexpr size_t kBaseBlock = 128;
constexpr size_t kLargestEdid = 256 * kBaseBlock;

// A display descriptor's text: up to 13 bytes, ended by a line feed, padded with blanks.
std::string DescriptorText(std::span<const uint8_t> text) {
  std::string out;
  for (const uint8_t c : text) {
    // Text stops at a line feed or zero byte; trailing blanks are trimmed afterwards.
    if (c == 0x0a || c == 0) break;
    out += static_cast<char>(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The connector's name without its sub-type: "HDMI-A-1" -> "HDMI-1", "DVI-D-2" -> "DVI-2".
std::string WithoutSubtype(std::string name) {
  for (const char* subtyped : {"HDMI-A-", "HDMI-B-", "DVI-I-", "DVI-D-", "DVI-A-"}) {
    const std::string prefix(subtyped);
    if (name.rfind(prefix, 0) == 0)
      return prefix.substr(0, prefix.size() - 2) + name.substr(prefix.size());
  }
  return name;
}

}  // namespace

std::optional<MonitorNames> ParseEdid(std::span<const uint8_t> edid) {
  if (edid.size() < kBaseBlock || !std::equal(kHeader.begin(), kHeader.end(), edid.begin())) {
    return std::nullopt;
  }
  MonitorNames names;
  const unsigned packed = (unsigned{edid[8]} << 8) | edid[9];
  for (const int shift : {10, 5, 0}) {
    // Three 5-bit fields, highest first, where 1 maps to 'A': a field holding 4 gives 'D'.
    names.vendor += static_cast<char>('A' - 1 + ((packed >> shift) & 0x1f));
  }
  const unsigned productCode = edid[10] | (unsigned{edid[11]} << 8);
  const uint32_t serialNumber = edid[12] | (uint32_t{edid[13]} << 8) | (uint32_t{edid[14]} << 16) |
                                (uint32_t{edid[15]} << 24);
  // Visits the four 18-byte slots at 54, 72, 90 and 108; a later slot with the same tag overwrites
  // an earlier one.
  for (size_t at = 54; at + 18 <= 126; at += 18) {
    const std::span<const uint8_t> d = edid.subspan(at, 18);
    if (d[0] != 0 || d[1] != 0) continue;  // a detailed timing, not a descriptor
    if (d[3] == 0xfc) names.product = DescriptorText(d.subspan(5));
    if (d[3] == 0xff) names.serial = DescriptorText(d.subspan(5));
  }
  char number[16];
  if (names.product.empty()) {
    // Example: product code 0x1234 with no name descriptor gives "0x1234"; the buffer fits the
    // longest form, "0x" plus eight digits.
    std::snprintf(number, sizeof number, "0x%04x", productCode);
    names.product = number;
  }
  if (names.serial.empty()) {
    std::snprintf(number, sizeof number, "0x%08x", static_cast<unsigned>(serialNumber));
    names.serial = number;
  }
  return names;
}

std::optional<MonitorNames> MonitorOnOutput(const std::filesystem::path& drmRoot,
                                            const std::string& output) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(drmRoot, ec)) {
    const std::string folder = entry.path().filename().string();
    const size_t dash = folder.find('-');
    if (folder.rfind("card", 0) != 0 || dash == std::string::npos) continue;
    const std::string connector = folder.substr(dash + 1);
    if (connector != output && WithoutSubtype(connector) != output) continue;
    // An EDID is a few blocks of 128 bytes; read no more than its largest.
    std::ifstream in(entry.path() / "edid", std::ios::binary);
    std::vector<uint8_t> edid(kLargestEdid);
    in.read(reinterpret_cast<char*>(edid.data()), static_cast<std::streamsize>(edid.size()));
    // Trimming to gcount means a connector with no monitor gives an empty block that ParseEdid
    // rejects, and the search goes on to later folders.
    edid.resize(static_cast<size_t>(in.gcount()));
    if (std::optional<MonitorNames> names = ParseEdid(edid)) return names;
  }
  return std::nullopt;
}

}  // namespace touch
