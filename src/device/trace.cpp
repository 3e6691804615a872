/*
 * Formats a report as OUT or IN, then each byte as a space and two lower-case hex digits, high
 * nibble first.
 */
#include "device/trace.h"

namespace touch {

std::string FormatTraceLine(ReportDirection direction, const uint8_t* data, size_t length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line = direction == ReportDirection::kOut ? "OUT" : "IN";
  line.reserve(line.size() + 3 * length);
  for (size_t i = 0; i < length; ++i) {
    line += ' ';
    line += kHex[data[i] >> 4];
    line += kHex[data[i] & 0x0F];
  }
  return line;
}

}  // namespace touch
