/*
 * These tests drive the page's auto-detect (Button15), end-user read (Button16) and Link
 * (Button11) against a PageRig whose simulated controller answers only at the vendor/product pairs
 * given to it. Each test builds its own rig and may set faults in rig.sim.faults, type ids or
 * change the simulated flash. It then clicks once and checks the result. The checks cover the
 * returned Status, the ids left in the link, whether the link is still open, the message list,
 * label texts and colours, and which buttons are unlocked.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/result_codes.h"
#include "support/page_rig.h"

namespace touch::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// This is the text both checksum labels show when the hardware and software checksum words agree.
constexpr const char* kPassText = "0X 51A2B3C, PASS";

// kEndUserButtons and ButSet follow the unlock state; ButRead stays enabled either way.
void ExpectUnlocked(const MapForm& form, bool unlocked) {
  for (std::string_view button : kEndUserButtons) {
    EXPECT_EQ(form.Enabled(button), unlocked) << button;
  }
  EXPECT_EQ(form.Enabled("ButSet"), unlocked);
  EXPECT_TRUE(form.Enabled("ButRead"));
}

// Two pairs answer, and the link ends on the later one, 10147/1. The link was closed on entry, so
// it is closed again afterwards. The grid cell and the slider position of 20 come from the
// controller's image.
TEST(AutoDetect, LastAnsweringPairWinsAndThePageIsUnlocked) {
  PageRig rig({kAt(8137, 2), kAt(10147, 1)});
  rig.Detect();

  EXPECT_EQ(rig.session.detectedVariant, 4);
  EXPECT_EQ(rig.link.LinkVendorId, 10147u);
  EXPECT_EQ(rig.link.LinkProductId, 1u);
  EXPECT_FALSE(rig.link.deviceOpen());
  ExpectUnlocked(rig.form, true);
  for (const char* label : {"Label177", "Label181"}) {
    EXPECT_EQ(rig.form.Text(label), kPassText) << label;
    EXPECT_EQ(rig.form.colours.at(label), Colour::kWindowText) << label;
  }
  EXPECT_EQ(rig.form.Text("Label180"), "VT2.01.5");
  EXPECT_EQ(rig.form.Cell(1, 1), "01");  // the grid came from the controller's bank
  EXPECT_EQ(rig.form.Position("TrackBar1"), 20);
  EXPECT_EQ(rig.form.Text("Edit175"), "20");
  EXPECT_THAT(rig.form.messages, IsEmpty());
}

TEST(AutoDetect, FailingChecksumStillUnlocksThePageAndShowsRed) {
  PageRig rig;
  auto flash = rig.sim.flash();
  // Only the software word is changed, so the checksums differ. The page still unlocks, but both
  // labels turn red and lastChecksum reports no pass.
  flash[sim::kSimChecksumWords + 4] = 0x3D;  // SW word differs from the HW word
  rig.sim.LoadFlash(flash);

  rig.Detect();

  ExpectUnlocked(rig.form, true);
  for (const char* label : {"Label177", "Label181"}) {
    EXPECT_EQ(rig.form.Text(label), "HW:0X 51A2B3C, SW:0X 51A2B3D, FAIL") << label;
    EXPECT_EQ(rig.form.colours.at(label), Colour::kRed) << label;
  }
  ASSERT_TRUE(rig.page.lastChecksum().has_value());
  EXPECT_FALSE(rig.page.lastChecksum()->pass);
}

TEST(AutoDetect, NoControllerLeavesThePageLockedAndSaysNothing) {
  // Only 0x1234/1 answers, so no probe finds the controller. The result is kNoDevice with no
  // message, and the link keeps the last pair it tried, 10147/3.
  PageRig rig({kAt(0x1234, 1)});
  const Status result = rig.page.Button15Click();

  EXPECT_EQ(result.kind(), ErrorKind::kNoDevice);
  EXPECT_EQ(rig.session.detectedVariant, 0);
  EXPECT_EQ(rig.link.LinkVendorId, 10147u);  // the last probe
  EXPECT_EQ(rig.link.LinkProductId, 3u);
  ExpectUnlocked(rig.form, false);
  EXPECT_THAT(rig.form.messages, IsEmpty());
}

TEST(AutoDetect, ControllerThatMayNotBeOpenedIsExplained) {
  // The controller is found at 8137/3, but opening it is refused. The one message names a udev
  // rule and the id in hex, since 8137 is 0x1fc9.
  PageRig rig({kAt(8137, 3)});
  rig.sim.faults.refuseOpen = true;
  const Status result = rig.page.Button15Click();

  EXPECT_FALSE(result.ok());
  ASSERT_EQ(rig.form.messages.size(), 1u);
  EXPECT_THAT(rig.form.messages[0], HasSubstr("udev rule"));
  EXPECT_THAT(rig.form.messages[0], HasSubstr("1fc9:0003"));
  EXPECT_EQ(rig.link.LinkProductId, 3u);
  ExpectUnlocked(rig.form, false);
}

TEST(AutoDetect, TypedIdThatIsNotANumberStopsBeforeTheDevice) {
  PageRig rig;
  // "3x" fails the integer parse. The exact message is shown, Edit173 is brought into view, the
  // link ids stay as they were, and nothing is sent to the device.
  rig.form.SetText("Edit173", "3x");
  const Status result = rig.page.Button15Click();

  EXPECT_EQ(result.kind(), ErrorKind::kBadInput);
  EXPECT_EQ(rig.form.messages,
            std::vector<std::string>{
                "'3x' is not a valid integer value for Pid on the page 'Performance Config'."});
  EXPECT_EQ(rig.form.shownControls, std::vector<std::string>{"Edit173"});
  EXPECT_EQ(rig.link.LinkVendorId, 10147u);  // untouched
  EXPECT_EQ(rig.link.LinkProductId, 1u);
  EXPECT_THAT(rig.sim.transcript, IsEmpty());
}

// A read that breaks off must not put zeros on the pages: everything stays as it was.
TEST(AutoDetect, FailedTransfersLeavePagesImageAndGridAsTheyWere) {
  // Where the checksum read starts: after the 48 blocks of the parameter area.
  int areaTransfers = 0;
  {
    // A separate rig counts the transfers one full parameter block read takes, which is where the
    // checksum read begins.
    PageRig probe;
    ASSERT_EQ(probe.link.ConnectDevice(), ConnectResult::kOpen);
    ParameterImage image{};
    ASSERT_EQ(probe.session.controller().ReadParameterBlock(image), kOk);
    areaTransfers = probe.sim.transfers;
  }
  // The failure hits the first transfer, one in the middle, the last of the parameter area, or the
  // first of the checksum read. Each rig first marks Edit8, cell (1,1) and image[7], so any
  // overwrite shows.
  for (int failAt : {0, 7, areaTransfers - 1, areaTransfers}) {
    SCOPED_TRACE(failAt);
    PageRig rig;
    rig.form.SetText("Edit8", "77");
    rig.form.SetCell(1, 1, "AB");
    rig.session.image[7] = 77;
    const ParameterImage before = rig.session.image;
    // failFromReport makes the simulator fail every transfer from that index on.
    rig.sim.faults.failFromReport = failAt;

    const Status result = rig.page.Button15Click();

    EXPECT_EQ(result.kind(), ErrorKind::kTransfer);
    ASSERT_EQ(rig.form.messages.size(), 1u);
    EXPECT_THAT(rig.form.messages[0], HasSubstr("Reading the controller's parameters failed"));
    EXPECT_EQ(rig.form.Text("Edit8"), "77");
    EXPECT_EQ(rig.form.Cell(1, 1), "AB");
    EXPECT_EQ(rig.session.image, before);
    EXPECT_EQ(rig.form.Text("Label177"), "");
    EXPECT_EQ(rig.form.Text("Label180"), "");
    ExpectUnlocked(rig.form, false);
    EXPECT_FALSE(rig.link.deviceOpen());
  }
}

// A link that was already open before detection is left open, while the earlier test shows a
// closed one being closed again.
TEST(AutoDetect, LinkOpenOnEntryStaysOpen) {
  PageRig rig;
  ASSERT_EQ(rig.link.ConnectDevice(), ConnectResult::kOpen);
  rig.Detect();
  EXPECT_TRUE(rig.link.deviceOpen());
}

TEST(EndUserRead, RepeatsTheChecksumVerdictBesideTheVersion) {
  // After a passing detection, the first checksum word is changed and the end-user read is run.
  // Label181 must repeat Label177's new FAIL verdict, in red.
  PageRig rig;
  rig.Detect();
  auto flash = rig.sim.flash();
  flash[sim::kSimChecksumWords] = 0x3D;
  rig.sim.LoadFlash(flash);

  ASSERT_TRUE(rig.page.Button16Click().ok());

  EXPECT_THAT(rig.form.Text("Label181"), EndsWith(", FAIL"));
  EXPECT_EQ(rig.form.Text("Label181"), rig.form.Text("Label177"));
  EXPECT_EQ(rig.form.colours.at("Label181"), Colour::kRed);
}

TEST(LinkButtonRefused, KeepsTheFixedTextAndAddsTheFix) {
  PageRig rig;
  rig.sim.faults.refuseOpen = true;
  rig.form.SetText("Edit173", "1");
  EXPECT_FALSE(rig.page.Button11Click().ok());
  ASSERT_EQ(rig.form.messages.size(), 1u);
  // The fixed failure text comes first, then a newline, then the udev advice.
  EXPECT_THAT(rig.form.messages[0], StartsWith(std::string(kLinkFailed) + "\n"));
  EXPECT_THAT(rig.form.messages[0], HasSubstr("udev rule"));
}

struct LinkCase {
  const char* name;
  const char* productId;
  bool connects;
};

// Product id 1 answers and 2 does not. ButRead starts disabled and is enabled only when the link
// succeeds, and the typed id always ends up in the link.
class LinkButton : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkButton, TellsTheOutcomeAndKeepsTheTypedIds) {
  PageRig rig;
  rig.form.SetEnabled("ButRead", false);
  rig.form.SetText("Edit173", GetParam().productId);
  const Status result = rig.page.Button11Click();

  EXPECT_EQ(result.ok(), GetParam().connects);
  EXPECT_EQ(rig.form.messages,
            std::vector<std::string>{std::string(GetParam().connects ? kLinkOk : kLinkFailed)});
  EXPECT_EQ(rig.form.Enabled("ButRead"), GetParam().connects);
  EXPECT_EQ(rig.link.LinkVendorId, 10147u);
  EXPECT_EQ(rig.link.LinkProductId, static_cast<uint32_t>(std::stoi(GetParam().productId)));
  EXPECT_FALSE(rig.link.deviceOpen());
  EXPECT_THAT(rig.sim.transcript, IsEmpty());  // Link reads nothing
}

// The empty first argument gives the instances no prefix; each is named from LinkCase::name.
INSTANTIATE_TEST_SUITE_P(, LinkButton,
                         ::testing::Values(LinkCase{"Answers", "1", true},
                                           LinkCase{"NothingThere", "2", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace touch::test
