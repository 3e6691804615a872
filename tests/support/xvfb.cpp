/*
 * Starts a private Xvfb server and creates client windows on it for display tests. The Xvfb
 * constructor picks a display number, forks the server with StartServer, and keeps it only once
 * Answers sees it accept connections and Holds finds its pid in that display's lock file.
 * ShowWindow sets the window properties that a CompanionWindow asks for. StartCompanion runs
 * ShowWindow in a forked child that reports back through a pipe and then stays alive, so the
 * window stays open.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace touch::test {
namespace {

using namespace std::chrono_literals;

std::string LockFile(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }

// Whether the lock file of display number names pid: a server that another test started on
// the same number at the same moment answers too, but it is not ours to use.
bool Holds(int number, pid_t pid) {
  std::ifstream in(LockFile(number));
  long owner = 0;
  // A missing or unreadable file gives false, and so does one that names another pid.
  return static_cast<bool>(in >> owner) && owner == pid;
}

// Waits until our server on display number takes connections; false when it ended (the
// display was taken after all) or did not come up in time.
bool Answers(int number, Child& server) {
  const std::string display = ":" + std::to_string(number);
  // Polls every 20 ms for up to 15 s, and each probe opens and closes its own connection.
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (server.Wait(0ms)) return false;
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const bool up = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    if (up) return Holds(number, server.pid());
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

pid_t StartServer(const std::string& display, const XvfbOptions& options) {
  std::vector<const char*> args{"Xvfb", display.c_str(), "-noreset", "-nolisten",
                                "tcp",  "-screen",       "0",        options.screen.c_str()};
  // Only the off case adds arguments: "-extension X-Resource" disables that extension in the
  // server.
  if (!options.xResource) {
    args.push_back("-extension");
    args.push_back("X-Resource");
  }
  args.push_back(nullptr);
  // Flushing before the fork keeps buffered output from being written twice, once by each process.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The server's output is discarded. If execv fails, the child exits with 127, and the parent
    // sees this only as a server that never answers.
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    ::execv(kXvfb, const_cast<char* const*>(args.data()));
    ::_exit(127);
  }
  return pid;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  auto* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  // The request above passes 0 for only_if_exists, so the server creates the atom when needed; a
  // failed request gives XCB_ATOM_NONE.
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

}  // namespace

bool HaveXvfb() { return ::access(kXvfb, X_OK) == 0; }

Xvfb::Xvfb(const XvfbOptions& options) {
  // Spread over the numbers by pid, so test processes started together try different ones.
  for (int attempt = 0; attempt < 20 && display_.empty(); ++attempt) {
    // Numbers fall in 200 to 899, and each attempt steps by 37. For example, pid 1000 gives 200 +
    // 300 = 500 first, then 200 + 337 = 537.
    const int number = 200 + (static_cast<int>(::getpid()) + attempt * 37) % 700;
    // A lock file that already exists means the number is in use, so it is skipped without
    // starting a server.
    if (::access(LockFile(number).c_str(), F_OK) == 0) continue;
    const std::string candidate = ":" + std::to_string(number);
    const pid_t pid = StartServer(candidate, options);
    // A failed fork ends the search, and ok() stays false.
    if (pid < 0) return;
    auto server = std::make_unique<Child>(pid);
    // When the server does not answer, server is dropped at the end of this pass and the next
    // number is tried. The loop tries at most 20 numbers.
    if (Answers(number, *server)) {
      server_ = std::move(server);
      display_ = candidate;
    }
  }
}

Xvfb::~Xvfb() = default;

xcb_connection_t* ShowWindow(const std::string& display, const CompanionWindow& spec) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    return nullptr;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_window_t parent = screen->root;
  // The frame is 120x90 and the client window is 100x80, so the client sits inside the frame at
  // its origin.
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
  auto text = [&](xcb_atom_t property, xcb_atom_t type, const std::string& value) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8,
                        static_cast<uint32_t>(value.size()), value.data());
  };
  if (spec.wmName) text(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, spec.title);
  if (spec.netWmName) text(Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"), spec.title);
  if (!spec.machine.empty()) text(XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, spec.machine);
  if (spec.pid != CompanionWindow::Pid::kNone) {
    const auto pid =
        static_cast<uint32_t>(spec.pid == CompanionWindow::Pid::kOwn ? ::getpid() : ::getppid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                        1, &pid);
  }
  xcb_map_window(c, w);
  // This is a round trip: the reply arrives only after the server has handled every request sent
  // before it.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // all of it is done
  return c;
}

pid_t StartCompanion(const std::string& display, const CompanionWindow& spec) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // Ignoring SIGTERM makes the companion survive a plain terminate request.
    if (spec.ignoreTerm) ::signal(SIGTERM, SIG_IGN);
    // Exit status 2 tells the parent that the display refused the connection; the parent then sees
    // no line on the pipe.
    if (ShowWindow(display, spec) == nullptr) ::_exit(2);
    (void)!::write(fds[1], "up\n", 3);
    // The connection from ShowWindow is never closed, so the window lasts until the process is
    // ended.
    for (;;) ::pause();
  }
  ::close(fds[1]);
  // Both a failed fork and no "up" line within 10 s count as failure.
  const bool up = pid > 0 && ReadLine(fds[0], 10s).has_value();
  ::close(fds[0]);
  if (!up) {
    EndChild(pid);
    return -1;
  }
  return pid;
}

}  // namespace touch::test
