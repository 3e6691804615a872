// touch-utility without a graphical session: one sentence and exit 1, before Qt starts.
#include "app/display_check.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <map>
#include <string>

#include "support/emulator.h"

namespace touch::test {
namespace {

// HasDisplay gets a lookup that returns nullptr for unset variables. The cases show that an empty
// value counts as unset. offscreen, minimal and vnc need no variable. xcb needs DISPLAY and
// wayland-egl needs WAYLAND_DISPLAY. In a list such as wayland;xcb, any entry whose variable is
// set is enough.
TEST(DisplayCheck, FollowsThePlatformQtWouldPick) {
  struct Case {
    std::map<std::string, std::string> environment;
    bool hasDisplay;
  };
  const Case cases[] = {
      {{}, false},
      {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false},
      {{{"DISPLAY", ":0"}}, true},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {{{"QT_QPA_PLATFORM", "minimal"}}, true},
      {{{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, true},
      {{{"QT_QPA_PLATFORM", "xcb"}}, false},
      {{{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":0"}}, true},
      {{{"QT_QPA_PLATFORM", "wayland-egl"}, {"DISPLAY", ":0"}}, false},
      {{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, true},
      {{{"QT_QPA_PLATFORM", "wayland;xcb"}}, false},
      {{{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ":1"}}, true},
  };
  for (const Case& c : cases) {
    // Names missing from the case's map read as unset.
    const bool result = HasDisplay([&](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    });
    std::string described;
    // Lists the case's variables for the failure message; the case with no variables gives an
    // empty string.
    for (const auto& [name, value] : c.environment) described += name + "=" + value + " ";
    EXPECT_EQ(result, c.hasDisplay) << described;
  }
}

TEST(DisplayCheck, ProgramSaysSoInOneLineAndExits1) {
  TOUCH_SKIP_WHERE_QPROCESS_CANNOT_START();
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // With all three variables gone, no platform can be picked. The program must then write only
  // kNoDisplayText and a newline to stderr, and nothing to stdout.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    environment.remove(name);
  }
  program.setProcessEnvironment(environment);
  // The flash file does not exist, yet the only output expected is the display sentence, so the
  // display check runs before anything reads it.
  program.start(TOUCH_UTILITY_PATH, {"--sim", "/nonexistent/flash.bin"});
  // A 10 s limit, so a hung start fails the test instead of blocking it.
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_EQ(program.readAllStandardOutput(), "");
  EXPECT_EQ(program.readAllStandardError().toStdString(), std::string(kNoDisplayText) + "\n");
}

TEST(DisplayCheck, UnreachableDisplayNamesWhatWasTriedAndWhatHelps) {
  const auto text = [](std::map<std::string, std::string> environment) {
    return UnreachableDisplayText([&](const char* name) -> const char* {
      const auto found = environment.find(name);
      return found == environment.end() ? nullptr : found->second.c_str();
    });
  };
  EXPECT_EQ(text({{"DISPLAY", ":5"}}),
            "touch-utility could not open a window (DISPLAY=:5): no window system answered "
            "there, or it refused this user; touchctl does the same from a shell.");
  // A Wayland-only setup gets the platform-plugin hint instead of the X sentence.
  EXPECT_EQ(text({{"WAYLAND_DISPLAY", "wayland-1"}}),
            "touch-utility could not open a window (WAYLAND_DISPLAY=wayland-1): Qt's Wayland "
            "platform plugin may be missing (install the qt6-wayland package) or the compositor "
            "did not answer; touchctl does the same from a shell.");
  // Every variable that is set is named, in this order. Because QT_QPA_PLATFORM is xcb, the X
  // sentence is used even though WAYLAND_DISPLAY is set.
  EXPECT_EQ(text({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":5"}, {"WAYLAND_DISPLAY", "w"}}),
            "touch-utility could not open a window (QT_QPA_PLATFORM=xcb, DISPLAY=:5, "
            "WAYLAND_DISPLAY=w): no window system answered there, or it refused this user; "
            "touchctl does the same from a shell.");
}

// A window system that is named but does not answer: Qt's abort (status 134) becomes one
// sentence and status 1.
TEST(DisplayCheck, ProgramSaysSoWhenTheDisplayDoesNotAnswer) {
  TOUCH_SKIP_WHERE_QPROCESS_CANNOT_START();
  struct Case {
    const char* name;
    const char* value;
    const char* platform;
  };
  // An X display number and a Wayland socket path that does not exist, both named so the program
  // must try them and fail. The Wayland case also forces the wayland platform.
  for (const Case& c : {Case{"DISPLAY", ":4711", nullptr},
                        Case{"WAYLAND_DISPLAY", "/nonexistent/wayland-0", "wayland"}}) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // XAUTHORITY is removed too, so the X case has only the given DISPLAY to try.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"}) {
      environment.remove(name);
    }
    environment.insert(c.name, c.value);
    if (c.platform != nullptr) environment.insert("QT_QPA_PLATFORM", c.platform);
    program.setProcessEnvironment(environment);
    program.start(TOUCH_UTILITY_PATH, {"--sim", "/nonexistent/flash.bin"});
    ASSERT_TRUE(program.waitForFinished(10000)) << c.name;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.name;
    EXPECT_EQ(program.exitCode(), 1) << c.name;
    const std::string error = program.readAllStandardError().toStdString();
    // The expected sentence is built from the same values the program saw. QT_QPA_PLATFORM reads
    // nullptr, meaning unset, in the X case.
    EXPECT_EQ(error, UnreachableDisplayText([&](const char* name) -> const char* {
                       if (std::string(name) == c.name) return c.value;
                       if (std::string(name) == "QT_QPA_PLATFORM") return c.platform;
                       return nullptr;
                     }) + "\n");
  }
}

}  // namespace
}  // namespace touch::test
