// The mapping job under Wayland, in a config home and a sysfs of the test's own and with the
// session's programs (swaymsg, gsettings) faked: what it writes where, what it tells the
// compositor, what map --show reads back and how map --remove restores the earlier state.
#include "desktop/compositor_mapping.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>

#include "desktop/rule_install.h"
#include "support/root_runner.h"
#include "support/temp_dir.h"

namespace touch {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteText;

const PanelName kPanel{0x1fc9, 0x0003, "touch-utility test panel"};

// Records every command and answers gsettings from a key store, as its memory backend would.
struct FakeSession {
  // Every argv in call order, gsettings calls included; tests clear it between steps or check that
  // it stayed empty.
  std::vector<std::vector<std::string>> commands;
  // Keys are "schema:path key" and values are the text as set, e.g. "['GSM', 'LG TV',
  // '0x00000101']".
  std::map<std::string, std::string> gsettings;
  CommandRunner Runner() {
    return [this](const std::vector<std::string>& argv) -> Result<std::string> {
      commands.push_back(argv);
      // Anything other than gsettings, such as swaymsg, is only recorded and succeeds with no
      // output.
      if (argv.at(0) != "gsettings") return std::string();
      // The argv is gsettings, verb, schema with path, key and, for set, the value; joining the
      // third and fourth with a space gives the same key text the GNOME test spells out by hand.
      const std::string key = argv.at(2) + " " + argv.at(3);
      if (argv[1] == "set") gsettings[key] = argv.at(4);
      if (argv[1] == "reset") gsettings.erase(key);
      if (argv[1] == "get") {
        // An unset key answers as three empty strings, followed like every answer by a line end;
        // the GNOME test depends on this to see the key reset rather than set when the mapping is
        // removed.
        return (gsettings.contains(key) ? gsettings[key] : std::string("['', '', '']")) + "\n";
      }
      return std::string();
    };
  }
};

// A monitor's EDID: vendor "GSM", the name descriptor "LG TV", no serial descriptor.
std::vector<uint8_t> Edid() {
  // One 128-byte block, all zeros apart from the header, the manufacturer and product bytes, the
  // serial number and one name descriptor.
  std::vector<uint8_t> edid(128, 0);
  const std::array<uint8_t, 8> header{0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
  std::copy(header.begin(), header.end(), edid.begin());
  edid[8] = 0x1e;  // G=7 S=19 M=13: 00111 10011 01101
  edid[9] = 0x6d;
  edid[10] = 0x34;  // product code 0x1234
  edid[11] = 0x12;
  // This number is what the GNOME setting shows as its third field, as '0x00000101'.
  edid[12] = 0x01;  // serial number 0x00000101
  edid[13] = 0x01;
  const std::string name = "LG TV\n   ";
  edid[72 + 3] = 0xfc;
  std::copy(name.begin(), name.end(), edid.begin() + 72 + 5);
  return edid;
}

// Every rig owns a fresh temporary tree, so its config home, state home, DRM root and system root
// start empty and each test or loop turn stands on its own.
struct MappingRig {
  TempDir dir;
  // In order: config home, state home, DRM connector root, system root; the system root is held as
  // a string because rule paths are built by appending kOutputRuleFile to it.
  MappingPlaces places{dir.path() / "config", dir.path() / "state", dir.path() / "drm",
                       (dir.path() / "root").string()};
  FakeSession session;
  MappingRig() {
    // Only one connector folder exists, card0-HDMI-A-1, holding the EDID; a GNOME mapping to an
    // output with no such folder, like DP-7 in the refusal test, fails with kNoDevice.
    std::filesystem::create_directories(places.drmRoot / "card0-HDMI-A-1");
    test::WriteFile((places.drmRoot / "card0-HDMI-A-1" / "edid").string(), Edid());
  }
};

TEST(CompositorMapping, FileCompositorsAreWrittenToldShownAndRestored) {
  // These four compositors keep the mapping in a file of their own; GNOME, which uses gsettings,
  // has a test of its own.
  for (const Compositor compositor :
       {Compositor::kSway, Compositor::kWayfire, Compositor::kLabwc, Compositor::kKde}) {
    SCOPED_TRACE(CompositorName(compositor));
    MappingRig rig;
    // The dereference holds for these four, each of which has a mapping file under the config
    // home.
    const std::filesystem::path file = *MappingFile(compositor, rig.places.configHome);
    std::filesystem::create_directories(file.parent_path());
    // labwc's file has to stay a labwc_config document; the others get a comment with no final
    // line end, so the byte-for-byte restore below also proves that no line end is added or lost.
    const std::string mine = compositor == Compositor::kLabwc
                                 ? "<labwc_config>\n  <core/>\n</labwc_config>"
                                 : "# mine, without a last line end";
    WriteText(file.string(), mine);

    const Result<CompositorMapping> mapped =
        MapUnderCompositor(compositor, kPanel, "HDMI-A-1", rig.places, rig.session.Runner());
    ASSERT_TRUE(mapped.ok());
    EXPECT_EQ(mapped->file, file);
    EXPECT_NE(ReadText(file.string()).find("HDMI-A-1"), std::string::npos);
    // Only sway is told at once, through swaymsg, naming the panel as decimal vendor, decimal
    // product and the name with spaces turned to underscores (0x1fc9 is 8137).
    if (compositor == Compositor::kSway) {
      ASSERT_EQ(rig.session.commands.size(), 1u);
      EXPECT_EQ(rig.session.commands[0],
                (std::vector<std::string>{"swaymsg", "input", "8137:3:touch-utility_test_panel",
                                          "map_to_output", "HDMI-A-1"}));
    }
    // KDE may report the mapping as not yet applied; every other compositor here must apply it at
    // once.
    EXPECT_TRUE(mapped->appliedNow || compositor == Compositor::kKde);

    // The result is an optional that is empty when no mapping is found, so both ok() and
    // has_value() are checked.
    const auto shown = ShowCompositorMapping(compositor, kPanel, rig.places, rig.session.Runner());
    ASSERT_TRUE(shown.ok() && shown->has_value());
    EXPECT_EQ((*shown)->output, "HDMI-A-1");

    // The first removal reports true and must give back the user's bytes exactly; the second finds
    // nothing and reports false rather than an error.
    EXPECT_EQ(UnmapUnderCompositor(compositor, kPanel, rig.places, rig.session.Runner()).value(),
              true);
    EXPECT_EQ(ReadText(file.string()), mine);
    EXPECT_EQ(UnmapUnderCompositor(compositor, kPanel, rig.places, rig.session.Runner()).value(),
              false);
  }
}

TEST(CompositorMapping, MadeFileIsRemovedAgain) {
  MappingRig rig;
  ASSERT_TRUE(
      MapUnderCompositor(Compositor::kSway, kPanel, "HDMI-A-1", rig.places, rig.session.Runner())
          .ok());
  // No config existed before the mapping, so the job had to make this one.
  const std::filesystem::path file = rig.places.configHome / "sway" / "config";
  // A sway config made from nothing starts by including /etc/sway/config, because a user config
  // takes the place of the system one.
  EXPECT_NE(ReadText(file.string()).find("include /etc/sway/config\n"), std::string::npos);
  ASSERT_TRUE(
      UnmapUnderCompositor(Compositor::kSway, kPanel, rig.places, rig.session.Runner()).value());
  // A file the job made is deleted on removal rather than left holding only the include.
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(CompositorMapping, GnomeNamesTheMonitorByItsEdidAndGetsItsEarlierSettingBack) {
  MappingRig rig;
  // The key has the same "schema:path key" form that FakeSession builds, with vendor and product
  // as lowercase four-digit hex.
  const std::string key =
      "org.gnome.desktop.peripherals.touchscreen:/org/gnome/desktop/peripherals/touchscreens/"
      "1fc9:0003/ output";
  // An earlier monitor choice is in force before the first mapping.
  rig.session.gsettings[key] = "['DEL', 'U2412M', 'ABC']";
  // GNOME calls the HDMI-A-1 connector HDMI-1.
  const Result<CompositorMapping> mapped =
      MapUnderCompositor(Compositor::kGnome, kPanel, "HDMI-1", rig.places, rig.session.Runner());
  ASSERT_TRUE(mapped.ok());
  // The triple is the vendor code, the name descriptor and the serial number, all from the EDID of
  // card0-HDMI-A-1.
  EXPECT_EQ(rig.session.gsettings[key], "['GSM', 'LG TV', '0x00000101']");
  // Mapping again keeps the setting from before the first mapping.
  ASSERT_TRUE(
      MapUnderCompositor(Compositor::kGnome, kPanel, "HDMI-A-1", rig.places, rig.session.Runner())
          .ok());
  const auto shown =
      ShowCompositorMapping(Compositor::kGnome, kPanel, rig.places, rig.session.Runner());
  ASSERT_TRUE(shown.ok() && shown->has_value());
  // Under GNOME, the output that is shown is the setting's text, not a connector name.
  EXPECT_EQ((*shown)->output, "['GSM', 'LG TV', '0x00000101']");
  ASSERT_TRUE(
      UnmapUnderCompositor(Compositor::kGnome, kPanel, rig.places, rig.session.Runner()).value());
  // Removal after two mappings restores the value from before the first, not the one the second
  // mapping found.
  EXPECT_EQ(rig.session.gsettings[key], "['DEL', 'U2412M', 'ABC']");

  // A panel that had no output set gets the key reset, not set to a value of ours.
  rig.session.gsettings.clear();
  ASSERT_TRUE(
      MapUnderCompositor(Compositor::kGnome, kPanel, "HDMI-1", rig.places, rig.session.Runner())
          .ok());
  ASSERT_TRUE(
      UnmapUnderCompositor(Compositor::kGnome, kPanel, rig.places, rig.session.Runner()).value());
  EXPECT_FALSE(rig.session.gsettings.contains(key));
}

// An invalid output name, a monitor with no connector folder and an unknown compositor are all
// rejected before any command runs or any folder is made.
TEST(CompositorMapping, RefusalsTouchNothing) {
  MappingRig rig;
  // The space and the quote make this no output name.
  EXPECT_EQ(
      MapUnderCompositor(Compositor::kSway, kPanel, "HDMI 1\"", rig.places, rig.session.Runner())
          .kind(),
      ErrorKind::kBadInput);
  EXPECT_EQ(MapUnderCompositor(Compositor::kGnome, kPanel, "DP-7", rig.places, rig.session.Runner())
                .kind(),
            ErrorKind::kNoDevice);
  // With no compositor known, MapUnderCompositor refuses; the udev way is taken only through
  // MapOnWayland.
  EXPECT_EQ(
      MapUnderCompositor(Compositor::kUnknown, kPanel, "DP-7", rig.places, rig.session.Runner())
          .kind(),
      ErrorKind::kRefused);
  EXPECT_TRUE(rig.session.commands.empty());
  // A refusal does not even create the config and state folders.
  EXPECT_FALSE(std::filesystem::exists(rig.places.configHome));
  EXPECT_FALSE(std::filesystem::exists(rig.places.stateHome));
}

// What the user is shown before the mapping is made is what then lands there; the udev way
// goes through root's runner and comes out again; a refused question writes nothing.
TEST(CompositorMapping, WaylandMappingShownFirstThenMadeAndTakenBack) {
  MappingRig rig;
  // Privileged writes go through this runner; setting refuseWith makes it fail with that exit
  // status.
  test::FakeRoot root;
  // The udev rule lands under the rig's system root.
  const std::string rule = rig.places.systemRoot + kOutputRuleFile;
  struct Case {
    Compositor compositor;
    std::string place;
    std::string text;  // a part of what is shown and written
  };
  // kUnknown takes the udev way and sway its config file, so for these two place is a path; for
  // GNOME it is the gsettings key text.
  const Case cases[] = {
      {Compositor::kUnknown, rule, "ENV{WL_OUTPUT}=\"HDMI-A-1\""},
      {Compositor::kSway, (rig.places.configHome / "sway" / "config").string(),
       "input \"8137:3:touch-utility_test_panel\" map_to_output \"HDMI-A-1\""},
      {Compositor::kGnome,
       "org.gnome.desktop.peripherals.touchscreen:/org/gnome/desktop/peripherals/touchscreens/"
       "1fc9:0003/ output",
       "['GSM', 'LG TV', '0x00000101']"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CompositorName(c.compositor));
    // The preview is given no command runners, only the places.
    const Result<MappingPreview> preview =
        PreviewWaylandMapping(c.compositor, kPanel, "HDMI-A-1", rig.places);
    ASSERT_TRUE(preview.ok());
    EXPECT_EQ(preview->place, c.place);
    EXPECT_NE(preview->text.find(c.text), std::string::npos) << preview->text;
    const Result<CompositorMapping> mapped = MapOnWayland(
        c.compositor, kPanel, "HDMI-A-1", rig.places, rig.session.Runner(), root.Runner());
    ASSERT_TRUE(mapped.ok());
    // GNOME's place is a key, not a file, so only the file cases are read back.
    if (c.compositor != Compositor::kGnome) {
      EXPECT_EQ(mapped->file, c.place);
      EXPECT_NE(ReadText(c.place).find(c.text), std::string::npos);
    }
    const Result<WaylandUnmapping> undone =
        UnmapOnWayland(c.compositor, kPanel, rig.places, rig.session.Runner(), root.Runner());
    ASSERT_TRUE(undone.ok());
    // rule is true only when a udev rule was taken out, setting only when a compositor setting
    // was.
    EXPECT_EQ(undone->rule, c.compositor == Compositor::kUnknown);
    EXPECT_EQ(undone->setting, c.compositor != Compositor::kUnknown);
    // No turn leaves a rule behind, so the next starts from a clean system root.
    EXPECT_FALSE(std::filesystem::exists(rule));
  }

  root.refuseWith = 126;  // pkexec: the user dismissed the question
  const Result<CompositorMapping> refused = MapOnWayland(
      Compositor::kUnknown, kPanel, "HDMI-A-1", rig.places, rig.session.Runner(), root.Runner());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.kind(), ErrorKind::kDeclined);
  // Even when the question is dismissed, the error names the rule's path, and no rule has been
  // written.
  EXPECT_EQ(refused.error().path, rule);
  EXPECT_FALSE(std::filesystem::exists(rule));
}

}  // namespace
}  // namespace touch
