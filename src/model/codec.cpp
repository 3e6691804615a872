/*
 * Converts between catalogue entries and the bytes of a ParameterImage, and formats the version
 * and checksum texts. DecodeEntry and EncodeEntry both start at the entry's offset and read or
 * write as many bytes as its type spans. The other functions format text independently of them.
 */
#include "model/codec.h"

#include <cstdio>
#include <string_view>

#include "common/little_endian.h"
#include "model/catalogue.h"
#include "model/image_layout.h"
#include "model/version_text.h"

namespace touch {
namespace {

using image::kEngineeringVersionLength;
using image::kUserVersionLength;
using image::kVersionOffset;

uint32_t ReadLe(const ParameterImage& image, size_t offset, int width) {
  return ReadLittleEndian(image.data() + offset, width);
}

}  // namespace

// Examples: an s8 byte 0xF6 decodes to -10; u16 bytes 0x34 0x12 at offset and offset + 1 decode to
// 0x1234 (4660); s32 bytes FF FF FF FF decode to -1 through the int32_t cast.
int64_t DecodeEntry(const CatalogueEntry& entry, const ParameterImage& image) {
  const uint8_t byte = image[entry.offset];
  switch (entry.type) {
    case ValueType::kFlag:
      return byte != 0 ? 1 : 0;
    case ValueType::kMode:
      return (byte & image::kMouseModeBit) != 0 ? 1 : 0;
    case ValueType::kS8:
      return static_cast<int8_t>(byte);
    case ValueType::kU16:
      return ReadLe(image, entry.offset, 2);
    case ValueType::kS32:
      return static_cast<int32_t>(ReadLe(image, entry.offset, 4));
    case ValueType::kU8:
      break;
  }
  return byte;
}

// Values are cut to the type's bytes without a range check: 300 for a u8 stores 0x2C (44), and -10
// for an s8 stores 0xF6. The u16 case writes its high byte at offset + 1, then falls through to
// the shared low-byte store.
void EncodeEntry(const CatalogueEntry& entry, int32_t value, ParameterImage& image) {
  const auto bits = static_cast<uint32_t>(value);
  switch (entry.type) {
    case ValueType::kS32:
      return;  // display only: the counter belongs to the controller
    case ValueType::kFlag:
      image[entry.offset] = value != 0 ? 1 : 0;
      return;
    // Only the mouse-mode bit changes; the display code and the byte's other bits are kept.
    case ValueType::kMode:
      image[entry.offset] = static_cast<uint8_t>((image[entry.offset] & ~image::kMouseModeBit) |
                                                 (value != 0 ? image::kMouseModeBit : 0));
      return;
    case ValueType::kU16:
      image[entry.offset + 1u] = static_cast<uint8_t>((bits >> 8) & 0xFFu);
      break;
    case ValueType::kU8:
    case ValueType::kS8:
      break;
  }
  image[entry.offset] = static_cast<uint8_t>(bits & 0xFFu);
}

std::string BankCellText(uint8_t value) {
  char cell[4];
  // Four bytes hold two hex digits plus the terminator, and a uint8_t never needs more than two
  // digits.
  std::snprintf(cell, sizeof cell, "%02X", value);
  return cell;
}

std::string FirmwareVersion(const ParameterImage& image, View view) {
  const size_t length = view == View::kEngineering ? kEngineeringVersionLength : kUserVersionLength;
  return ShownVersionText(std::span<const uint8_t>(image).subspan(kVersionOffset), length);
}

ChecksumText FormatChecksum(const ChecksumResult& result) {
  const auto& b = result.bytes;  // HW bytes 0..3, then SW bytes 0..3, least significant first
  char text[64];
  if (result.pass) {
    // The pass text shows only the HW word, most significant byte first. %2X pads with a space
    // rather than a zero, so b[3]..b[0] = 0x12 0x34 0x05 0xAB give '0X1234 5AB'.
    std::snprintf(text, sizeof text, "0X%2X%2X%2X%2X, PASS", b[3], b[2], b[1], b[0]);
    return {text, Colour::kWindowText};
  }
  std::snprintf(text, sizeof text, "HW:0X%2X%2X%2X%2X, SW:0X%2X%2X%2X%2X, FAIL", b[3], b[2], b[1],
                b[0], b[7], b[6], b[5], b[4]);
  return {text, Colour::kRed};
}

}  // namespace touch
