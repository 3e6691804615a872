#include "app/pages/slider_controls.h"

#include <algorithm>
#include <string>

namespace touch {

void SetSlider(Form& form, size_t index, int value) {
  const SliderSpec& slider = kSliders.at(index);
  const SliderControls& controls = kSliderControls.at(index);
  // The bar holds its position within range; the edit always shows that position, so
  // what is sent later is what the user sees.
  const int position = std::clamp(value, slider.minimum, slider.maximum);
  form.SetPosition(controls.trackBar, position);
  form.SetText(controls.edit, std::to_string(position));
}

void ShowSlider(Form& form, size_t index, int value) {
  SetSlider(form, index, value);
  const SliderControls& controls = kSliderControls.at(index);
  if (controls.source != controls.edit) form.SetText(controls.source, form.Text(controls.edit));
}

std::optional<size_t> SliderForButton(int buttonNumber, int* step) {
  for (size_t i = 0; i < kSliderControls.size(); ++i) {
    int found = 0;
    if (buttonNumber == kSliderControls[i].downButton) found = -1;
    if (buttonNumber == kSliderControls[i].upButton) found = +1;
    if (found == 0) continue;
    if (step != nullptr) *step = found;
    return i;
  }
  return std::nullopt;
}

}  // namespace touch
