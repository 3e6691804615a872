/*
 * Maps each catalogue entry to the designed name of the window control that shows it, and each
 * control back to an entry. A hand-written table of named controls and four channel tables, which
 * number one edit per u16 element, are merged once into a map keyed by byte offset and value type.
 * ControlOf looks an entry up in that map and throws when it is absent. EntryOfControl walks the
 * catalogue, keeping only entries of the given view, and compares each one's control name.
 */
#include "app/pages/entry_controls.h"

#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace touch {
namespace {

using enum ValueType;

// An entry is known by its byte and its type: byte 44 is one edit in both views (u8 in the
// engineering view, the s32 counter in the end-user views), byte 472 the switch or the mode.
struct NamedControl {
  uint16_t offset;
  // Part of the key: the same offset with another type is another entry, and may share the control
  // name.
  ValueType type;
  std::string_view control;
};

// clang-format off
constexpr std::array kNamedControls = std::to_array<NamedControl>({
    {.offset = 0, .type = kU8, .control = "Edit1"},
    {.offset = 1, .type = kU8, .control = "Edit2"},
    {.offset = 2, .type = kU8, .control = "Edit3"},
    {.offset = 3, .type = kU8, .control = "Edit4"},
    {.offset = 4, .type = kU8, .control = "Edit5"},
    {.offset = 5, .type = kU8, .control = "Edit6"},
    {.offset = 6, .type = kU8, .control = "Edit7"},
    {.offset = 7, .type = kU8, .control = "Edit8"},
    {.offset = 8, .type = kU8, .control = "Edit9"},
    {.offset = 9, .type = kU8, .control = "Edit10"},
    {.offset = 10, .type = kU16, .control = "Edit11"},
    {.offset = 12, .type = kU8, .control = "Edit12"},
    {.offset = 13, .type = kU8, .control = "Edit13"},
    {.offset = 14, .type = kU8, .control = "Edit14"},
    {.offset = 15, .type = kU8, .control = "Edit15"},
    {.offset = 16, .type = kU8, .control = "Edit16"},
    {.offset = 32, .type = kU16, .control = "Edit17"},
    {.offset = 34, .type = kU16, .control = "Edit18"},
    {.offset = 36, .type = kU8, .control = "Edit19"},
    {.offset = 37, .type = kU8, .control = "Edit20"},
    {.offset = 38, .type = kU8, .control = "Edit21"},
    {.offset = 39, .type = kU8, .control = "Edit22"},
    {.offset = 40, .type = kU8, .control = "Edit23"},
    {.offset = 41, .type = kS8, .control = "Edit24"},
    {.offset = 42, .type = kU8, .control = "Edit25"},
    {.offset = 43, .type = kS8, .control = "Edit26"},
    {.offset = 44, .type = kU8, .control = "Edit27"},
    {.offset = 44, .type = kS32, .control = "Edit27"},
    {.offset = 45, .type = kU8, .control = "Edit28"},
    {.offset = 46, .type = kU8, .control = "Edit29"},
    {.offset = 47, .type = kU8, .control = "Edit30"},
    {.offset = 48, .type = kU8, .control = "Edit31"},
    {.offset = 49, .type = kU8, .control = "Edit32"},
    {.offset = 50, .type = kU8, .control = "Edit33"},
    {.offset = 52, .type = kU16, .control = "Edit34"},
    {.offset = 72, .type = kU16, .control = "Edit35"},
    {.offset = 74, .type = kU16, .control = "Edit36"},
    {.offset = 76, .type = kU16, .control = "Edit37"},
    {.offset = 78, .type = kU16, .control = "Edit38"},
    {.offset = 80, .type = kU8, .control = "Edit39"},
    {.offset = 81, .type = kU8, .control = "Edit40"},
    {.offset = 82, .type = kU8, .control = "Edit41"},
    {.offset = 83, .type = kU8, .control = "Edit42"},
    {.offset = 472, .type = kFlag, .control = "CheckBox1"},
    {.offset = 472, .type = kMode, .control = "RadioButton2"},
    {.offset = 473, .type = kFlag, .control = "CheckBox2"},
    {.offset = 474, .type = kFlag, .control = "CheckBox3"},
    {.offset = 475, .type = kFlag, .control = "CheckBox4"},
    {.offset = 476, .type = kFlag, .control = "CheckBox5"},
    {.offset = 477, .type = kFlag, .control = "CheckBox6"},
    {.offset = 478, .type = kFlag, .control = "CheckBox7"},
    {.offset = 56, .type = kU8, .control = "Edit178"},
    {.offset = 60, .type = kFlag, .control = "CheckBox8"},
    {.offset = 64, .type = kU8, .control = "Edit179"},
});
// clang-format on

// The channel location tables: one edit per u16 element, numbered on in element order.
struct ChannelEdits {
  uint16_t firstByte;
  // The number of u16 elements; element k sits at firstByte + 2k and is shown by Edit(firstEdit +
  // k).
  int count;
  int firstEdit;  // the number of element 0's edit
};

// Example: 96 with 11 elements covers bytes 96..116 on Edit43..Edit53, so the next table begins at
// Edit54; 344 with 52 elements ends at byte 446 on Edit168.
constexpr std::array kChannelEdits = std::to_array<ChannelEdits>({
    {.firstByte = 96, .count = 11, .firstEdit = 43},
    {.firstByte = 156, .count = 11, .firstEdit = 54},
    {.firstByte = 216, .count = 52, .firstEdit = 65},
    {.firstByte = 344, .count = 52, .firstEdit = 117},
});

using Key = std::pair<uint16_t, ValueType>;

const std::map<Key, std::string>& Controls() {
  // Built on first call and kept; the language makes that first initialisation happen once even
  // when calls race.
  static const std::map<Key, std::string> controls = [] {
    std::map<Key, std::string> made;
    for (const NamedControl& named : kNamedControls) {
      // emplace keeps the first pair for a key, so a repeated (offset, type) would silently keep
      // the earlier control name.
      made.emplace(Key{named.offset, named.type}, named.control);
    }
    for (const ChannelEdits& channel : kChannelEdits) {
      for (int k = 0; k < channel.count; ++k) {
        // The cast keeps the sum in the key's uint16_t; the largest here is 344 + 2 * 51 = 446.
        made.emplace(Key{static_cast<uint16_t>(channel.firstByte + 2 * k), kU16},
                     "Edit" + std::to_string(channel.firstEdit + k));
      }
    }
    return made;
  }();
  return controls;
}

}  // namespace

std::string_view ControlOf(const CatalogueEntry& entry) {
  // The key needs the type as well as the offset: byte 44 as kU8 and as kS32 are two keys that
  // both name Edit27.
  const auto found = Controls().find(Key{entry.offset, entry.type});
  if (found == Controls().end()) {
    // A missing pair is a table error, not a user error, so it is thrown rather than returned.
    throw std::logic_error("catalogue entry at byte " + std::to_string(entry.offset) +
                           " has no control on the window");
  }
  return found->second;
}

const CatalogueEntry* EntryOfControl(std::string_view control, View view) {
  for (const CatalogueEntry& entry : Catalogue()) {
    // ControlOf runs on each in-view entry before the name is compared, so an in-view entry with
    // no mapped control makes this search throw instead of returning nullptr. The first match in
    // catalogue order wins.
    if (InView(entry, view) && ControlOf(entry) == control) return &entry;
  }
  // The control shows nothing in this view, or the name matches no mapped control.
  return nullptr;
}

}  // namespace touch
