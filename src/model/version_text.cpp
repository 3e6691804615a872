/*
 * Caps the field at maxLength and stops at its first zero byte. Printable bytes are copied as they
 * are and all others are written as \xNN, so the bytes 'V', '1', 0x07, 0 show as "V1\x07".
 */
#include "model/version_text.h"

#include <algorithm>
#include <cstdio>

#include "common/ascii.h"

namespace touch {

std::string ShownVersionText(std::span<const uint8_t> field, size_t maxLength) {
  field = field.first(std::min(field.size(), maxLength));
  std::string out;
  for (const uint8_t byte : field) {
    if (byte == 0) break;
    if (IsPrintableAscii(byte)) {
      out += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

}  // namespace touch
