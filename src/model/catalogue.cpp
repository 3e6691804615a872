/*
 * Builds the parameter catalogue once, on first use, and answers lookups over it. The fixed head
 * entries are copied first. Each channel location table is then expanded into one u16 entry per
 * element, with a generated caption. The tail entries close the list, and that order is the
 * processing order Catalogue hands out. Every query (InView, FindEntry, FindEntryAt) walks this
 * one table in order and filters by each entry's view rule, so where two entries share an offset
 * or a caption, the view decides which one is seen. The type helpers map a ValueType to its width,
 * name and range.
 */
#include "model/catalogue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <string>
#include <vector>

namespace touch {
namespace {

// Group captions shared by many entries. As constexpr string_views over literals they stay valid
// for the whole program, which the entries' group fields rely on.
constexpr std::string_view kUser = "User";
constexpr std::string_view kEngineer = "Engineer";
constexpr std::string_view kSensorMain = "Sensor Main Config";
constexpr std::string_view kSwitchGroup = "Switch";
constexpr std::string_view kUserConfig = "User Config";

using enum ValueType;
using enum ViewRule;
using enum Page;

// The entries before the channel tables, in the pages' order.
// clang-format off
constexpr std::array kHead = std::to_array<CatalogueEntry>({
    {.caption = "PLUS_THRESHOLD_TOUCH", .page = kPerformance, .group = kUser, .offset = 0, .type = kU8, .view = kBoth},
    {.caption = "MINUS_THRESHOLD_TOUCH", .page = kPerformance, .group = kUser, .offset = 1, .type = kU8, .view = kBoth},
    {.caption = "EDGE_PLUS_THRESHOLD_NONTOUCH", .page = kPerformance, .group = kUser, .offset = 2, .type = kU8, .view = kBoth},
    {.caption = "EDGE_MINUS_THRESHOLD_NONTOUCH", .page = kPerformance, .group = kUser, .offset = 3, .type = kU8, .view = kBoth},
    {.caption = "PLUS_THRESHOLD_NONTOUCH", .page = kPerformance, .group = kUser, .offset = 4, .type = kU8, .view = kBoth},
    {.caption = "MINUS_THRESHOLD_NONTOUCH", .page = kPerformance, .group = kUser, .offset = 5, .type = kU8, .view = kBoth},
    {.caption = "EDGE_SINGLE_TOUCH_THR_TH", .page = kPerformance, .group = kUser, .offset = 6, .type = kU8, .view = kBoth},
    {.caption = "SINGLE_TOUCH_THR_TH", .page = kPerformance, .group = kUser, .offset = 7, .type = kU8, .view = kBoth, .userCaption = "Sensitivity"},
    {.caption = "EDGE_SINGLE_TOUCH_THR_NTH", .page = kPerformance, .group = kUser, .offset = 8, .type = kU8, .view = kBoth},
    {.caption = "SINGLE_TOUCH_THR_NTH", .page = kPerformance, .group = kUser, .offset = 9, .type = kU8, .view = kBoth},
    {.caption = "Distance_long_Limit", .page = kPerformance, .group = kUser, .offset = 10, .type = kU16, .view = kBoth},
    {.caption = "Variable_Distance_Limit_short[SupportTouchNumber]", .page = kPerformance, .group = kUser, .offset = 12, .type = kU8, .view = kBoth},
    {.caption = "Distance_Limit_short_border", .page = kPerformance, .group = kUser, .offset = 13, .type = kU8, .view = kBoth},
    {.caption = "FINGER_GAP", .page = kPerformance, .group = kUser, .offset = 14, .type = kU8, .view = kBoth},
    {.caption = "KEEP_CNT", .page = kPerformance, .group = kUser, .offset = 15, .type = kU8, .view = kBoth, .userCaption = "Right Click delay"},
    {.caption = "SmoothNumber", .page = kPerformance, .group = kUser, .offset = 16, .type = kU8, .view = kBoth},
    {.caption = "TH_FailPointCntLong ", .page = kPerformance, .group = kEngineer, .offset = 32, .type = kU16, .view = kBoth},
    {.caption = "TH_Sensing_sum", .page = kPerformance, .group = kEngineer, .offset = 34, .type = kU16, .view = kBoth},
    {.caption = "SUM_THR", .page = kPerformance, .group = kEngineer, .offset = 36, .type = kU8, .view = kBoth},
    {.caption = "BD_SUM_THR", .page = kPerformance, .group = kEngineer, .offset = 37, .type = kU8, .view = kBoth},
    {.caption = "FingerInterval", .page = kPerformance, .group = kEngineer, .offset = 38, .type = kU8, .view = kBoth},
    {.caption = "finger_info_times", .page = kPerformance, .group = kEngineer, .offset = 39, .type = kU8, .view = kBoth},
    {.caption = "THFailDeltaPLUS", .page = kPerformance, .group = kEngineer, .offset = 40, .type = kU8, .view = kBoth},
    {.caption = "THFailDeltaMINUS", .page = kPerformance, .group = kEngineer, .offset = 41, .type = kS8, .view = kBoth},
    {.caption = "THFailDeltaPLUSLong ", .page = kPerformance, .group = kEngineer, .offset = 42, .type = kU8, .view = kBoth},
    {.caption = "THFailDeltaMINUSLong ", .page = kPerformance, .group = kEngineer, .offset = 43, .type = kS8, .view = kBoth},
    // Bytes 44..47: four bytes in the engineering view, one 32-bit counter (shown, never
    // written back) in the end-user views.
    {.caption = "TH_FailPointCnt ", .page = kPerformance, .group = kEngineer, .offset = 44, .type = kU8, .view = kEngineeringOnly},
    {.caption = "TH_FailPointCnt ", .page = kPerformance, .group = kEngineer, .offset = 44, .type = kS32, .view = kEndUserOnly, .userCaption = "Initial Error Counter"},
    {.caption = "MINUS_SENS_LD_WN", .page = kPerformance, .group = kEngineer, .offset = 45, .type = kU8, .view = kEngineeringOnly},
    {.caption = "PLUS_SENS_LD_WN", .page = kPerformance, .group = kEngineer, .offset = 46, .type = kU8, .view = kEngineeringOnly},
    {.caption = "TipOff_Number", .page = kPerformance, .group = kEngineer, .offset = 47, .type = kU8, .view = kEngineeringOnly},
    {.caption = "BASELINE_NTC", .page = kPerformance, .group = kEngineer, .offset = 48, .type = kU8, .view = kBoth, .userCaption = "Assist Double Click (Pixel)"},
    {.caption = "SupportTouchNumber", .page = kPerformance, .group = kEngineer, .offset = 49, .type = kU8, .view = kBoth},
    {.caption = "MAX_TOUCH_NUM", .page = kPerformance, .group = kEngineer, .offset = 50, .type = kU8, .view = kBoth},
    {.caption = "TOUCH_RAM_SIZE", .page = kPerformance, .group = kEngineer, .offset = 52, .type = kU16, .view = kBoth},
    {.caption = "X_resolution", .page = kSensorY, .group = kSensorMain, .offset = 72, .type = kU16, .view = kBoth},
    {.caption = "Y_resolution", .page = kSensorY, .group = kSensorMain, .offset = 74, .type = kU16, .view = kBoth},
    {.caption = "X_boundary_right", .page = kSensorY, .group = kSensorMain, .offset = 76, .type = kU16, .view = kBoth},
    {.caption = "Y_boundary_down", .page = kSensorY, .group = kSensorMain, .offset = 78, .type = kU16, .view = kBoth},
    {.caption = "X_boundary_left", .page = kSensorY, .group = kSensorMain, .offset = 80, .type = kU8, .view = kBoth},
    {.caption = "Y_boundary_up", .page = kSensorY, .group = kSensorMain, .offset = 81, .type = kU8, .view = kBoth},
    {.caption = "X_Sensor", .page = kSensorY, .group = kSensorMain, .offset = 82, .type = kU8, .view = kBoth},
    {.caption = "Y_Sensor", .page = kSensorY, .group = kSensorMain, .offset = 83, .type = kU8, .view = kBoth},
});
// clang-format on

// The channel location tables: u16 elements two bytes apart, one edit each.
struct ChannelArray {
  // Stem of each generated caption: element k becomes name[k], for example Y_location_C[10].
  std::string_view name;
  // Image byte of element 0. Element k sits at firstByte + kChannelStride * k, so X_location_E[3]
  // is at 344 + 6 = 350.
  uint16_t firstByte;
  // Number of elements, and so of generated entries: X_location_C's 52 elements run from byte 216
  // to byte 216 + 2 * 51 = 318.
  int count;
  Page page;
  // Group box caption copied into every generated entry; it need not match name.
  std::string_view group;
};

// clang-format off
constexpr std::array kChannelArrays = std::to_array<ChannelArray>({
    {.name = "Y_location_C", .firstByte = 96, .count = 11, .page = kSensorY, .group = "Y_Location_C"},
    {.name = "Y_location_E", .firstByte = 156, .count = 11, .page = kSensorY, .group = "Y_Location_E"},
    // Both X tables share the one group box captioned 'X_Location_C'.
    {.name = "X_location_C", .firstByte = 216, .count = 52, .page = kSensorX, .group = "X_Location_C"},
    {.name = "X_location_E", .firstByte = 344, .count = 52, .page = kSensorX, .group = "X_Location_C"},
});
// clang-format on
constexpr uint16_t kChannelStride = 2;

// Byte 472, the switches and the end-user page's own values, in processing order.
// clang-format off
constexpr std::array kTail = std::to_array<CatalogueEntry>({
    {.caption = "Noise_Detection_Switch", .page = kSwitch, .group = kSwitchGroup, .offset = 472, .type = kFlag, .view = kEngineeringOnly},
    // End-user views: bit 0 is touch (0) or mouse (1) mode, bits 4..7 the display code.
    {.caption = "Mouse Mode", .page = kPerformance, .group = kUser, .offset = 472, .type = kMode, .view = kEndUserOnly},
    {.caption = "Auto_Calibration", .page = kSwitch, .group = kSwitchGroup, .offset = 473, .type = kFlag, .view = kBoth},
    {.caption = "ReadOrgRawdata", .page = kSwitch, .group = kSwitchGroup, .offset = 474, .type = kFlag, .view = kBoth},
    {.caption = "ReadArrRawdata", .page = kSwitch, .group = kSwitchGroup, .offset = 475, .type = kFlag, .view = kBoth},
    {.caption = "UartDrawing", .page = kSwitch, .group = kSwitchGroup, .offset = 476, .type = kFlag, .view = kBoth},
    {.caption = "HIDDrawing", .page = kSwitch, .group = kSwitchGroup, .offset = 477, .type = kFlag, .view = kBoth},
    {.caption = "FIX101Hz", .page = kSwitch, .group = kSwitchGroup, .offset = 478, .type = kFlag, .view = kBoth},
    {.caption = "Click Response Time", .page = kEndUser, .group = kUserConfig, .offset = 56, .type = kU8, .view = kBoth},
    {.caption = "Right Click Enable", .page = kEndUser, .group = kUserConfig, .offset = 60, .type = kFlag, .view = kBoth},
    {.caption = "Initial Contact ", .page = kEndUser, .group = kUserConfig, .offset = 64, .type = kU8, .view = kBoth},
});
// clang-format on

// The generated entries point into these strings, so they live as long as the program
// (a deque never moves what it holds).
struct Table {
  std::deque<std::string> names;
  // The entries in processing order. The table is only reached through a const static, so this
  // vector is never changed after construction, and the span Catalogue returns stays valid.
  std::vector<CatalogueEntry> entries;

  // The three steps run in processing order: the head, then the four channel tables one after
  // another with elements ascending, then the tail. The channel tables add 11 + 11 + 52 + 52 = 126
  // generated entries.
  Table() {
    entries.assign(kHead.begin(), kHead.end());
    for (const ChannelArray& array : kChannelArrays) {
      for (int k = 0; k < array.count; ++k) {
        // The caption view is taken from the string now stored in names, not from the temporary
        // built on this line, so it does not dangle once that temporary is gone.
        const std::string& caption =
            names.emplace_back(std::string(array.name) + "[" + std::to_string(k) + "]");
        // Generated entries are u16 in every view and have no end-user caption. The largest
        // offset, 344 + 2 * 51 = 446, fits the uint16_t cast.
        entries.push_back({.caption = caption,
                           .page = array.page,
                           .group = array.group,
                           .offset = static_cast<uint16_t>(array.firstByte + kChannelStride * k),
                           .type = kU16,
                           .view = kBoth});
      }
    }
    // The tail goes last, so byte 472, the switches and the end-user page's values follow the
    // channel tables' last element at byte 446.
    entries.insert(entries.end(), kTail.begin(), kTail.end());
  }
};

// Function-local static: the table is built on the first call from any function below. The
// language runs that initialisation once, even when first calls happen at the same time, and every
// later call returns the same object.
const Table& TheTable() {
  static const Table table;
  return table;
}

// Strips trailing spaces only, not tabs or other blanks, so 'TH_FailPointCnt ' becomes
// 'TH_FailPointCnt'. Text made only of spaces becomes empty.
std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::span<const CatalogueEntry> Catalogue() { return TheTable().entries; }

// kEndUserOnly is tested as "not engineering", so it holds in both kCompact and kStandard. The
// final return covers a rule outside the enumerators, which is then excluded from every view.
bool InView(const CatalogueEntry& entry, View view) {
  switch (entry.view) {
    case kBoth:
      return true;
    case kEngineeringOnly:
      return view == View::kEngineering;
    case kEndUserOnly:
      return view != View::kEngineering;
  }
  return false;
}

// Returns the first entry of the view whose start byte matches. Shared offsets are told apart by
// view alone: 44 gives the u8 TH_FailPointCnt in the engineering view and the s32 counter in the
// others, and 472 gives the noise switch or the mouse mode. A byte inside a wider value gives
// nullptr, for example 11 (the second byte of Distance_long_Limit), or 45 in an end-user view.
const CatalogueEntry* FindEntryAt(uint16_t offset, View view) {
  for (const CatalogueEntry& entry : Catalogue()) {
    if (InView(entry, view) && entry.offset == offset) return &entry;
  }
  return nullptr;
}

const CatalogueEntry* FindEntry(std::string_view name, View view) {
  // Only the query's trailing spaces are trimmed. A query that is empty or only spaces finds
  // nothing.
  const std::string_view wanted = TrimRight(name);
  if (wanted.empty()) return nullptr;
  // The exact spelling first; then regardless of case, since the pages spell one name two
  // ways ("Right Click delay" beside the engineering edit, "Right Click Delay" on the slider).
  const auto equal = [](std::string_view a, std::string_view b, bool exact) {
    if (exact) return a == b;
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             // The unsigned char cast stops bytes above 127 from reaching tolower as negative
             // values, which it does not accept. Case folding follows the current C locale.
             return std::tolower(static_cast<unsigned char>(x)) ==
                    std::tolower(static_cast<unsigned char>(y));
           });
  };
  // The exact pass covers the whole catalogue before the case-blind pass starts, so an exact match
  // anywhere beats a case-blind match earlier in order. Within a pass, the first match in
  // catalogue order wins. Example: 'right click delay' finds nothing in the exact pass, then
  // matches KEEP_CNT's end-user caption case-blind.
  for (const bool exact : {true, false}) {
    for (const CatalogueEntry& entry : Catalogue()) {
      if (!InView(entry, view)) continue;
      // The caption is compared trimmed, the end-user caption as stored. Entries without an
      // end-user caption are matched by caption alone, so an empty userCaption never matches.
      if (equal(TrimmedCaption(entry), wanted, exact) ||
          (!entry.userCaption.empty() && equal(entry.userCaption, wanted, exact))) {
        return &entry;
      }
    }
  }
  return nullptr;
}

// Bytes an entry spans in the image: 2 for u16, 4 for the s32 counter, 1 for the rest. A value
// outside the enumerators also counts as 1.
int ValueWidth(ValueType type) {
  switch (type) {
    case kU16:
      return 2;
    case kS32:
      return 4;
    case kU8:
    case kS8:
    case kFlag:
    case kMode:
      return 1;
  }
  return 1;
}

std::string_view TrimmedCaption(const CatalogueEntry& entry) { return TrimRight(entry.caption); }

std::string_view TypeName(ValueType type) {
  switch (type) {
    case kU8:
      return "u8";
    case kS8:
      return "s8";
    case kU16:
      return "u16";
    case kS32:
      return "s32";
    case kFlag:
      return "flag";
    case kMode:
      return "mode";
  }
  return "?";
}

// Flags and the mode range over 0..1, and s32 over the full int32_t range. A type outside the
// enumerators gets 0..0.
ValueRange TypeRange(ValueType type) {
  switch (type) {
    case kU8:
      return {0, 255};
    case kS8:
      return {-128, 127};
    case kU16:
      return {0, 65535};
    case kS32:
      return {INT32_MIN, INT32_MAX};
    case kFlag:
    case kMode:
      return {0, 1};
  }
  return {0, 0};
}

}  // namespace touch
