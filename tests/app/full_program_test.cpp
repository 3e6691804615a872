// The whole program at start-up on an X display of its own: a window titled "RAdiva" is
// running, touch-utility --sim starts, ends that window's process and says so. Message boxes
// print their text (--print-messages) instead of waiting for a click.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace touch::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// One line from fd within timeout; nullopt at the end of the stream or when time is up.
std::optional<std::string> ReadLine(int fd, std::chrono::milliseconds timeout) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char c = 0;
    if (::read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return std::nullopt;
}

std::optional<int> WaitChild(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(10ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// A child that is ended on every way out of the test: asked first, then made to.
class Child {
 public:
  Child() = default;
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { End(); }

  pid_t pid() const { return pid_; }
  // The child's exit status when it ended by itself within timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return std::nullopt;
    const std::optional<int> status = WaitChild(pid_, timeout);
    if (status) pid_ = -1;
    return status;
  }
  void End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!WaitChild(pid_, 3s)) {
      ::kill(pid_, SIGKILL);
      (void)WaitChild(pid_, 3s);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// An X server of our own. Its display number is picked here, high up and checked against the
// lock files, rather than by the server's own search (-displayfd), which walks up from :0 and on
// its way unlinks the sockets of servers that other tests are starting at the same moment.
struct Xvfb {
  Xvfb() {
    for (int attempt = 0; attempt < 20 && display.empty(); ++attempt) {
      const int number = 200 + (static_cast<int>(::getpid()) + attempt * 37) % 700;
      if (::access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) continue;
      const std::string candidate = ":" + std::to_string(number);
      std::fflush(nullptr);
      const pid_t pid = ::fork();
      if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        // -noreset: the probe's connection ending must not reset the server under the
        // companion's first connection.
        ::execl(kXvfb, "Xvfb", candidate.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
                "1024x768x24", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      if (pid < 0) return;
      auto server = std::make_unique<Child>(pid);
      if (Answers(candidate, *server)) {
        this->server = std::move(server);
        display = candidate;
      }
    }
  }

  // Waits until the server on display takes connections; false when it ended (the display
  // was taken after all) or did not come up in time.
  static bool Answers(const std::string& display, Child& server) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (server.Wait(0ms)) return false;
      xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
      const bool up = xcb_connection_has_error(c) == 0;
      xcb_disconnect(c);
      if (up) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  std::unique_ptr<Child> server;
  std::string display;
};

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  auto* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// A child showing a top-level window titled "RAdiva" that names its process, until ended.
pid_t StartCompanion(const std::string& display) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c) != 0) ::_exit(2);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 100, 80, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const std::string title = "RAdiva";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    const auto self = static_cast<uint32_t>(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                        1, &self);
    xcb_map_window(c, w);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    (void)!::write(fds[1], "up\n", 3);
    for (;;) ::pause();
  }
  ::close(fds[1]);
  const bool up = pid > 0 && ReadLine(fds[0], 10s).has_value();
  ::close(fds[0]);
  if (!up && pid > 0) Child{pid}.End();
  return up ? pid : -1;
}

// touch-utility on display, in dir, with its stderr on *errFd.
pid_t StartProgram(const std::string& display, const QString& dir, int* errFd) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const std::string flash = QDir(dir).filePath("flash.bin").toStdString();
  const std::string cwd = dir.toStdString();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], 2);
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 1);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::execl(TOUCH_UTILITY_PATH, "touch-utility", "--sim", flash.c_str(), "--print-messages",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  *errFd = fds[0];
  return pid;
}

TEST(FullProgram, EndsTheCompanionAtStartUpAndSaysSo) {
  if (::access(kXvfb, X_OK) != 0) {
    GTEST_SKIP() << kXvfb << " is missing (Debian package xvfb; scripts/deps installs it)";
  }
  Xvfb x;
  ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
  Child companion(StartCompanion(x.display));
  ASSERT_GT(companion.pid(), 0) << "the stand-in companion window did not appear";

  QTemporaryDir dir;
  int err = -1;
  Child program(StartProgram(x.display, dir.path(), &err));
  ASSERT_GT(program.pid(), 0);

  bool said = false;
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!said && std::chrono::steady_clock::now() < deadline) {
    const std::optional<std::string> line = ReadLine(err, 1s);
    if (!line) {
      if (program.Wait(0ms)) break;  // ended early: what it printed says why
      continue;
    }
    seen += *line + "\n";
    said = *line == "touch-utility: message: Terminate second display !";
  }
  ::close(err);
  EXPECT_TRUE(said) << "stderr of touch-utility:\n" << seen;

  const std::optional<int> status = companion.Wait(5s);
  ASSERT_TRUE(status.has_value()) << "the companion still runs";
  EXPECT_TRUE(WIFSIGNALED(*status)) << "the companion was not ended by a signal";
  EXPECT_FALSE(program.Wait(0ms).has_value()) << "touch-utility ended itself:\n" << seen;
}

}  // namespace
}  // namespace touch::test
