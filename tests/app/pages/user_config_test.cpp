#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "app/pages/messages.h"
#include "app/pages/page_codec.h"
#include "app/pages/slider_controls.h"
#include "model/sliders.h"
#include "ops/jobs.h"
#include "support/page_rig.h"

namespace touch::test {
namespace {

using ::testing::HasSubstr;

constexpr size_t kModeByte = 472;

void ExpectSlider(const MapForm& form, int index, int position) {
  const SliderControls& slider = kSliderControls[static_cast<size_t>(index - 1)];
  EXPECT_EQ(form.Position(slider.trackBar), position) << slider.trackBar;
  EXPECT_EQ(form.Text(slider.edit), std::to_string(position)) << slider.edit;
}

TEST(UserConfig, RefreshHoldsAControllerValueWithinTheSliderRange) {
  PageRig rig;
  rig.SetStored(7, 200);  // Sensitivity
  rig.Detect();
  ExpectSlider(rig.form, 1, 100);
  EXPECT_EQ(rig.form.Text("Edit8"), "200");  // the page shows what the controller holds
}

TEST(UserConfig, HoldingAStepButtonMovesOncePerTickPlusTheClosingClick) {
  PageRig rig;
  SetSlider(rig.form, 4, 10);  // "Initial Contact " at its minimum
  rig.page.StepButtonMouseDown(28);
  EXPECT_TRUE(rig.form.Enabled("Timer1"));
  for (int tick = 0; tick < 10; ++tick) rig.page.Timer1Timer();
  rig.page.StepButtonMouseUp(28);
  EXPECT_FALSE(rig.form.Enabled("Timer1"));
  rig.page.StepButtonClick(28);

  ExpectSlider(rig.form, 5, 21);
  rig.page.Timer1Timer();  // a tick that arrives after the release
  ExpectSlider(rig.form, 5, 21);
}

TEST(UserConfig, StepPastAnEndChangesNothing) {
  PageRig rig;
  SetSlider(rig.form, 0, 1);
  SetSlider(rig.form, 2, 10);
  rig.page.StepButtonClick(19);  // "<" of Sensitivity at 1
  rig.page.StepButtonMouseDown(19);
  rig.page.Timer1Timer();
  rig.page.StepButtonMouseUp(19);
  rig.page.StepButtonClick(24);  // ">" of Right Click Delay at 10

  ExpectSlider(rig.form, 1, 1);
  ExpectSlider(rig.form, 3, 10);
}

TEST(UserConfig, StepsGoToTheirOwnSliderAndPageEdit) {
  PageRig rig;
  const int start[] = {15, 20, 5, 6, 35};
  for (size_t i = 0; i < kSliders.size(); ++i) SetSlider(rig.form, i, start[i]);
  for (int number = 19; number <= 28; ++number) rig.page.StepButtonClick(number);
  rig.page.StepButtonClick(22);
  rig.page.StepButtonClick(18);  // not a step button
  rig.page.StepButtonClick(29);

  for (int index = 1; index <= 5; ++index) {
    ExpectSlider(rig.form, index, start[index - 1] + (index == 2 ? 1 : 0));
  }
}

TEST(UserConfig, TrackBarChangeShowsThePositionAndLeavesThePageEdit) {
  PageRig rig;
  rig.form.SetText("Edit15", "9");
  rig.form.SetPosition("TrackBar3", 7);
  rig.page.TrackBarChange(3);
  EXPECT_EQ(rig.form.Text("Edit177"), "7");
  EXPECT_EQ(rig.form.Text("Edit15"), "9");
}

// End-user Default restores the controller's defaults and then shows what it holds, not the
// settings file's numbers it may not hold.
TEST(UserConfig, DefaultShowsWhatTheControllerHoldsAfterTheRestore) {
  PageRig rig;
  rig.Detect();
  SetSlider(rig.form, 0, 90);
  rig.sim.ClearTranscript();

  ASSERT_TRUE(rig.ops.DefaultParameter().ok());

  EXPECT_EQ(rig.sim.restores, 1);
  const std::vector<uint8_t> commands = rig.Commands();
  const auto restore = std::find(commands.begin(), commands.end(), 0x94);
  ASSERT_NE(restore, commands.end());
  EXPECT_NE(std::find(restore, commands.end(), 0x91), commands.end()) << "no read after it";
  for (size_t i = 0; i < kSliders.size(); ++i) {
    const int held = rig.sim.ram()[kParameterArea + kSliders[i].offset];
    ExpectSlider(rig.form, static_cast<int>(i) + 1,
                 std::clamp(held, kSliders[i].minimum, kSliders[i].maximum));
  }
  EXPECT_EQ(rig.session.image[kSliders[0].offset],
            rig.sim.ram()[kParameterArea + kSliders[0].offset]);
}

TEST(UserConfig, DefaultWithoutControllerGivesTheSettingsDefaults) {
  PageRig rig;
  rig.Detect();
  ASSERT_TRUE(rig.form.Checked("CheckBox8"));  // the controller had it on
  SetSlider(rig.form, 0, 90);
  rig.sim.faults.absent = true;

  EXPECT_EQ(rig.ops.DefaultParameter().kind(), ErrorKind::kNoDevice);

  const int expected[] = {20, 30, 2, 5, 30};
  for (int index = 1; index <= 5; ++index) ExpectSlider(rig.form, index, expected[index - 1]);
  EXPECT_FALSE(rig.form.Checked("CheckBox8"));
  EXPECT_EQ(rig.sim.restores, 0);
}

TEST(Apply, SendsWhatTheSlidersShowWithoutTheDisplayCode) {
  PageRig rig;
  rig.Detect();
  rig.session.displayAssignment = 0x30;  // left over from a display button
  rig.form.SetPosition("TrackBar1", 55);
  rig.page.TrackBarChange(1);
  rig.sim.ClearTranscript();
  rig.form.waited = {};

  const Status result = rig.page.Button18Click();

  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(rig.Commands(), WriteSequence());
  EXPECT_EQ(rig.sim.ram()[kParameterArea + 7], 55);
  EXPECT_EQ(rig.Stored(7), 55);
  EXPECT_EQ(rig.Stored(kModeByte) & 0xF0, 0);
  EXPECT_EQ(rig.session.displayAssignment, 0);
  EXPECT_EQ(rig.form.waited, std::chrono::milliseconds(2000 + 5000));
  EXPECT_EQ(rig.form.messages, std::vector<std::string>{std::string(kApplyFinished)});
  for (const char* button : {"Button15", "Button16", "Button17", "Button18"}) {
    EXPECT_TRUE(rig.form.Enabled(button)) << button;
  }
  EXPECT_FALSE(rig.link.deviceOpen());
}

// The controller shows what the page shows already: Apply writes and burns it all the same,
// since a read shows the working copy, not what is stored.
TEST(Apply, WritesAControllerThatShowsTheSettingsAlready) {
  PageRig rig;
  rig.Detect();
  rig.form.SetPosition("TrackBar1", 55);
  rig.page.TrackBarChange(1);
  ASSERT_TRUE(rig.page.Button18Click().ok());
  ASSERT_EQ(rig.sim.burns, 1);
  rig.form.messages.clear();
  rig.sim.ClearTranscript();

  ASSERT_TRUE(rig.page.Button18Click().ok());

  EXPECT_EQ(rig.sim.erases, 2);
  EXPECT_EQ(rig.sim.burns, 2);
  EXPECT_EQ(rig.form.messages, std::vector<std::string>{std::string(kApplyFinished)});
  EXPECT_TRUE(rig.form.statuses.empty());
  EXPECT_EQ(rig.Stored(7), 55);
}

TEST(Apply, SaysSoWhenTheControllerCannotBeOpened) {
  PageRig rig;
  rig.Detect();
  rig.session.displayAssignment = 0x20;
  rig.sim.faults.absent = true;

  const Status result = rig.page.Button18Click();

  EXPECT_EQ(result.kind(), ErrorKind::kNoDevice);
  ASSERT_EQ(rig.form.messages.size(), 1u);
  EXPECT_THAT(rig.form.messages[0], HasSubstr("No controller"));
  EXPECT_EQ(rig.sim.erases, 0);
  EXPECT_EQ(rig.session.displayAssignment, 0x20);  // the controller still holds it
  EXPECT_TRUE(rig.form.Enabled("Button18"));
}

// Erase has cleared the stored copy; burning a block that arrived only in part would
// make that the controller's parameters.
TEST(Apply, NoBurnUnlessEveryWriteDataWasAccepted) {
  struct Case {
    uint8_t command;
    int occurrence;
  };
  // Set Pointer #48 is Set's own: the 48 before it read the area for the backup.
  for (const Case fault : {Case{kCmdErase, 0}, Case{kCmdSetPointer, 48}, Case{kCmdWriteData, 0},
                           Case{kCmdWriteData, 15}}) {
    SCOPED_TRACE(testing::Message() << std::hex << int{fault.command} << " #" << fault.occurrence);
    int position = -1;
    {
      PageRig dry;
      dry.Detect();
      // A setting the controller does not hold yet: Apply leaves a holder alone.
      dry.form.SetPosition("TrackBar1", 55);
      dry.page.TrackBarChange(1);
      dry.sim.ClearTranscript();
      ASSERT_TRUE(dry.page.Button18Click().ok());
      position = dry.PositionOf(fault.command, fault.occurrence);
      ASSERT_GE(position, 0);
    }
    PageRig rig;
    rig.Detect();
    rig.form.SetPosition("TrackBar1", 55);
    rig.page.TrackBarChange(1);
    rig.sim.faults.failFromReport = rig.sim.transfers + position;

    const Status result = rig.page.Button18Click();

    EXPECT_FALSE(result.ok());
    EXPECT_EQ(rig.sim.burns, 0);
    // One message box, saying what was not written and, once Erase went through, that the
    // controller may hold erased parameters.
    ASSERT_EQ(rig.form.messages.size(), 1u);
    EXPECT_THAT(rig.form.messages[0], HasSubstr("The parameters were not written"));
    EXPECT_EQ(rig.form.messages[0].find("may now be erased") != std::string::npos,
              fault.command != kCmdErase);
    // The backup made before Erase is named, so the user can write it back.
    if (fault.command != kCmdErase) {
      EXPECT_THAT(rig.form.messages[0], HasSubstr(rig.backups.string()));
    }
    EXPECT_FALSE(rig.link.deviceOpen());
    EXPECT_TRUE(rig.form.Enabled("Button15"));
  }
}

// Apply writes a typed change of what the view lets the user set: in the compact view the
// page's own edit counts, and a text there that is not a number is reported before anything is
// sent. A field of a page the view does not show is no part of the change: the controller keeps
// its byte as it holds it.
TEST(Apply, TextThatIsNotANumberIsReportedBeforeAnythingIsErased) {
  {
    PageRig rig;
    rig.session.view = View::kCompact;
    rig.Detect();
    rig.form.SetText("Edit8", "12q");
    rig.sim.ClearTranscript();

    EXPECT_EQ(rig.page.Button18Click().kind(), ErrorKind::kBadInput);
    EXPECT_EQ(rig.form.messages,
              std::vector<std::string>{"'12q' is not a valid integer value for Sensitivity on "
                                       "the page 'Performance Config'."});
    EXPECT_TRUE(rig.sim.transcript.empty());
    EXPECT_EQ(rig.sim.erases, 0);
  }
  constexpr size_t kDistanceLongLimit = 10;  // two bytes
  PageRig rig;
  rig.Detect();
  const uint8_t low = rig.Stored(kDistanceLongLimit);
  const uint8_t high = rig.Stored(kDistanceLongLimit + 1);
  rig.form.SetText("Edit11", "12q");
  rig.form.SetPosition("TrackBar1", 55);
  rig.page.TrackBarChange(1);
  ASSERT_TRUE(rig.page.Button18Click().ok());
  EXPECT_EQ(rig.Stored(7), 55);
  EXPECT_EQ(rig.Stored(kDistanceLongLimit), low);
  EXPECT_EQ(rig.Stored(kDistanceLongLimit + 1), high);
}

// Another program (touchctl set, another window) writes Right Click Delay over its own link
// while the window's pages show what they read before; answers the value it wrote.
int ChangeBehindTheWindow(PageRig& rig) {
  const SliderSpec& delay = kSliders[2];
  const int value = rig.sim.ram()[kParameterArea + delay.offset] % delay.maximum + 1;
  DeviceLink other(rig.sim);
  other.LinkVendorId = rig.link.LinkVendorId;
  other.LinkProductId = rig.link.LinkProductId;
  RecordingWaiter waiter;
  WaiterSink sink(waiter);
  const ParameterChange change{.entry = &SliderEntry(delay), .value = value};
  EXPECT_TRUE(ChangeParameters(ControllerService(other), std::span(&change, 1),
                               {.take = false, .folder = {}, .area = nullptr}, sink)
                  .ok());
  return value;
}

// The user moves the Sensitivity slider.
void MoveSensitivity(PageRig& rig, int sensitivity) {
  rig.form.SetPosition(kSliderControls[0].trackBar, sensitivity);
  rig.page.TrackBarChange(1);
}

// The page's two writes that compose their image from what the page shows.
struct PageWrite {
  const char* name;
  Status (*press)(PageRig&);
};
const PageWrite kPageWrites[] = {
    {"Set", [](PageRig& rig) { return rig.ops.SetParameter(); }},
    {"Apply", [](PageRig& rig) { return rig.page.Button18Click(); }},
};

uint8_t Held(PageRig& rig, const SliderSpec& slider) {
  return rig.sim.ram()[kParameterArea + slider.offset];
}

// Another program wrote since the Read: the user is asked. No sends nothing after the job's
// read and the page shows what the controller holds; Yes writes the page over it.
TEST(PagesFromAnotherArea, AsksBeforeWritingThePageOverIt) {
  for (const PageWrite& write : kPageWrites) {
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(std::string(write.name) + (yes ? ", Yes" : ", No"));
      PageRig rig;
      rig.Detect();
      const uint8_t sensitivity = Held(rig, kSliders[0]);
      const uint8_t shownDelay = Held(rig, kSliders[2]);
      const int delay = ChangeBehindTheWindow(rig);
      MoveSensitivity(rig, 55);
      rig.sim.ClearTranscript();
      rig.form.confirmAnswer = yes;

      const Status result = write.press(rig);

      EXPECT_EQ(rig.form.questions, std::vector<std::string>{StalePagesQuestion()});
      if (yes) {
        ASSERT_TRUE(result.ok()) << result.message();
        EXPECT_EQ(Held(rig, kSliders[0]), 55);
        EXPECT_EQ(Held(rig, kSliders[2]), shownDelay);  // the page's value, as the user chose
        continue;
      }
      EXPECT_EQ(result.kind(), ErrorKind::kDeclined);
      EXPECT_EQ(rig.Commands(), std::vector<uint8_t>(48, kCmdSetPointer));  // the read alone
      EXPECT_EQ(Held(rig, kSliders[0]), sensitivity);
      EXPECT_EQ(Held(rig, kSliders[2]), delay);
      EXPECT_EQ(rig.form.Text(kSliderControls[2].source), std::to_string(delay));
      ExpectSlider(rig.form, 3, delay);
      EXPECT_EQ(rig.form.statuses, std::vector<std::string>{StalePagesDeclinedText()});
      EXPECT_TRUE(rig.form.messages.empty());
      EXPECT_FALSE(rig.link.deviceOpen());

      // The page now shows what the controller holds: the next write asks nothing and keeps
      // the other program's value.
      MoveSensitivity(rig, 55);
      const Status again = write.press(rig);
      ASSERT_TRUE(again.ok()) << again.message();
      EXPECT_EQ(rig.form.questions.size(), 1u);
      EXPECT_EQ(Held(rig, kSliders[0]), 55);
      EXPECT_EQ(Held(rig, kSliders[2]), delay);
    }
  }
}

// Nothing changed behind the window: neither the first write nor the one after it (the page
// now made from what the first wrote) asks, nor one after the window's own Erase and Burn.
TEST(PagesFromAnotherArea, AsksNothingWhenTheControllerHoldsWhatThePageWasMadeFrom) {
  for (const PageWrite& write : kPageWrites) {
    SCOPED_TRACE(write.name);
    PageRig rig;
    rig.Detect();
    for (const int sensitivity : {55, 56}) {
      MoveSensitivity(rig, sensitivity);
      const Status result = write.press(rig);
      ASSERT_TRUE(result.ok()) << result.message();
      EXPECT_EQ(Held(rig, kSliders[0]), sensitivity);
    }
    ASSERT_TRUE(rig.ops.EraseParameter().ok());
    ASSERT_TRUE(rig.ops.BurnParameter().ok());
    MoveSensitivity(rig, 57);
    ASSERT_TRUE(write.press(rig).ok());
    EXPECT_EQ(Held(rig, kSliders[0]), 57);
    EXPECT_TRUE(rig.form.questions.empty());
  }
}

}  // namespace
}  // namespace touch::test
