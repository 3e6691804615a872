/*
 * These tests drive the calibrate button (Button12) and the TimerRR notice on Label178. A
 * successful press sends one calibrate report, shows the calibrating status in blue and enables
 * TimerRR; the third tick then restores the normal status and stops the timer. A failed press
 * shows a red status, and a failure notice follows either at once or on the next tick. Each test
 * calls TimerRRTimer by hand, so the number of ticks is exact.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/page_rig.h"

namespace touch::test {
namespace {

// Checks both the text and the colour of the status label, Label178.
void ExpectStatus(const MapForm& form, std::string_view text, Colour colour) {
  EXPECT_EQ(form.Text("Label178"), text);
  EXPECT_EQ(form.colours.at("Label178"), colour);
}

TEST(Calibration, SendsCalibrateOnceAndCountsTheNoticeDown) {
  PageRig rig;
  ASSERT_TRUE(rig.page.Button12Click().ok());

  EXPECT_EQ(rig.sim.calibrations, 1);
  ASSERT_EQ(rig.sim.transcript.size(), 1u);
  // Only the first six bytes of the one report are fixed; any bytes after them are not checked.
  const std::vector<uint8_t>& report = rig.sim.transcript[0].bytes;
  ASSERT_GE(report.size(), 6u);
  EXPECT_EQ(std::vector<uint8_t>(report.begin(), report.begin() + 6),
            (std::vector<uint8_t>{0x02, 0x00, 0x97, 0x02, 0x12, 0x34}));
  EXPECT_FALSE(rig.link.deviceOpen());
  ExpectStatus(rig.form, kStatusCalibrating, Colour::kBlue);
  EXPECT_TRUE(rig.form.Enabled("TimerRR"));

  struct Tick {
    std::string_view text;
    Colour colour;
    bool timerRuns;
  };
  // Two ticks keep the blue notice and the third ends it, turning the timer off.
  const Tick ticks[] = {{kStatusCalibrating, Colour::kBlue, true},
                        {kStatusCalibrating, Colour::kBlue, true},
                        {kStatusNormal, Colour::kWindowText, false}};
  int n = 0;
  for (const Tick& tick : ticks) {
    SCOPED_TRACE(++n);
    rig.page.TimerRRTimer();
    ExpectStatus(rig.form, tick.text, tick.colour);
    EXPECT_EQ(rig.form.Enabled("TimerRR"), tick.timerRuns);
  }
}

TEST(Calibration, WithoutControllerSaysNotFoundAndLeavesTheTimerOff) {
  PageRig rig;
  // With no controller, the result is kNoDevice with a message, the status is red "not found", and
  // no calibration is counted.
  rig.sim.faults.absent = true;
  const Status result = rig.page.Button12Click();

  EXPECT_EQ(result.kind(), ErrorKind::kNoDevice);
  EXPECT_FALSE(result.message().empty());
  ExpectStatus(rig.form, kStatusNotFound, Colour::kRed);
  EXPECT_FALSE(rig.form.Enabled("TimerRR"));
  EXPECT_EQ(rig.sim.calibrations, 0);
}

TEST(Calibration, FailedPressDuringTheNoticeTurnsIntoTheFailureNotice) {
  PageRig rig;
  ASSERT_TRUE(rig.page.Button12Click().ok());
  // After one tick a failed press shows "not found". The next tick replaces it with the failure
  // notice and stops the timer, instead of going on counting.
  rig.page.TimerRRTimer();
  rig.sim.faults.absent = true;

  EXPECT_FALSE(rig.page.Button12Click().ok());
  ExpectStatus(rig.form, kStatusNotFound, Colour::kRed);
  rig.page.TimerRRTimer();

  ExpectStatus(rig.form, kStatusFailureNotice, Colour::kRed);
  EXPECT_FALSE(rig.form.Enabled("TimerRR"));
}

TEST(Calibration, CommandThatIsNotSentStartsNoNotice) {
  PageRig rig;
  // failFromReport 0 fails the very first transfer, the calibrate report itself, so the failure
  // notice appears at once.
  rig.sim.faults.failFromReport = 0;
  const Status result = rig.page.Button12Click();

  EXPECT_EQ(result.kind(), ErrorKind::kTransfer);
  ExpectStatus(rig.form, kStatusFailureNotice, Colour::kRed);
  EXPECT_FALSE(rig.form.Enabled("TimerRR"));
}

TEST(Calibration, PressAgainRestartsTheCountdown) {
  PageRig rig;
  // A second press after two ticks starts the count again. Two more ticks still show calibrating,
  // the third returns to normal, and two calibrations were sent in all.
  ASSERT_TRUE(rig.page.Button12Click().ok());
  rig.page.TimerRRTimer();
  rig.page.TimerRRTimer();
  ASSERT_TRUE(rig.page.Button12Click().ok());
  rig.page.TimerRRTimer();
  rig.page.TimerRRTimer();
  ExpectStatus(rig.form, kStatusCalibrating, Colour::kBlue);
  rig.page.TimerRRTimer();
  ExpectStatus(rig.form, kStatusNormal, Colour::kWindowText);
  EXPECT_EQ(rig.sim.calibrations, 2);
}

// The step buttons have their own repeat state: using them while the notice runs must
// not leave "Please do not touch the screen" up for good.
TEST(Calibration, NoticeEndsAfterThreeTicksEvenWhenAStepButtonIsUsedMeanwhile) {
  PageRig rig;
  // TrackBar1 starts at 20 after Detect. Step button 20 is pressed, repeated once by Timer1,
  // released and clicked while TimerRR ticks three times in all.
  rig.Detect();
  ASSERT_TRUE(rig.page.Button12Click().ok());
  rig.page.StepButtonMouseDown(20);
  rig.page.Timer1Timer();
  rig.page.TimerRRTimer();
  rig.page.StepButtonMouseUp(20);
  rig.page.StepButtonClick(20);
  rig.page.TimerRRTimer();
  rig.page.TimerRRTimer();

  ExpectStatus(rig.form, kStatusNormal, Colour::kWindowText);
  EXPECT_FALSE(rig.form.Enabled("TimerRR"));
  EXPECT_EQ(rig.form.Position("TrackBar1"), 22);  // and the slider moved as it should
}

}  // namespace
}  // namespace touch::test
