// The controls of each 'User Config' slider: track bar, value edit, the page edit the
// refresh reads, and the numbers of its "<" and ">" buttons. Indexed like kSliders.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "app/pages/form.h"
#include "model/sliders.h"

namespace touch {

struct SliderControls {
  std::string_view trackBar;  // "TrackBar1"
  std::string_view edit;      // "Edit175" (read-only value edit)
  std::string_view source;    // the page edit the refresh reads ("Edit8"), or the edit itself
  int downButton;             // 19: "<" button number and its repeat code
  int upButton;               // 20
};

inline constexpr std::array<SliderControls, kSliders.size()> kSliderControls{{
    {"TrackBar1", "Edit175", "Edit8", 19, 20},
    {"TrackBar2", "Edit176", "Edit31", 21, 22},
    {"TrackBar3", "Edit177", "Edit15", 23, 24},
    {"TrackBar4", "Edit178", "Edit178", 25, 26},
    {"TrackBar5", "Edit179", "Edit179", 27, 28},
}};

// Puts slider index (0..4) at value held within its range, and its edit shows that position
// (also when the position did not change).
void SetSlider(Form& form, size_t index, int value);
// SetSlider, and the page edit that carries the same byte follows the slider, so whichever
// of the two the view lets win when encoding, the value sent is the one shown.
void ShowSlider(Form& form, size_t index, int value);
// The slider index a step button belongs to, and the step (-1 or +1); nullopt for other codes.
std::optional<size_t> SliderForButton(int buttonNumber, int* step);

}  // namespace touch
