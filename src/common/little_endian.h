// Multi-byte values on the wire and in the images are little-endian, whatever the host is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace touch {

// The width (1 to 4) bytes at p as an unsigned little-endian number.
constexpr uint32_t ReadLittleEndian(const uint8_t* p, int width = 4) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

constexpr void WriteLittleEndian(uint8_t* p, uint32_t value, int width = 4) {
  for (int i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

static_assert(ReadLittleEndian(std::array<uint8_t, 4>{0x3C, 0x2B, 0x1A, 0x05}.data()) ==
              0x051A2B3C);

}  // namespace touch
