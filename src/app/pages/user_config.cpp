// The 'User Config' sliders, their step buttons with press-and-hold, and Apply.
#include <array>
#include <chrono>
#include <string>

#include "app/pages/busy_buttons.h"
#include "app/pages/end_user_page.h"
#include "app/pages/slider_controls.h"

namespace touch {

namespace {

constexpr std::array<std::string_view, 4> kApplyButtons{"Button15", "Button16", "Button17",
                                                        "Button18"};

// One step of a "<" or ">" button; codes that are not step buttons do nothing.
void Step(Form& form, int buttonNumber) {
  int step = 0;
  const std::optional<size_t> slider = SliderForButton(buttonNumber, &step);
  if (!slider) return;
  // The bar holds its range itself, so a step past an end leaves it where it is.
  SetSlider(form, *slider, form.Position(kSliderControls[*slider].trackBar) + step);
}

}  // namespace

void EndUserPage::TrackBarChange(int index) {
  if (index < 1 || index > static_cast<int>(kSliderControls.size())) return;
  const SliderControls& slider = kSliderControls[static_cast<size_t>(index - 1)];
  // Only the slider's own edit: the page edit that carries the same byte may hold what the
  // user is typing, and encoding lets whichever of the two the view shows win.
  form_.SetText(slider.edit, std::to_string(form_.Position(slider.trackBar)));
}

void EndUserPage::StepButtonClick(int number) { Step(form_, number); }

void EndUserPage::StepButtonMouseDown(int number) {
  form_.SetEnabled("Timer1", true);
  repeatCode_ = number;
}

void EndUserPage::StepButtonMouseUp(int number) {
  form_.SetEnabled("Timer1", false);
  repeatCode_ = number;
}

void EndUserPage::Timer1Timer() {
  // A tick already queued when the button was released must not add a step.
  if (!form_.Enabled("Timer1")) return;
  Step(form_, repeatCode_);
}

Status EndUserPage::Button18Click() {
  const BusyButtons busy(form_, kApplyButtons);
  const uint8_t previousAssignment = s_.displayAssignment;
  s_.displayAssignment = 0;

  const Result<UserSettingsChange> change = PageChange();
  if (!change) {
    s_.displayAssignment = previousAssignment;
    return change.error();
  }
  bool written = false;
  Status result = ApplyChange(*change, &written);
  if (!written) s_.displayAssignment = previousAssignment;  // it still holds it
  if (result.ok()) form_.ShowInformation(kApplyFinished);
  return result;
}

}  // namespace touch
