/*
 * Tests the command-line path for user settings: checking a UserSettingsChange, parsing its
 * command-line words, applying it to a simulated controller, and finding which controller answers.
 * Each CliRun builds its own DeviceLink, Session, MapForm and ParameterOperations over one
 * controller. Runs made one after another therefore share only the controller's flash. The apply
 * tests read bytes of the stored parameter area after a run, and compare validation errors as
 * exact text. The AppliedImage test checks, over random starting images and both end-user views,
 * that the bytes actually written equal what AppliedImage predicts from the image read.
 */
#include "ops/user_settings_change.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "support/page_apply.h"
#include "support/page_rig.h"

namespace touch::test {
namespace {

using ::testing::HasSubstr;

// Offset, counted from kParameterArea, of the byte these tests read to see the effect of --mode
// and --display.
constexpr size_t kModeByte = 472;

// One touchctl run: a fresh link, session and form over the same controller.
struct CliRun {
  // The members are built in the order they are declared below: link, then session over link, then
  // form, then ops over session and form. Reordering the declarations would hand a member one that
  // is not built yet. userType defaults to 1, and the tests pass kCompactUserType to get the
  // compact view.
  CliRun(sim::SimulatedController& controller, uint32_t vendorId, uint32_t productId,
         int32_t userType = 1)
      : link(controller),
        session(link, Settings(vendorId, productId, userType)),
        ops(session, form) {}
  // Only userType, vendorId and productId are set; every other field keeps GeneralSettings'
  // default.
  static GeneralSettings Settings(uint32_t vendorId, uint32_t productId, int32_t userType) {
    GeneralSettings settings;
    settings.userType = userType;
    settings.vendorId = vendorId;
    settings.productId = productId;
    return settings;
  }
  // Goes through ApplyUserSettings, the same entry the tool uses, with this run's session, form
  // and ops.
  Status Apply(const UserSettingsChange& change) {
    return ApplyUserSettings(session, form, ops, change);
  }

  DeviceLink link;
  Session session;
  MapForm form;
  ParameterOperations ops;
};

// sliders[0] is the slot that validation reports as --sensitivity.
UserSettingsChange Sensitivity(int value) {
  UserSettingsChange change;
  change.sliders[0] = value;
  return change;
}

UserSettingsChange Display(int index) {
  UserSettingsChange change;
  change.display = index;
  return change;
}

// name becomes the generated test's name, so each case's name must be unique and a valid test-name
// identifier.
struct ValidationCase {
  const char* name;
  UserSettingsChange change;
  const char* error;  // empty: valid
};

class ChangeValidation : public ::testing::TestWithParam<ValidationCase> {};

// The exact message is compared, so any change to the wording of a ValidateChange error must be
// made here too.
TEST_P(ChangeValidation, NamesTheAllowedValues) {
  EXPECT_EQ(ValidateChange(GetParam().change), GetParam().error);
}

// sliders[4] is the slot that validation reports as --initial-contact, with its range of 10 to
// 250.
UserSettingsChange InitialContact(int value) {
  UserSettingsChange change;
  change.sliders[4] = value;
  return change;
}

UserSettingsChange RightClick(int value) {
  UserSettingsChange change;
  change.rightClickEnable = value;
  return change;
}

// Giving a display together with a mode trips the rule that --display must come alone.
UserSettingsChange DisplayAndMode() {
  UserSettingsChange change = Display(2);
  change.mode = TouchMode::kMouse;
  return change;
}

// The empty first argument gives the instantiation no prefix, and the lambda turns each case's
// name into its test name.
INSTANTIATE_TEST_SUITE_P(
    , ChangeValidation,
    ::testing::Values(
        ValidationCase{"SensitivityAtBothEnds", Sensitivity(100), ""},
        ValidationCase{"SensitivityBelow", Sensitivity(0),
                       "--sensitivity 0 is outside its range 1 to 100."},
        ValidationCase{"InitialContactAbove", InitialContact(251),
                       "--initial-contact 251 is outside its range 10 to 250."},
        ValidationCase{"InitialContactAtMinimum", InitialContact(10), ""},
        ValidationCase{"RightClickTwo", RightClick(2),
                       "--right-click-enable 2 is not allowed: give 0 or 1."},
        ValidationCase{"DisplayAlone", Display(5), ""},
        ValidationCase{"DisplayWithMode", DisplayAndMode(),
                       "--display cannot be combined with the settings or --mode: give it on "
                       "its own."},
        ValidationCase{"Nothing", UserSettingsChange{},
                       "Nothing to apply: give at least one setting, --mode or --display."}),
    [](const auto& info) { return std::string(info.param.name); });

// ParseDisplay matches case-sensitively, so "Left" gives nullopt. FindSlider gives nullptr for an
// unknown name such as "speed".
TEST(ChangeNames, ParseTheCommandLineWords) {
  EXPECT_EQ(ParseDisplay("main"), 1);
  EXPECT_EQ(ParseDisplay("left"), 5);
  EXPECT_EQ(ParseDisplay("Left"), std::nullopt);
  EXPECT_EQ(ParseTouchMode("mouse"), TouchMode::kMouse);
  EXPECT_EQ(ParseTouchMode("pen"), std::nullopt);
  ASSERT_NE(FindSlider("right-click-delay"), nullptr);
  EXPECT_EQ(FindSlider("right-click-delay")->offset, 15);
  EXPECT_EQ(FindSlider("speed"), nullptr);
}

// One change sets a slider, a switch and the mode together. Sensitivity 55 should land at
// stored[7], right-click-enable 0 at stored[60], and mouse mode at kModeByte as 0x01.
TEST(ApplyUserSettings, ChangesOnlyWhatWasGivenAndWritesLikeApply) {
  sim::SimulatedController controller({kAt(8137, 3)});
  CliRun run(controller, 8137, 3);
  UserSettingsChange change = Sensitivity(55);
  change.rightClickEnable = 0;
  change.mode = TouchMode::kMouse;

  const Status result = run.Apply(change);

  ASSERT_TRUE(result.ok()) << result.message();
  // Offsets in these tests are counted from kParameterArea in the controller's flash.
  const uint8_t* stored = controller.flash().data() + kParameterArea;
  EXPECT_EQ(stored[7], 55);
  EXPECT_EQ(stored[60], 0);
  EXPECT_EQ(stored[kModeByte], 0x01);
  EXPECT_EQ(stored[48], 30);  // untouched settings keep the controller's values
  EXPECT_EQ(stored[64], 30);
  // The form's last message must be kApplyFinished, the same one the page's own Apply ends with.
  EXPECT_EQ(run.form.messages.back(), kApplyFinished);
}

// In the compact view the 'User' group's edits are the ones in front; the command line's
// values must still be the ones sent.
TEST(ApplyUserSettings, CompactViewSendsTheGivenValuesToo) {
  // sliders[2] = 7 should land at stored[15], the offset FindSlider gives for "right-click-delay".
  // This holds even though the compact view puts the User group's edits in front.
  sim::SimulatedController controller({kAt(8137, 3)});
  CliRun run(controller, 8137, 3, kCompactUserType);
  UserSettingsChange change = Sensitivity(55);
  change.sliders[2] = 7;
  change.mode = TouchMode::kMouse;

  ASSERT_TRUE(run.Apply(change).ok());

  const uint8_t* stored = controller.flash().data() + kParameterArea;
  EXPECT_EQ(stored[7], 55);
  EXPECT_EQ(stored[15], 7);
  EXPECT_EQ(stored[kModeByte], 0x01);
}

// A rejected change reports kBadInput with the ValidateChange text. The empty transcript shows
// that nothing at all reached the controller.
TEST(ApplyUserSettings, InvalidChangeSendsNothing) {
  sim::SimulatedController controller({kAt(8137, 3)});
  CliRun run(controller, 8137, 3);
  const Status result = run.Apply(Sensitivity(101));
  EXPECT_EQ(result.kind(), ErrorKind::kBadInput);
  EXPECT_EQ(result.message(), "--sensitivity 101 is outside its range 1 to 100.");
  EXPECT_TRUE(controller.transcript.empty());
}

TEST(ApplyUserSettings, FailedReadWritesNothing) {
  sim::SimulatedController controller({kAt(8137, 3)});
  // This fault makes the controller fail partway through the transfer, so the run ends with
  // kTransfer and must not have erased any flash.
  controller.faults.failFromReport = 20;
  CliRun run(controller, 8137, 3);
  const Status result = run.Apply(Sensitivity(40));
  EXPECT_EQ(result.kind(), ErrorKind::kTransfer);
  EXPECT_FALSE(result.message().empty());
  EXPECT_EQ(controller.erases, 0);
}

TEST(ApplyUserSettings, AbsentControllerIsNamed) {
  sim::SimulatedController controller({kAt(8137, 3)});
  // The controller answers as 8137/3, but the run asks for 8137/2, so no controller matches and
  // kNoDevice names that.
  CliRun run(controller, 8137, 2);
  const Status result = run.Apply(Sensitivity(40));
  EXPECT_EQ(result.kind(), ErrorKind::kNoDevice);
  EXPECT_THAT(result.message(), HasSubstr("No controller"));
}

// The display code the controller holds stands in for the window's memory of the last
// display button.
TEST(ApplyUserSettings, DisplayDownThenMainInSeparateRuns) {
  // Each CliRun lives in its own block, so it is destroyed before the next run starts; only the
  // flash carries state between runs. The mode byte is expected to read 0x30 after display 4, 0x31
  // after display 1, and 0x00 after touch mode.
  sim::SimulatedController controller({kAt(10147, 1)});
  {
    CliRun run(controller, 10147, 1);
    ASSERT_TRUE(run.Apply(Display(4)).ok());
  }
  EXPECT_EQ(controller.flash()[kParameterArea + kModeByte], 0x30);
  {
    CliRun run(controller, 10147, 1);
    ASSERT_TRUE(run.Apply(Display(1)).ok());
  }
  EXPECT_EQ(controller.flash()[kParameterArea + kModeByte], 0x31);
  {
    CliRun run(controller, 10147, 1);
    UserSettingsChange touch;
    touch.mode = TouchMode::kTouch;
    ASSERT_TRUE(run.Apply(touch).ok());
  }
  EXPECT_EQ(controller.flash()[kParameterArea + kModeByte], 0x00);
}

// touchctl's apply writes AppliedImage; for any image the controller may hold, in both
// end-user views, that must be what the page's own Apply and display buttons write.
TEST(AppliedImage, IsWhatThePageWrites) {
  UserSettingsChange many = Sensitivity(55);
  many.sliders[3] = 9;
  many.rightClickEnable = 1;
  many.mode = TouchMode::kMouse;
  UserSettingsChange touch;
  touch.mode = TouchMode::kTouch;
  const UserSettingsChange changes[] = {many, touch, Display(1), Display(3), Display(4)};
  // The fixed seed makes the random images, and so any failure, repeat from run to run.
  std::mt19937 random(5);
  for (const int32_t userType : {1, kCompactUserType}) {
    for (size_t c = 0; c < std::size(changes); ++c) {
      for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("user type " + std::to_string(userType) + ", change " + std::to_string(c) +
                     ", round " + std::to_string(round));
        // A fresh controller each round starts every apply from its own random image.
        sim::SimulatedController controller({kAt(10147, 1)});
        auto flash = controller.flash();
        ParameterImage read{};
        // random() yields 32 bits, and the cast keeps only the low byte.
        for (uint8_t& byte : read) byte = static_cast<uint8_t>(random());
        std::copy(read.begin(), read.end(), flash.begin() + kParameterArea);
        // The modified copy of the flash is loaded back, because the flash was taken by value.
        controller.LoadFlash(flash);
        CliRun run(controller, 10147, 1, userType);
        ASSERT_TRUE(run.Apply(changes[c]).ok());
        // The prediction uses the view the session actually chose for this userType, so both views
        // are checked against the same function.
        const ParameterImage expected = AppliedImage(read, changes[c], run.session.view);
        // Only the first kSetBlockBytes bytes of the parameter area are compared.
        for (size_t i = 0; i < kSetBlockBytes; ++i) {
          ASSERT_EQ(int{controller.flash()[kParameterArea + i]}, int{expected[i]}) << "byte " << i;
        }
      }
    }
  }
}

TEST(DetectController, ReportsWhatAutoDetectFound) {
  // Two controllers answer, and the run is set for 8137/3, which neither one is. DetectController
  // must still report the 10147/1 one, with its checksum and version text exactly as formatted.
  sim::SimulatedController controller({kAt(8137, 2), kAt(10147, 1)});
  CliRun run(controller, 8137, 3);

  const DetectedController found = DetectController(run.session, run.form, run.ops);

  ASSERT_TRUE(found.result.ok()) << found.result.message();
  EXPECT_EQ(found.vendorId, 10147u);
  EXPECT_EQ(found.productId, 1u);
  EXPECT_EQ(found.checksum, "0X 51A2B3C, PASS");
  EXPECT_TRUE(found.pass);
  EXPECT_EQ(found.version, "VT2.01.5");
}

TEST(DetectController, NothingAnsweringIsAnError) {
  // The only controller present has vendor id 0x1234, and detection must fail with kNoDevice,
  // saying that no controller answered.
  sim::SimulatedController controller({kAt(0x1234, 1)});
  CliRun run(controller, 8137, 3);

  const DetectedController found = DetectController(run.session, run.form, run.ops);

  EXPECT_EQ(found.result.kind(), ErrorKind::kNoDevice);
  EXPECT_THAT(found.result.message(), HasSubstr("No controller answered"));
}

}  // namespace
}  // namespace touch::test
