/*
 * Exercises MapForm, the form object the page code writes to in these tests, and the slider
 * helpers built on it. MapForm answers reads of unset controls with defaults, refuses control
 * names the window lacks, keeps radio groups exclusive and records waits instead of sleeping. The
 * slider tests check that SetSlider clamps to each slider's range and mirrors the position into
 * its edit, and that SliderForButton turns a step-button number into a slider index and a
 * direction.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/pages/page_codec.h"
#include "app/pages/slider_controls.h"
#include "model/sliders.h"
#include "support/map_form.h"

namespace touch {
namespace {

// An unset control reads as empty text, unchecked, enabled and at position 0; a cell past the grid
// also reads empty instead of throwing.
TEST(MapForm, UnsetControlsReadEmptyAndEnabled) {
  MapForm form;
  EXPECT_EQ(form.Text("Edit1"), "");
  EXPECT_FALSE(form.Checked("CheckBox1"));
  EXPECT_TRUE(form.Enabled("ButSet"));
  EXPECT_EQ(form.Position("TrackBar1"), 0);
  EXPECT_EQ(form.Cell(3, 3), "");
  EXPECT_EQ(form.Cell(17, 0), "");  // outside the grid
}

// As the window does: a misspelt control name is an error, not an empty text.
TEST(MapForm, RefusesANameTheWindowDoesNotHave) {
  MapForm form;
  // Each name fails for its own reason: an edit number past Edit179, index zero, a leading zero, a
  // label number the form lacks, a misspelling, a button number it lacks, and the empty name.
  for (const char* name : {"Edit180", "Edit0", "Edit08", "Label17", "Buton3", "Button2", ""}) {
    EXPECT_THROW((void)form.Text(name), std::invalid_argument) << name;
    EXPECT_THROW(form.SetEnabled(name, false), std::invalid_argument) << name;
  }
  EXPECT_NO_THROW(form.SetText("Edit179", "1"));
  EXPECT_NO_THROW((void)form.Checked("RadioButton4"));
}

// RadioButton1 and RadioButton2 share a group and RadioButton4 is in another, so checking 2 clears
// only 1; check boxes are not grouped, so both stay set.
TEST(MapForm, CheckingARadioButtonUnchecksOnlyItsOwnGroup) {
  MapForm form;
  form.SetChecked("RadioButton1", true);
  form.SetChecked("RadioButton4", true);
  form.SetChecked("RadioButton2", true);
  EXPECT_FALSE(form.Checked("RadioButton1"));
  EXPECT_TRUE(form.Checked("RadioButton2"));
  EXPECT_TRUE(form.Checked("RadioButton4"));
  form.SetChecked("CheckBox1", true);
  form.SetChecked("CheckBox2", true);
  EXPECT_TRUE(form.Checked("CheckBox1"));
}

// Each Wait adds its duration to waited and appends its reason: 2000 ms plus 5000 ms gives 7000
// ms, reasons in call order, and onWait runs once per call.
TEST(MapForm, WaitsAreRecordedNotSlept) {
  MapForm form;
  int calls = 0;
  form.onWait = [&](std::chrono::milliseconds, std::string_view) { ++calls; };
  form.Wait(std::chrono::milliseconds(2000), "storing");
  form.Wait(std::chrono::milliseconds(5000), "applying");
  EXPECT_EQ(form.waited, std::chrono::milliseconds(7000));
  EXPECT_EQ(form.waitReasons, (std::vector<std::string>{"storing", "applying"}));
  EXPECT_EQ(calls, 2);
}

// Slider 0 tops out at 100, so 200 lands at 100 and Edit175 shows "100"; slider 4 bottoms out at
// 10, so 0 becomes 10 in TrackBar5 and Edit179.
TEST(Sliders, SetSliderClampsAndTheEditShowsThePosition) {
  MapForm form;
  const size_t sensitivity = 0;
  SetSlider(form, sensitivity, 200);
  EXPECT_EQ(form.Position("TrackBar1"), 100);
  EXPECT_EQ(form.Text("Edit175"), "100");
  // Same position again: the edit still follows (it may have been typed over).
  form.SetText("Edit175", "200");
  SetSlider(form, sensitivity, 100);
  EXPECT_EQ(form.Text("Edit175"), "100");
  SetSlider(form, 4, 0);
  EXPECT_EQ(form.Position("TrackBar5"), 10);
  EXPECT_EQ(form.Text("Edit179"), "10");
}

// Buttons 19 and 20 step TrackBar1 down and up, 23 steps TrackBar3 down and 28 steps TrackBar5 up.
TEST(Sliders, StepButtonsMapToTheirSliderAndDirection) {
  const std::tuple<int, const char*, int> cases[] = {
      {19, "TrackBar1", -1}, {20, "TrackBar1", +1}, {23, "TrackBar3", -1}, {28, "TrackBar5", +1}};
  for (auto [button, trackBar, expectedStep] : cases) {
    int step = 0;
    const std::optional<size_t> slider = SliderForButton(button, &step);
    ASSERT_TRUE(slider) << button;
    EXPECT_EQ(kSliderControls[*slider].trackBar, trackBar);
    EXPECT_EQ(step, expectedStep);
  }
  // Buttons 18 and 29 lie outside the step buttons, so there is no slider and step keeps the 5 set
  // here.
  int step = 5;
  EXPECT_FALSE(SliderForButton(18, &step));
  EXPECT_FALSE(SliderForButton(29, &step));
  EXPECT_EQ(step, 5);
}

}  // namespace
}  // namespace touch
