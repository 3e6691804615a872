// The panel's mapping in each compositor's own file: the block reads as that compositor's
// setting, and taking it out gives back the user's file byte for byte, whatever its shape.
#include "desktop/compositor_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace touch {
namespace {

const PanelName kPanel{0x1fc9, 0x0003, "touch-utility test panel"};

TEST(CompositorSettings, MappingIsTheCompositorsOwnSettingAndComesOutByteForByte) {
  struct Case {
    Compositor compositor;
    // An empty string here means an empty file, which is not the same as no file.
    std::optional<std::string> before;  // nullopt: no file
    const char* setting;                // a line the mapped file must hold
  };
  // The cases cover no file, an ordinary file, a file with no final line end, an empty file and
  // each compositor's own syntax.
  const Case cases[] = {
      {Compositor::kSway, std::nullopt,
       "input \"8137:3:touch-utility_test_panel\" map_to_output \"HDMI-A-1\"\n"},
      {Compositor::kSway, std::string("include /etc/sway/config\nbindsym $mod+Return exec foot\n"),
       "input \"8137:3:touch-utility_test_panel\" map_to_output \"HDMI-A-1\"\n"},
      {Compositor::kSway, std::string("set $mod Mod4"), "map_to_output \"HDMI-A-1\"\n"},
      {Compositor::kSway, std::string(), "map_to_output"},
      {Compositor::kWayfire, std::string("[core]\nplugins = move\n"),
       "[input-device:touch-utility test panel]\noutput = HDMI-A-1\n"},
      {Compositor::kWayfire, std::nullopt, "output = HDMI-A-1\n"},
      {Compositor::kKde, std::string("[Mouse]\ncursorTheme=breeze_cursors\n"),
       "[Libinput][8137][3][touch-utility test panel]\nOutputName=HDMI-A-1\n"},
      {Compositor::kLabwc,
       std::string("<?xml version=\"1.0\"?>\n<labwc_config>\n  <core><gap>4</gap></core>\n"
                   "</labwc_config>\n"),
       "  <touch deviceName=\"touch-utility test panel\" mapToOutput=\"HDMI-A-1\" />\n"},
      {Compositor::kLabwc, std::string("<labwc_config><core/></labwc_config>"),
       "<touch deviceName="},
      {Compositor::kLabwc, std::nullopt, "<labwc_config>\n  <touch deviceName="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(CompositorName(c.compositor)) + " over " +
                 (c.before ? "\"" + *c.before + "\"" : "no file"));
    const std::string mapped = WithMapping(c.compositor, c.before, kPanel, "HDMI-A-1");
    EXPECT_NE(mapped.find(c.setting), std::string::npos) << mapped;
    EXPECT_EQ(MappedOutput(mapped), "HDMI-A-1");
    // WithoutMapping gives nullopt exactly where there was no file before, and otherwise the
    // user's text byte for byte.
    EXPECT_EQ(WithoutMapping(mapped), c.before);
    // Mapping again replaces the block rather than adding one, and still comes out whole.
    const std::string again = WithMapping(c.compositor, mapped, kPanel, "DP-2");
    EXPECT_EQ(MappedOutput(again), "DP-2");
    // Not a trace of the old output may remain after remapping.
    EXPECT_EQ(again.find("HDMI-A-1"), std::string::npos) << again;
    EXPECT_EQ(WithoutMapping(again), c.before);
  }
}

TEST(CompositorSettings, UsersLaterEditsSurviveTakingTheMappingOut) {
  const std::string mine = "include /etc/sway/config\n";
  std::string mapped = WithMapping(Compositor::kSway, mine, kPanel, "Virtual-2");
  // User lines added above and below the block after mapping must survive its removal.
  mapped = "# my own first line\n" + mapped + "output Virtual-1 pos 0 0\n";
  EXPECT_EQ(WithoutMapping(mapped), "# my own first line\n" + mine + "output Virtual-1 pos 0 0\n");
  // A file without our block is left exactly as it is.
  EXPECT_EQ(WithoutMapping(mine), mine);
  EXPECT_EQ(MappedOutput(mine), std::nullopt);
}

TEST(CompositorSettings, CompositorIsFoundFromTheSession) {
  struct Case {
    std::map<std::string, std::string> env;
    Compositor expected;
  };
  // XDG_CURRENT_DESKTOP may be a colon-separated list such as "ubuntu:GNOME"; a compositor's own
  // variable (LABWC_PID, SWAYSOCK, WAYFIRE_SOCKET) identifies it where the desktop name does not.
  const Case cases[] = {
      {{{"XDG_CURRENT_DESKTOP", "sway"}}, Compositor::kSway},
      {{{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, Compositor::kGnome},
      {{{"XDG_CURRENT_DESKTOP", "KDE"}}, Compositor::kKde},
      {{{"XDG_CURRENT_DESKTOP", "wlroots"}, {"LABWC_PID", "812"}}, Compositor::kLabwc},
      {{{"SWAYSOCK", "/run/user/1000/sway-ipc.sock"}}, Compositor::kSway},
      {{{"WAYFIRE_SOCKET", "/tmp/wayfire-wayland-1.socket"}}, Compositor::kWayfire},
      {{{"XDG_CURRENT_DESKTOP", "weston"}}, Compositor::kUnknown},
      {{}, Compositor::kUnknown},
  };
  for (const Case& c : cases) {
    // The lookup answers an unset variable with an empty string.
    EXPECT_EQ(DetectCompositor([&](const char* name) {
                const auto found = c.env.find(name);
                return found == c.env.end() ? std::string() : found->second;
              }),
              c.expected);
  }
}

TEST(CompositorSettings, OutputNamesAndUdevRule) {
  // Dashes, dots and digits are all accepted.
  for (const char* good : {"HDMI-A-1", "Virtual-2", "eDP-1", "DP-3.1", "XWAYLAND0"}) {
    EXPECT_TRUE(IsOutputName(good)) << good;
  }
  // Rejected are the empty name, a space, a quote, a line end, markup and a name of 65 characters.
  for (const std::string& bad :
       std::vector<std::string>{"", "HDMI 1", "a\"b", "x\ny", "<b>", std::string(65, 'a')}) {
    EXPECT_FALSE(IsOutputName(bad)) << bad;
  }
  // IDs are written as four-digit lowercase hex (product 3 becomes "0003"), and the rule ends with
  // a line end.
  EXPECT_NE(OutputUdevRule(0x1fc9, 3, "Virtual-2")
                .find("ATTRS{id/vendor}==\"1fc9\", ATTRS{id/product}==\"0003\", "
                      "ENV{WL_OUTPUT}=\"Virtual-2\"\n"),
            std::string::npos);
}

}  // namespace
}  // namespace touch
