// The controller's tuning parameters as one table: control, caption, page, group,
// byte offset, type and view rule. Decoding, encoding, clearing, the engineering
// pages' layout and touchctl's names are all driven by it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "params/general_settings.h"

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
  std::string_view group;    // group box caption
  uint16_t offset;           // byte in the ParameterImage
  ValueType type;
  ViewRule view;
};

// Every entry in processing order (Edit1..Edit168 by number, then byte 472, CheckBox2..7,
// Edit178, CheckBox8, Edit179). Entries that differ by view appear once per view rule.
std::span<const CatalogueEntry> Catalogue();
// The entries that take part in the given view, in processing order.
bool InView(const CatalogueEntry& entry, View view);
// Lookup by control name or by caption (trailing blanks ignored); nullptr when unknown.
const CatalogueEntry* FindEntry(std::string_view nameOrControl, View view);
int ValueWidth(ValueType type);  // bytes

}  // namespace touch
