/*
 * Ties each slider of kSliders to the catalogue entry at its byte, and finds a slider from a name
 * a user typed. This lets a setting given under an end-user name take the slider's range instead
 * of the range of the entry's type.
 */
#include "model/sliders.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace touch {
namespace {

// Only trailing spaces are dropped before a case-blind compare. "Sensitivity " matches
// "SENSITIVITY", but a leading blank still makes a difference.
bool SameName(std::string_view a, std::string_view b) {
  while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
  while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const CatalogueEntry& SliderEntry(const SliderSpec& slider) {
  // Every slider's byte is an entry of both views (checked by the catalogue's tests).
  const CatalogueEntry* entry = FindEntryAt(slider.offset, View::kStandard);
  // Throws std::logic_error when no standard-view entry sits at the slider's offset.
  if (entry == nullptr) throw std::logic_error("a slider without a catalogue entry");
  return *entry;
}

const SliderSpec* SliderNamed(std::string_view name) {
  // Returns the first slider in kSliders order whose caption or entry caption matches.
  for (const SliderSpec& slider : kSliders) {
    const CatalogueEntry& entry = SliderEntry(slider);
    if (SameName(name, slider.caption) ||
        (!entry.userCaption.empty() && SameName(name, entry.userCaption))) {
      return &slider;
    }
  }
  return nullptr;
}

ValueRange SettableRange(const CatalogueEntry& entry, std::string_view name) {
  const SliderSpec* slider = SliderNamed(name);
  // The offset check keeps a slider's name from lending its range to an entry at a different byte.
  if (slider != nullptr && slider->offset == entry.offset) {
    return {slider->minimum, slider->maximum};
  }
  return TypeRange(entry.type);
}

}  // namespace touch
