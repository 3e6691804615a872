/*
 * Tests EndCompanionProgram against real X windows on an Xvfb server. Each case starts a child
 * process that shows a window described by a CompanionWindow. The test then checks whether the
 * call reports finding a window, and whether the child ended by the expected signal or is still
 * running. ScopedDisplay points DISPLAY at the server for each test and restores it afterwards.
 * The call answers false both when DISPLAY is unset and when it names a display with no server.
 */
#include "app/shell/companion.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/xvfb.h"

namespace touch {
namespace {

using namespace std::chrono_literals;

using test::CompanionWindow;
using test::EndChild;
using test::HaveXvfb;
using test::kXvfb;
using test::ShowWindow;
using test::StartCompanion;
using test::WaitChild;
using test::Xvfb;

// Sets DISPLAY to the given value, or unsets it for a null value, for the object's lifetime. On
// destruction it puts back the earlier value, or unsets DISPLAY if there was none.
class ScopedDisplay {
 public:
  explicit ScopedDisplay(const char* value) {
    // The old value is copied into a string before setenv, because the pointer getenv returned may
    // not stay valid once the variable changes.
    if (const char* old = std::getenv("DISPLAY")) old_ = old;
    if (value)
      ::setenv("DISPLAY", value, 1);
    else
      ::unsetenv("DISPLAY");
  }
  ~ScopedDisplay() {
    if (old_)
      ::setenv("DISPLAY", old_->c_str(), 1);
    else
      ::unsetenv("DISPLAY");
  }

 private:
  // Empty when DISPLAY was unset at construction, so the destructor unsets it again.
  std::optional<std::string> old_;
};

class CompanionTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One server serves the whole suite. It is started only when the Xvfb binary exists, so SetUp
    // can tell a missing binary (skip) from a server that failed to start (failure).
    if (HaveXvfb()) server_ = new Xvfb();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!HaveXvfb()) GTEST_SKIP() << kXvfb << " is missing (Debian package xvfb)";
    ASSERT_TRUE(server_ && server_->ok()) << "Xvfb did not start";
  }

  // Owned by the suite and deleted in TearDownTestSuite; null when Xvfb is absent.
  static Xvfb* server_;
};

Xvfb* CompanionTest::server_ = nullptr;

struct EndCase {
  const char* name;
  CompanionWindow window;
  // SIGKILL is expected only for the companion that ignores SIGTERM, which shows the call goes on
  // to kill an owner that outlives SIGTERM.
  int signal;  // that ended the companion
};

const EndCase kEndCases[] = {
    {.name = "both titles and _NET_WM_PID", .window = {}, .signal = SIGTERM},
    {.name = "WM_NAME only, no _NET_WM_PID (X-Resource)",
     .window = {.netWmName = false, .pid = CompanionWindow::Pid::kNone},
     .signal = SIGTERM},
    {.name = "_NET_WM_NAME only", .window = {.wmName = false}, .signal = SIGTERM},
    {.name = "inside a window-manager frame", .window = {.framed = true}, .signal = SIGTERM},
    {.name = "a _NET_WM_PID naming another process: the owner still ends",
     .window = {.pid = CompanionWindow::Pid::kParent},
     .signal = SIGTERM},
    {.name = "ignores SIGTERM", .window = {.ignoreTerm = true}, .signal = SIGKILL},
    // Window titles match in any case, as the window lookup does on Windows.
    {.name = "title in lower case", .window = {.title = "radiva"}, .signal = SIGTERM},
    {.name = "title in capitals",
     .window = {.title = "RADIVA", .netWmName = false},
     .signal = SIGTERM},
};

TEST_F(CompanionTest, EndsTheWindowsOwner) {
  const ScopedDisplay display(server_->display().c_str());
  for (const EndCase& c : kEndCases) {
    // Each case starts a fresh companion and ends it before the next case, so the call never sees
    // two matching windows at once.
    const pid_t companion = StartCompanion(server_->display(), c.window);
    ASSERT_GT(companion, 0) << c.name;
    EXPECT_TRUE(EndCompanionProgram()) << c.name;
    // Empty when the child still runs after 5 seconds.
    const std::optional<int> status = WaitChild(companion, 5s);
    ASSERT_TRUE(status.has_value()) << c.name << ": companion still runs";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << c.name;
    if (!status) EndChild(companion);
  }
  // Every companion has ended by now, so no matching window remains and the call reports nothing
  // found.
  EXPECT_FALSE(EndCompanionProgram()) << "nothing left to end";
}

TEST_F(CompanionTest, OtherTitlesAreLeftAlone) {
  const ScopedDisplay display(server_->display().c_str());
  // Neither a title with extra text after it nor a shortened title matches, so the whole title
  // must match.
  const pid_t other = StartCompanion(server_->display(), {.title = "RAdiva 2"});
  const pid_t prefix = StartCompanion(server_->display(), {.title = "RAdiv"});
  ASSERT_GT(other, 0);
  ASSERT_GT(prefix, 0);
  EXPECT_FALSE(EndCompanionProgram());
  // A zero wait only polls. No status means the child was not signalled and still runs.
  EXPECT_FALSE(WaitChild(other, 0ms).has_value());
  EXPECT_FALSE(WaitChild(prefix, 0ms).has_value());
  EndChild(other);
  EndChild(prefix);
}

TEST_F(CompanionTest, NeverEndsThisProcess) {
  const ScopedDisplay display(server_->display().c_str());
  // A window from this very process with the default title. The call finds it, yet the test
  // reaching its end shows this process was not signalled.
  xcb_connection_t* own = ShowWindow(server_->display(), {});
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(EndCompanionProgram());  // found, and we are still here
  xcb_disconnect(own);
}

TEST(Companion, NoDisplayIsQuietlyNothing) {
  {
    const ScopedDisplay display(nullptr);
    EXPECT_FALSE(EndCompanionProgram());
  }
  // Display number 65000 has no server, so connecting fails and the call answers false without
  // error.
  const ScopedDisplay display(":65000");  // no server there
  EXPECT_FALSE(EndCompanionProgram());
}

// Without X-Resource only _NET_WM_PID can name the owner, and only for a program on this host.
TEST(CompanionWithoutXRes, FallsBackToNetWmPid) {
  if (!HaveXvfb()) GTEST_SKIP() << kXvfb << " is missing (Debian package xvfb)";
  // A server of its own without the X-Resource extension, separate from the suite's server.
  const Xvfb server({.xResource = false});
  ASSERT_TRUE(server.ok()) << "Xvfb did not start";
  const ScopedDisplay display(server.display().c_str());
  // gethostname need not terminate a truncated name. Passing one byte less keeps the last zero
  // from this initializer.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);

  // The window claims this host as its machine, so its _NET_WM_PID can be used to signal the
  // owner.
  const pid_t local = StartCompanion(server.display(), {.machine = host});
  ASSERT_GT(local, 0);
  EXPECT_TRUE(EndCompanionProgram());
  const std::optional<int> status = WaitChild(local, 5s);
  EXPECT_TRUE(status && WIFSIGNALED(*status));
  if (!status) EndChild(local);

  // A host in the .invalid domain is never this host, so the window is found but its pid is not
  // signalled.
  const pid_t remote = StartCompanion(server.display(), {.machine = "elsewhere.invalid"});
  ASSERT_GT(remote, 0);
  EXPECT_TRUE(EndCompanionProgram());  // found; its pid means nothing here
  EXPECT_FALSE(WaitChild(remote, 0ms).has_value());
  EndChild(remote);
}

}  // namespace
}  // namespace touch
