// A value typed for a register write: a register holds one byte, so a wider value is refused
// instead of cut to its low byte (0x100 would write 00).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace touch {

[[nodiscard]] inline std::optional<uint8_t> RegisterByte(int64_t value) {
  if (value < 0 || value > 0xFF) return std::nullopt;
  return static_cast<uint8_t>(value);
}

// "Value 0x100 does not fit in a register (0 to FF): nothing was written."
[[nodiscard]] inline std::string RegisterValueRangeText(std::string_view typed) {
  return "Value 0x" + std::string(typed) +
         " does not fit in a register (0 to FF): give one byte; nothing was written.";
}

}  // namespace touch
