// The controller's tuning parameters as one table: control, caption, page, group,
// byte offset, type and view rule. Decoding, encoding, clearing, the engineering
// pages' layout and touchctl's names are all driven by it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/general_settings.h"

namespace touch {

enum class ValueType : uint8_t { kU8, kS8, kU16, kS32, kFlag, kMode };

enum class Page : uint8_t {
  kPerformance,  // TabSheet1 'Performance Config'
  kSensorY,      // TabSheet2 'Sensor Config / Y location'
  kSensorX,      // TabSheet3 'Sensor Config / X location'
  kSwitch,       // TabSheet4 'Switch / FW version'
  kEndUser,      // TabSheet8 'Performance Config' (end-user page)
};

enum class ViewRule : uint8_t {
  kBoth,             // same in every view
  kEngineeringOnly,  // decoded/encoded only in the engineering view (bytes 45-47, CheckBox1)
  kEndUserOnly,      // only in an end-user view (s32 at 44, the mode byte)
};

struct CatalogueEntry {
  std::string_view control;  // "Edit11", "CheckBox3"
  std::string_view caption;  // label caption exactly as shown, trailing blanks included
  Page page;
  std::string_view group;  // group box caption
  uint16_t offset;         // byte in the ParameterImage
  ValueType type;
  ViewRule view;
  // The name the end-user page gives the same value ("Sensitivity"), empty when none.
  std::string_view userCaption = {};
};

// Every entry in processing order (Edit1..Edit168 by number, then byte 472, CheckBox2..7,
// Edit178, CheckBox8, Edit179). Entries that differ by view appear once per view rule
// (Edit27 twice: u8 for the engineering view, s32 for the end-user views; byte 472 as
// CheckBox1 and as the mode RadioButton2).
std::span<const CatalogueEntry> Catalogue();
// Whether the entry takes part in the given view.
bool InView(const CatalogueEntry& entry, View view);
// Lookup among the entries of the view by control name, by caption or by end-user caption
// (trailing blanks ignored on both sides); nullptr when unknown.
const CatalogueEntry* FindEntry(std::string_view nameOrControl, View view);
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
