// A catalogue entry's value straight from image bytes and back, without pages in between:
// what diff, the text format and the window's change marks compare.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "device/controller.h"
#include "model/catalogue.h"
#include "model/general_settings.h"

namespace touch {

// The value the entry's bytes hold: u8, u16 unsigned; s8, s32 signed; a check box or the
// mode byte as the whole byte (a switch byte of 2 is 2, the display code stays in the mode).
[[nodiscard]] int64_t StoredValue(const ParameterImage& image, const CatalogueEntry& entry);
// Stores value into the entry's bytes (little-endian); the caller checks the range first.
void StoreValue(ParameterImage& image, const CatalogueEntry& entry, int64_t value);

struct ValueRange {
  int64_t lowest;
  int64_t highest;
};
[[nodiscard]] ValueRange RangeOf(ValueType type);

// The name an entry goes by in the given view: the page's caption without trailing blanks,
// or the end-user caption for the entries only an end-user view shows ("Initial Error
// Counter", "Mouse Mode").
[[nodiscard]] std::string_view EntryName(const CatalogueEntry& entry);
// The caption of the tab that shows the entry ("Sensor Config / Y location").
[[nodiscard]] std::string_view PageCaption(Page page);
// The value as diff prints it: decimal, with the hex of its bytes after it for the wide
// types and the mode byte ("4660 (0x1234)").
[[nodiscard]] std::string ValueText(const CatalogueEntry& entry, int64_t value);

// Upper-case hex digit pairs, with separator between them ("00FF12", "00 FF 12").
[[nodiscard]] std::string HexBytes(std::span<const uint8_t> bytes, std::string_view separator = "");

// Which image bytes the view's entries cover.
using CoverageMap = std::array<bool, kImageSize>;
[[nodiscard]] CoverageMap CoveredBytes(View view);

}  // namespace touch
