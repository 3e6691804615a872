// The desktop part's errors carry facts; both front ends word them through the one table.
#include "words/desktop_words.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "desktop/panel_mapping.h"
#include "words/error_words.h"

namespace touch {
namespace {

// The message is left empty, so any sentence has to come from the word table through detail,
// subject and names.
Error Facts(ErrorKind kind, ErrorDetail detail, std::string subject = {},
            std::vector<std::string> names = {}) {
  return Error{.kind = kind,
               .message = {},
               .detail = detail,
               .subject = std::move(subject),
               .names = std::move(names)};
}

TEST(DesktopWords, EachFaultHasItsSentence) {
  using enum ErrorKind;
  using enum ErrorDetail;
  // This error carries its fact in path rather than in subject, and the sentence names that path.
  Error helper{.kind = kNotOpened, .message = {}, .detail = kHelperUnreadable, .path = "/x/map"};
  Error denied = Facts(kNoPermission, kInputNode, "/dev/input/event5");
  // osError picks the system's message text; EACCES also brings advice on access, while ENOENT
  // gets the plain message alone.
  denied.osError = EACCES;
  Error gone = Facts(kNoDevice, kInputNode, "/dev/input/event5");
  gone.osError = ENOENT;
  const struct {
    Error error;
    std::string says;
  } cases[] = {
      {Facts(kNoDevice, kNoPanelInput),
       "No touchscreen input device found: plug the panel in (touchctl input lists what is "
       "found)."},
      {Facts(kBadInput, kNotPanelInput, "/dev/input/event9"),
       "/dev/input/event9 is not one of the panel's input devices; touchctl input lists them."},
      {Facts(kAmbiguous, kSeveralPanels, {}, {"/dev/input/event3", "/dev/input/event7"}),
       "More than one touchscreen is attached (/dev/input/event3, /dev/input/event7): choose "
       "the panel with --device NODE."},
      {Facts(kRefused, kDesktopOwnMapping, "", {"Panel", "DP-2"}),
       "This Wayland desktop (unnamed) keeps its own mapping of touchscreens to outputs: map "
       "\"Panel\" to DP-2 in its settings."},
      {denied,
       "/dev/input/event5: Permission denied (the axes need read access to the event node: run "
       "as root or join the input group)"},
      {gone, "/dev/input/event5: No such file or directory"},
      {Facts(kBadInput, kBadRotation, "45"),
       "A rotation of 45 degrees cannot be mapped: give 0, 90, 180 or 270."},
      {Facts(kBadInput, kOutputOutside, "HDMI-1"),
       "The output HDMI-1 reaches outside the desktop; its layout is not settled yet."},
      {Facts(kNoDevice, kNoXDisplay, ":7"), "The X display :7 cannot be opened."},
      {Facts(kNoDevice, kNoXDisplay), "The X display (none: DISPLAY is unset) cannot be opened."},
      {Facts(kBadInput, kNoSuchOutput, "HDMI-9", {"DP-1", "DP-2"}),
       "There is no output HDMI-9 showing a picture; the outputs are: DP-1, DP-2."},
      {Facts(kBadInput, kNoSuchOutput, "HDMI-9"),
       "There is no output HDMI-9 showing a picture; the outputs are: none."},
      {Facts(kNoDevice, kNoXPointer, "Panel"),
       "The X server has no pointer device called \"Panel\" (it adds the panel a moment after "
       "it is plugged in)."},
      {Error{.kind = kRefused,
             .message = {},
             .detail = kXRefusedProperty,
             .result = 8,
             .subject = "Panel"},
       "The X server refused the property for \"Panel\" (X error 8)."},
      {helper,
       "The X11 mapping helper /x/map answered nothing readable: reinstall the window's "
       "package."},
  };
  // Both front ends' functions must give the same sentence for every case.
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorText(c.error), c.says);
    EXPECT_EQ(DesktopText(c.error), c.says);
  }
  // An error with detail kNone belongs to another part, so the desktop table gives an empty string
  // for it.
  EXPECT_EQ(DesktopText(Facts(kBadInput, kNone, "x")), "") << "another part's error";
}

// Under Wayland a desktop whose setting is not known is told with its name, the panel's and
// the output's; nothing is mapped through the X11 half.
TEST(DesktopWords, AnUnknownWaylandDesktopIsRefusedWithItsFacts) {
  // The panel has only a name, and the session is Wayland under a desktop named Hyprland.
  InputDevice panel;
  panel.name = "Panel";
  DesktopSession wayland;
  wayland.wayland = true;
  wayland.desktop = "Hyprland";
  // The X11 mapper fails the test if it is ever called, proving that the Wayland branch does not
  // reach it.
  const Result<PanelMapping> mapped = MapPanel(
      panel, "DP-2", wayland, [](const std::string&, const std::string&, const std::string&) {
        ADD_FAILURE() << "mapped on X11";
        return Result<PanelMapping>(PanelMapping{});
      });
  ASSERT_FALSE(mapped.ok());
  EXPECT_EQ(mapped.kind(), ErrorKind::kRefused);
  EXPECT_EQ(mapped.error().detail, ErrorDetail::kDesktopOwnMapping);
  EXPECT_EQ(mapped.error().subject, "Hyprland");
  EXPECT_EQ(mapped.error().names, (std::vector<std::string>{"Panel", "DP-2"}));
  // The error carries facts alone; all wording is left to the table.
  EXPECT_EQ(mapped.message(), "");
}

}  // namespace
}  // namespace touch
