// The controller's tuning parameters as one table: caption, page, group, byte offset, type
// and view rule. Decoding, encoding, clearing, the engineering pages' layout and touchctl's
// names are all driven by it; which widget of the window shows an entry is the window's
// own business (src/app/pages/entry_controls.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/general_settings.h"

namespace touch {

enum class ValueType : uint8_t { kU8, kS8, kU16, kS32, kFlag, kMode };

enum class Page : uint8_t {
  kPerformance,  // 'Performance Config' (engineering)
  kSensorY,      // 'Sensor Config / Y location'
  kSensorX,      // 'Sensor Config / X location'
  kSwitch,       // 'Switch / FW version'
  kEndUser,      // 'Performance Config' (end-user page)
};

enum class ViewRule : uint8_t {
  kBoth,             // same in every view
  kEngineeringOnly,  // decoded/encoded only in the engineering view (bytes 44-47, switch 472)
  kEndUserOnly,      // only in an end-user view (s32 at 44, the mode byte)
};

struct CatalogueEntry {
  std::string_view caption;  // label caption exactly as shown, trailing blanks included
  Page page;
  std::string_view group;  // group box caption
  uint16_t offset;         // byte in the ParameterImage
  ValueType type;
  ViewRule view;
  // The name the end-user page gives the same value ("Sensitivity"), empty when none.
  std::string_view userCaption = {};
};

// Every entry in processing order (the pages' fields from byte 0 to the channel tables'
// last element, then byte 472, the switches 473..478, then bytes 56, 60 and 64 of the
// end-user page). Entries that differ by view appear once per view rule (byte 44 twice: u8
// for the engineering view, s32 over bytes 44..47 for the end-user views; byte 472 as the
// engineering switch and as the end-user views' mode).
std::span<const CatalogueEntry> Catalogue();
// Whether the entry takes part in the given view.
bool InView(const CatalogueEntry& entry, View view);
// Lookup among the entries of the view by caption or by end-user caption (trailing blanks
// ignored on both sides; the exact spelling first, then regardless of case); nullptr when
// unknown.
const CatalogueEntry* FindEntry(std::string_view name, View view);
// The entry of the view that starts at an image byte; nullptr when none does.
const CatalogueEntry* FindEntryAt(uint16_t offset, View view);
int ValueWidth(ValueType type);  // bytes
// Caption without its trailing blanks (names for touchctl and lookups).
std::string_view TrimmedCaption(const CatalogueEntry& entry);
std::string_view TypeName(ValueType type);  // "u8", "s8", "u16", "s32", "flag", "mode"
// The values an entry's bytes can hold (a flag or the mode: 0 or 1).
struct ValueRange {
  int64_t minimum;
  int64_t maximum;
};
ValueRange TypeRange(ValueType type);

}  // namespace touch
