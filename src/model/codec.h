// The typed codec: catalogue entries to and from the numbers a ParameterImage holds, and
// the texts every front end shows for the version and the checksum words.
#pragma once

#include <string>

#include "device/controller.h"
#include "model/catalogue.h"
#include "model/general_settings.h"

namespace touch {

// The number an entry holds in image (flags and the mode as 0 or 1, the others by their
// type), and the other way round as the pages store a typed number: a flag as 1 or 0, the
// mode as bit 0 (the display code and the other bits stay), u8 and s8 as the low byte, u16
// as the low two bytes little-endian; s32 is display only and never stored.
[[nodiscard]] int64_t DecodeEntry(const CatalogueEntry& entry, const ParameterImage& image);
void EncodeEntry(const CatalogueEntry& entry, int32_t value, ParameterImage& image);

// One bank byte as the grid shows it: two upper-case hex digits.
std::string BankCellText(uint8_t value);
// The version text: 23 or 8 characters from byte 484, up to the first zero, unprintable bytes
// escaped (ShownVersionText).
std::string FirmwareVersion(const ParameterImage& image, View view);

// How a verdict is coloured: plain, red for a failure, blue for a notice.
enum class Colour { kWindowText, kRed, kBlue };

struct ChecksumText {
  std::string text;
  Colour colour;
};
ChecksumText FormatChecksum(const ChecksumResult& result);

}  // namespace touch
