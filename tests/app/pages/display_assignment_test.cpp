#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/page_rig.h"

namespace touch::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr size_t kModeByte = 472;
constexpr int kMain = 1, kLeft = 5, kDown = 4;

TEST(DisplayButtons, SecondDisplayDownThenMainDisplay) {
  PageRig rig;
  rig.Detect();
  rig.sim.ClearTranscript();

  ASSERT_TRUE(rig.page.SpeedButtonClick(kDown).ok());
  EXPECT_EQ(rig.Stored(kModeByte), 0x30);
  EXPECT_TRUE(rig.form.Checked("RadioButton3"));
  EXPECT_FALSE(rig.form.Checked("RadioButton4"));
  EXPECT_EQ(rig.Commands(), WriteSequence());

  ASSERT_TRUE(rig.page.SpeedButtonClick(kMain).ok());
  EXPECT_EQ(rig.Stored(kModeByte), 0x31);
  EXPECT_TRUE(rig.form.Checked("RadioButton4"));
  EXPECT_TRUE(rig.form.Checked("RadioButton2"));  // the 'User' group's pair follows

  EXPECT_THAT(rig.form.messages, IsEmpty());
  for (std::string_view button : kEndUserButtons) EXPECT_TRUE(rig.form.Enabled(button)) << button;
  EXPECT_EQ(rig.form.waited, std::chrono::milliseconds(2 * 2000));
}

TEST(DisplayButtons, ApplyAfterLeftSendsTheModeByteWithoutTheDisplayCode) {
  PageRig rig;
  rig.Detect();
  ASSERT_TRUE(rig.page.SpeedButtonClick(kLeft).ok());
  ASSERT_EQ(rig.Stored(kModeByte), 0x40);
  ASSERT_TRUE(rig.page.Button18Click().ok());
  EXPECT_EQ(rig.Stored(kModeByte), 0x00);
}

TEST(DisplayButtons, WriteToTheLastAnsweringProductId) {
  PageRig rig({kAt(10147, 1), kAt(10147, 2)});
  rig.Detect();
  ASSERT_TRUE(rig.page.SpeedButtonClick(kDown).ok());
  EXPECT_EQ(rig.session.detectedVariant, 2);
  EXPECT_EQ(rig.link.LinkVendorId, 10147u);
  EXPECT_EQ(rig.link.LinkProductId, 2u);
}

// With no controller at all the buttons say to check the cable, as before.
TEST(DisplayButtons, NothingAttachedIsToldToCheckTheCable) {
  PageRig rig(Devices{});
  const Status result = rig.page.SpeedButtonClick(kDown);
  EXPECT_EQ(result.kind(), ErrorKind::kNoDevice);
  EXPECT_EQ(rig.form.messages,
            std::vector<std::string>{
                "No touch controller that supports a second display answered. Check that the "
                "touch screen's USB cable is plugged in and try again; nothing was changed."});
}

// Auto Detect found 8137/2 (variant 2); no 10147 controller answers the display buttons:
// the link goes back to 8137/2, so Read and Apply still reach the controller found.
TEST(DisplayButtons, UnreachableControllerIsToldAndNothingChanges) {
  PageRig rig({kAt(8137, 2)});
  rig.Detect();
  ASSERT_EQ(rig.session.detectedVariant, 2);
  rig.session.displayAssignment = 0x20;
  const bool mouseBefore = rig.form.Checked("RadioButton4");

  const Status result = rig.page.SpeedButtonClick(mouseBefore ? 2 : kMain);

  EXPECT_EQ(result.kind(), ErrorKind::kNoDevice);
  EXPECT_EQ(rig.session.detectedVariant, 2);
  EXPECT_EQ(rig.link.LinkVendorId, 8137u);
  EXPECT_EQ(rig.link.LinkProductId, 2u);
  // The controller there is named: it is attached, it only drives no second display.
  EXPECT_EQ(
      rig.form.messages,
      std::vector<std::string>{
          "The touch controller attached (8137:2) does not drive a second display, so it cannot "
          "be assigned to one; the display buttons need a controller that does (10147:1, "
          "10147:2 or 10147:3). Nothing was changed."});
  EXPECT_EQ(rig.sim.erases, 0);
  EXPECT_EQ(rig.form.Checked("RadioButton4"), mouseBefore);
  EXPECT_EQ(rig.form.Checked("RadioButton3"), !mouseBefore);
  EXPECT_EQ(rig.session.displayAssignment, 0x20);
  EXPECT_TRUE(rig.form.Enabled("SpeedButton1"));

  // The controller found by Auto Detect still answers Apply (of a setting it does not hold).
  rig.form.messages.clear();
  rig.form.SetPosition("TrackBar1", 55);
  rig.page.TrackBarChange(1);
  EXPECT_TRUE(rig.page.Button18Click().ok());
  EXPECT_EQ(rig.sim.burns, 1);
}

// A controller at 10147/1 that this user may not open: the message names the fix, not
// "no controller", and names the product id that is there.
TEST(DisplayButtons, ControllerThatMayNotBeOpenedIsToldWithTheFix) {
  PageRig rig({kAt(10147, 1)});
  rig.Detect();
  rig.sim.faults.refuseOpen = true;
  const int erasesBefore = rig.sim.erases;

  const Status result = rig.page.SpeedButtonClick(kDown);

  EXPECT_FALSE(result.ok());
  EXPECT_EQ(rig.link.LinkProductId, 1u);
  ASSERT_EQ(rig.form.messages.size(), 1u);
  EXPECT_THAT(rig.form.messages[0], HasSubstr("udev rule"));
  EXPECT_EQ(rig.sim.erases, erasesBefore);
}

TEST(DisplayButtons, NoBurnWhenAWriteDataIsRefused) {
  int position = -1;
  {
    PageRig dry;
    dry.Detect();
    dry.sim.ClearTranscript();
    ASSERT_TRUE(dry.page.SpeedButtonClick(kDown).ok());
    position = dry.PositionOf(kCmdWriteData, 9);
  }
  PageRig rig;
  rig.Detect();
  rig.sim.faults.failFromReport = rig.sim.transfers + position;

  EXPECT_FALSE(rig.page.SpeedButtonClick(kDown).ok());

  EXPECT_EQ(rig.sim.burns, 0);
  EXPECT_THAT(rig.form.messages, Contains(HasSubstr("The parameters were not written")));
  EXPECT_EQ(rig.session.displayAssignment, 0);  // the choice was not stored
}

}  // namespace
}  // namespace touch::test
