#include "model/sliders.h"

#include <algorithm>
#include <string>

namespace touch {

void SetSlider(Form& form, const SliderSpec& slider, int value) {
  // The bar holds its position within range; the edit always shows that position, so
  // what is sent later is what the user sees.
  const int position = std::clamp(value, slider.minimum, slider.maximum);
  form.SetPosition(slider.trackBar, position);
  form.SetText(slider.edit, std::to_string(position));
}

const SliderSpec* SliderForButton(int buttonNumber, int* step) {
  for (const SliderSpec& slider : kSliders) {
    int found = 0;
    if (buttonNumber == slider.downButton) found = -1;
    if (buttonNumber == slider.upButton) found = +1;
    if (found == 0) continue;
    if (step != nullptr) *step = found;
    return &slider;
  }
  return nullptr;
}

}  // namespace touch
