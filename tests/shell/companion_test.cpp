/*
 * Tests EndCompanionProgram, which looks for a window with one exact title on the X display named
 * by DISPLAY and ends the process that owns it, using SIGKILL when SIGTERM is ignored. Each test
 * uses a private Xvfb server: CompanionTest starts one per suite with X-Resource on, and the
 * fallback test starts its own with X-Resource off. Forked children create windows shaped by a
 * Window spec and then pause. The tests call EndCompanionProgram and use waitpid to see which
 * children ended and by which signal. ScopedDisplay points DISPLAY at the test server for each
 * test, and pipes carry readiness lines from the children so that nothing is checked before the
 * server or the window exists.
 */
#include "app/shell/companion.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace touch {
namespace {

using namespace std::chrono_literals;

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// Waits for one line on fd, at most timeout.
std::optional<std::string> ReadLine(int fd, std::chrono::milliseconds timeout) {
  // One byte is read at a time, so nothing after the newline is taken from the pipe. An
  // end-of-file or a failed read gives nullopt at once.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    // The 50 ms poll lets the deadline be checked even when nothing arrives.
    if (::poll(&p, 1, 50) <= 0) continue;
    char c = 0;
    if (::read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return std::nullopt;
}

// Waits for a child to end, at most timeout; its status, or nullopt while it still runs.
std::optional<int> WaitChild(pid_t pid, std::chrono::milliseconds timeout) {
  // WNOHANG polls every 10 ms. The do-while checks at least once, so a 0 ms timeout asks whether
  // the child has already ended. The raw status is returned for WIFSIGNALED and WTERMSIG.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(10ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// A pid of zero or less, from a failed fork or from StartCompanion's -1, is ignored. After SIGKILL
// the child is reaped so it does not linger as a zombie.
void EndChild(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  (void)WaitChild(pid, 5s);
}

// An X server of our own on a display number it picks itself (-displayfd), so tests never meet
// a desktop or each other.
class Xvfb {
 public:
  // -displayfd makes Xvfb write the display number it chose, with a newline, to fds[1]. On a pipe
  // failure pid_ stays -1 and ok() is false. Buffered output is flushed before fork so that the
  // child does not print it a second time.
  explicit Xvfb(bool withXRes) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const int devNull = ::open("/dev/null", O_RDWR);
      ::dup2(devNull, 1);
      ::dup2(devNull, 2);
      const std::string fd = std::to_string(fds[1]);
      // Without withXRes the server gets "-extension X-Resource", which turns that extension off.
      if (withXRes) {
        ::execl(kXvfb, "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                "320x240x24", static_cast<char*>(nullptr));
      } else {
        ::execl(kXvfb, "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                "320x240x24", "-extension", "X-Resource", static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    ::close(fds[1]);
    // The parent closes its write end first. If Xvfb exits without writing, the read then sees
    // end-of-file and does not wait out the full 15 s.
    if (pid_ > 0) {
      if (auto number = ReadLine(fds[0], 15s)) display_ = ":" + *number;
    }
    ::close(fds[0]);
  }
  // SIGTERM lets the server remove its socket and lock file.
  ~Xvfb() {
    // After SIGTERM the server gets 5 s to exit before it is killed outright.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!WaitChild(pid_, 5s)) EndChild(pid_);
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // The display is set only once the server has reported its number.
  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// How the stand-in companion shows itself.
struct Window {
  // Titles match exactly and case-sensitively, as OtherTitlesAreLeftAlone checks.
  std::string title = "RAdiva";
  bool netWmName = true;                                    // _NET_WM_NAME (UTF8_STRING)
  bool wmName = true;                                       // WM_NAME (STRING)
  // kOwn puts the child's own pid on the window, while kParent puts the test process's pid there.
  enum class Pid { kNone, kOwn, kParent } pid = Pid::kOwn;  // _NET_WM_PID
  std::string machine{};                                    // WM_CLIENT_MACHINE, when not empty
  bool framed = false;  // inside a frame, as a reparenting window manager puts it
  // When set, the child ignores SIGTERM, so only SIGKILL can end it.
  bool ignoreTerm = false;
};

// only_if_exists is 0, so the atom is created if needed. The reply is freed here, and a failed
// request gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  auto* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// Creates the window on display; returns the connection (kept open so the window lives).
xcb_connection_t* ShowWindow(const std::string& display, const Window& spec) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c) != 0) return nullptr;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_window_t parent = screen->root;
  // With a frame, the window is a child of the frame instead of the root, as under a reparenting
  // window manager.
  if (spec.framed) {
    const xcb_window_t frame = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, frame, parent, 0, 0, 120, 90, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, frame);
    parent = frame;
  }
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, parent, 0, 0, 100, 80, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  // Text properties are written in 8-bit format and replace any earlier value.
  auto text = [&](xcb_atom_t property, xcb_atom_t type, const std::string& value) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8,
                        static_cast<uint32_t>(value.size()), value.data());
  };
  if (spec.wmName) text(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, spec.title);
  if (spec.netWmName) text(Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"), spec.title);
  if (!spec.machine.empty()) text(XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, spec.machine);
  if (spec.pid != Window::Pid::kNone) {
    // _NET_WM_PID is a single 32-bit CARDINAL.
    const uint32_t pid =
        static_cast<uint32_t>(spec.pid == Window::Pid::kOwn ? ::getpid() : ::getppid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                        1, &pid);
  }
  xcb_map_window(c, w);
  // The server answers this request only after handling every earlier one, so the window exists by
  // the time the function returns.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // all of it is done
  return c;
}

// A child process that shows the window and then waits to be ended.
pid_t StartCompanion(const std::string& display, const Window& spec) {
  // The parent waits up to 10 s for the child's "up" line. Without it the child is killed and -1
  // is returned.
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // SIGTERM is ignored before the window appears, so no SIGTERM can arrive before the ignore is
    // in place.
    if (spec.ignoreTerm) ::signal(SIGTERM, SIG_IGN);
    // The returned connection is never closed, so the window lives until a signal ends the child.
    if (ShowWindow(display, spec) == nullptr) ::_exit(2);
    (void)!::write(fds[1], "up\n", 3);
    for (;;) ::pause();
  }
  ::close(fds[1]);
  const bool up = pid > 0 && ReadLine(fds[0], 10s).has_value();
  ::close(fds[0]);
  if (!up) {
    EndChild(pid);
    return -1;
  }
  return pid;
}

// Saves DISPLAY, sets it to value or unsets it for nullptr, and puts the saved state back on
// destruction.
class ScopedDisplay {
 public:
  explicit ScopedDisplay(const char* value) {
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
  std::optional<std::string> old_;
};

class CompanionTest : public testing::Test {
 protected:
  // The suite's server is created only when Xvfb is executable; SetUp then skips each test, or
  // fails it when the server reported no display.
  static void SetUpTestSuite() {
    if (::access(kXvfb, X_OK) == 0) server_ = new Xvfb(true);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (::access(kXvfb, X_OK) != 0) GTEST_SKIP() << kXvfb << " is missing (Debian package xvfb)";
    ASSERT_TRUE(server_ && server_->ok()) << "Xvfb did not start";
  }

  static Xvfb* server_;
};

Xvfb* CompanionTest::server_ = nullptr;

struct EndCase {
  const char* name;
  Window window;
  // The signal that must have ended the companion: SIGKILL for the case that ignores SIGTERM,
  // SIGTERM otherwise.
  int signal;  // that ended the companion
};

const EndCase kEndCases[] = {
    {.name = "both titles and _NET_WM_PID", .window = {}, .signal = SIGTERM},
    {.name = "WM_NAME only, no _NET_WM_PID (X-Resource)",
     .window = {.netWmName = false, .pid = Window::Pid::kNone},
     .signal = SIGTERM},
    {.name = "_NET_WM_NAME only", .window = {.wmName = false}, .signal = SIGTERM},
    {.name = "inside a window-manager frame", .window = {.framed = true}, .signal = SIGTERM},
    {.name = "a _NET_WM_PID naming another process: the owner still ends",
     .window = {.pid = Window::Pid::kParent},
     .signal = SIGTERM},
    {.name = "ignores SIGTERM", .window = {.ignoreTerm = true}, .signal = SIGKILL},
};

// The cases run one after another on the same server, and each child must be gone before the next
// starts. Once all of them have ended, no matching window remains, so the last call returns false.
TEST_F(CompanionTest, EndsTheWindowsOwner) {
  const ScopedDisplay display(server_->display().c_str());
  for (const EndCase& c : kEndCases) {
    const pid_t companion = StartCompanion(server_->display(), c.window);
    ASSERT_GT(companion, 0) << c.name;
    EXPECT_TRUE(EndCompanionProgram()) << c.name;
    const std::optional<int> status = WaitChild(companion, 5s);
    ASSERT_TRUE(status.has_value()) << c.name << ": companion still runs";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << c.name;
    if (!status) EndChild(companion);
  }
  EXPECT_FALSE(EndCompanionProgram()) << "nothing left to end";
}

// A longer title and a title in other letter case must not match, and both children must still be
// running.
TEST_F(CompanionTest, OtherTitlesAreLeftAlone) {
  const ScopedDisplay display(server_->display().c_str());
  const pid_t other = StartCompanion(server_->display(), {.title = "RAdiva 2"});
  const pid_t lower = StartCompanion(server_->display(), {.title = "radiva"});
  ASSERT_GT(other, 0);
  ASSERT_GT(lower, 0);
  EXPECT_FALSE(EndCompanionProgram());
  EXPECT_FALSE(WaitChild(other, 0ms).has_value());
  EXPECT_FALSE(WaitChild(lower, 0ms).has_value());
  EndChild(other);
  EndChild(lower);
}

TEST_F(CompanionTest, NeverEndsThisProcess) {
  const ScopedDisplay display(server_->display().c_str());
  // The connection stays open in the test process, so this process owns the matching window, and
  // the call must report it found without ending the test.
  xcb_connection_t* own = ShowWindow(server_->display(), {});
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(EndCompanionProgram());  // found, and we are still here
  xcb_disconnect(own);
}

// An unset DISPLAY and a display with no server behind it both give false, with no error raised.
TEST(Companion, NoDisplayIsQuietlyNothing) {
  {
    const ScopedDisplay display(nullptr);
    EXPECT_FALSE(EndCompanionProgram());
  }
  const ScopedDisplay display(":65000");  // no server there
  EXPECT_FALSE(EndCompanionProgram());
}

// Without X-Resource only _NET_WM_PID can name the owner, and only for a program on this host.
TEST(CompanionWithoutXRes, FallsBackToNetWmPid) {
  if (::access(kXvfb, X_OK) != 0) GTEST_SKIP() << kXvfb << " is missing (Debian package xvfb)";
  // This server runs with X-Resource off, so only _NET_WM_PID together with WM_CLIENT_MACHINE can
  // tie a window to a process.
  const Xvfb server(false);
  ASSERT_TRUE(server.ok()) << "Xvfb did not start";
  const ScopedDisplay display(server.display().c_str());
  // gethostname is given one byte less than the buffer, so the zero from the array's
  // initialisation always ends the name.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);

  // WM_CLIENT_MACHINE names this host, so the child's own _NET_WM_PID is trusted and the child is
  // signalled.
  const pid_t local = StartCompanion(server.display(), {.machine = host});
  ASSERT_GT(local, 0);
  EXPECT_TRUE(EndCompanionProgram());
  const std::optional<int> status = WaitChild(local, 5s);
  EXPECT_TRUE(status && WIFSIGNALED(*status));
  if (!status) EndChild(local);

  // A foreign host name means the pid is not used: the window counts as found, but the child keeps
  // running.
  const pid_t remote = StartCompanion(server.display(), {.machine = "elsewhere.invalid"});
  ASSERT_GT(remote, 0);
  EXPECT_TRUE(EndCompanionProgram());  // found; its pid means nothing here
  EXPECT_FALSE(WaitChild(remote, 0ms).has_value());
  EndChild(remote);
}

}  // namespace
}  // namespace touch
