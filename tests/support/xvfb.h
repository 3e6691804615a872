// An X server of our own for tests that need a display, and stand-in client windows on it.
#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <string>

#include "support/child.h"

namespace touch::test {

inline constexpr const char* kXvfb = "/usr/bin/Xvfb";

[[nodiscard]] bool HaveXvfb();

struct XvfbOptions {
  bool xResource = true;  // false: started with the X-Resource extension off
  std::string screen = "320x240x24";
};

// The display number is picked here, high up and checked against the lock files, rather than by
// the server's own search (-displayfd), which walks up from :0 and on its way unlinks the
// sockets of servers that other tests are starting at the same moment. The server runs with
// -noreset: without it, the last client disconnecting resets the server, and a client
// connecting just then is refused.
class Xvfb {
 public:
  explicit Xvfb(const XvfbOptions& options = {});
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb();  // SIGTERM first lets the server remove its socket and lock file

  [[nodiscard]] bool ok() const { return !display_.empty(); }
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  std::unique_ptr<Child> server_;
  std::string display_;
};

// How a stand-in companion window shows itself.
struct CompanionWindow {
  std::string title = "RAdiva";
  bool netWmName = true;                                    // _NET_WM_NAME (UTF8_STRING)
  bool wmName = true;                                       // WM_NAME (STRING)
  enum class Pid { kNone, kOwn, kParent } pid = Pid::kOwn;  // _NET_WM_PID
  std::string machine{};                                    // WM_CLIENT_MACHINE, when not empty
  bool framed = false;  // inside a frame, as a reparenting window manager puts it
  bool ignoreTerm = false;
};

// Creates the window on display; returns the connection (kept open so the window lives), or
// nullptr when the display did not take the connection.
[[nodiscard]] xcb_connection_t* ShowWindow(const std::string& display, const CompanionWindow& spec);

// A child process that shows the window and then waits to be ended; -1 when the window did
// not appear.
[[nodiscard]] pid_t StartCompanion(const std::string& display, const CompanionWindow& spec = {});

}  // namespace touch::test
