/*
 * Reads and writes a catalogue entry's value straight from the image bytes at its offset, and
 * gives the entry's type range, name, tab caption and printed form. StoredValue and StoreValue
 * undo each other for values inside RangeOf. CoveredBytes is the one function that walks the whole
 * catalogue, marking the bytes a view's entries span.
 */
#include "model/parameter_values.h"

#include <cstdio>
#include <limits>

#include "common/little_endian.h"

namespace touch {

// The sign comes from the cast. A kS8 byte 0xFE gives -2, while a kU8 byte 0xFE stays 254. A kS32
// reads 4 bytes and casts to int32_t, so FF FF FF FF gives -1.
int64_t StoredValue(const ParameterImage& image, const CatalogueEntry& entry) {
  const uint8_t* bytes = image.data() + entry.offset;
  switch (entry.type) {
    case ValueType::kS8:
      return static_cast<int8_t>(bytes[0]);
    case ValueType::kU16:
      return ReadLittleEndian(bytes, 2);
    case ValueType::kS32:
      return static_cast<int32_t>(ReadLittleEndian(bytes, 4));
    case ValueType::kU8:
    case ValueType::kFlag:
    case ValueType::kMode:
      return bytes[0];
  }
  // Reached only for a type value outside the listed enumerators: the single byte.
  return bytes[0];
}

void StoreValue(ParameterImage& image, const CatalogueEntry& entry, int64_t value) {
  // Truncating and then writing ValueWidth bytes keeps only the low bytes. For example, -2 in a
  // kS8 entry writes 0xFE, and 65535 in a kU16 entry writes FF FF.
  WriteLittleEndian(image.data() + entry.offset, static_cast<uint32_t>(value),
                    ValueWidth(entry.type));
}

ValueRange RangeOf(ValueType type) {
  switch (type) {
    case ValueType::kS8:
      return {-128, 127};
    case ValueType::kU16:
      return {0, 65535};
    case ValueType::kS32:
      return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    case ValueType::kU8:
    case ValueType::kFlag:
    case ValueType::kMode:
      return {0, 255};
  }
  return {0, 255};
}

std::string_view EntryName(const CatalogueEntry& entry) {
  // The end-user caption replaces the trimmed caption only for kEndUserOnly entries that actually
  // have one.
  if (entry.view == ViewRule::kEndUserOnly && !entry.userCaption.empty()) return entry.userCaption;
  return TrimmedCaption(entry);
}

std::string_view PageCaption(Page page) {
  switch (page) {
    case Page::kPerformance:
    case Page::kEndUser:
      return "Performance Config";
    case Page::kSensorY:
      return "Sensor Config / Y location";
    case Page::kSensorX:
      return "Sensor Config / X location";
    case Page::kSwitch:
      return "Switch / FW version";
  }
  return "";
}

std::string ValueText(const CatalogueEntry& entry, int64_t value) {
  const int width = ValueWidth(entry.type);
  // The width >= 4 guard avoids shifting 1u by 32. A kU16 value of 4660 prints "4660 (0x1234)", a
  // kMode byte of 2 prints "2 (0x02)", and a kS32 value of -1 prints "-1 (0xFFFFFFFF)".
  const bool withHex = width > 1 || entry.type == ValueType::kMode;
  std::string text = std::to_string(value);
  if (withHex) {
    char hex[16];
    const uint32_t mask = width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    std::snprintf(hex, sizeof hex, " (0x%0*X)", 2 * width, static_cast<uint32_t>(value) & mask);
    text += hex;
  }
  return text;
}

std::string HexBytes(std::span<const uint8_t> bytes, std::string_view separator) {
  std::string text;
  char digits[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text += separator;
    // The digits buffer holds two hex digits plus the terminating NUL.
    std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
    text += digits;
  }
  return text;
}

CoverageMap CoveredBytes(View view) {
  // Each in-view entry marks ValueWidth bytes from its offset. Bytes of out-of-view entries, and
  // bytes that no entry covers, stay false.
  CoverageMap covered{};
  for (const CatalogueEntry& entry : Catalogue()) {
    if (!InView(entry, view)) continue;
    for (int i = 0; i < ValueWidth(entry.type); ++i)
      covered[entry.offset + static_cast<size_t>(i)] = true;
  }
  return covered;
}

}  // namespace touch
