// Start-up of the window against a bare Qt 6 window (bare_window.cpp), side by side on an X
// server of its own: the time from starting each program until its top-level window is
// mapped, taken in turns so that a busy machine weighs on both alike. Prints each one's
// median and the ratio window / bare window (the goal is at most 1.0), and the same for the
// processor time each had used by then, which a busy machine does not swing.
//
// touch_startup_bench [ROUNDS]   (default 9)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/child.h"
#include "support/xvfb.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The environment the programs start in: the display, the X platform, no hardware.
std::vector<std::string> Environment(const std::string& display, const std::string& home) {
  std::vector<std::string> env;
  static constexpr std::string_view kDropped[] = {
      "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "HOME="};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (std::ranges::none_of(kDropped, [&](std::string_view d) { return entry.starts_with(d); })) {
      env.push_back(entry);
    }
  }
  env.push_back("DISPLAY=" + display);
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back("HOME=" + home);
  env.push_back("TOUCH_FORBID_HARDWARE=1");
  return env;
}

pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The processor time a process's threads have had so far, in seconds (the scheduler's count in
// nanoseconds, unlike the clock ticks of /proc/PID/stat); nullopt when it cannot be read.
std::optional<double> ProcessorTime(pid_t pid) {
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  double seconds = 0;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "schedstat");
    unsigned long long ns = 0;
    if (stat >> ns) seconds += static_cast<double>(ns) / 1e9;
  }
  if (error) return std::nullopt;
  return seconds;
}

struct Started {
  double wall = 0;       // seconds from the start until a top-level window was mapped
  double processor = 0;  // the processor time the program had used by then
};

// From the start until a top-level window (not override-redirect) is mapped on the display;
// nullopt when the program ended or nothing was mapped within a minute.
std::optional<Started> TimeToMapped(xcb_connection_t* c, const std::vector<std::string>& args,
                                    const std::vector<std::string>& env) {
  while (xcb_generic_event_t* stale = xcb_poll_for_event(c)) std::free(stale);
  const Clock::time_point began = Clock::now();
  touch::test::Child child(Start(args, env));
  if (child.pid() < 0) return std::nullopt;
  const int fd = xcb_get_file_descriptor(c);
  while (Clock::now() - began < 60s) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                          reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect == 0;
      std::free(event);
      if (mapped) {
        const double wall = std::chrono::duration<double>(Clock::now() - began).count();
        return Started{.wall = wall, .processor = ProcessorTime(child.pid()).value_or(0)};
      }
    }
    if (child.Wait(0ms)) return std::nullopt;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval tick{.tv_sec = 0, .tv_usec = 100000};
    ::select(fd + 1, &readable, nullptr, nullptr, &tick);
  }
  return std::nullopt;
}

double Median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  if (!touch::test::HaveXvfb()) {
    std::fprintf(stderr, "touch_startup_bench: needs %s\n", touch::test::kXvfb);
    return 77;
  }
  touch::test::Xvfb server(touch::test::XvfbOptions{.screen = "1280x1024x24"});
  if (!server.ok()) {
    std::fprintf(stderr, "touch_startup_bench: the X server did not start\n");
    return 1;
  }
  xcb_connection_t* c = xcb_connect(server.display().c_str(), nullptr);
  if (xcb_connection_has_error(c) != 0) return 1;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);

  // The window starts in a folder of its own (its settings file would be there) on a
  // simulated controller.
  char folder[] = "/tmp/touch-startup-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  const std::string home = folder;
  if (::chdir(folder) != 0) return 1;
  const std::vector<std::string> env = Environment(server.display(), home);
  const std::vector<std::string> window{TOUCH_UTILITY_PATH, "--sim", home + "/flash.bin"};
  const std::vector<std::string> bare{TOUCH_BARE_WINDOW_PATH};

  // One start of each before measuring: the files they load are then in the page cache.
  (void)TimeToMapped(c, window, env);
  (void)TimeToMapped(c, bare, env);
  std::vector<double> windowTimes;
  std::vector<double> bareTimes;
  std::vector<double> windowProcessor;
  std::vector<double> bareProcessor;
  for (int i = 0; i < rounds; ++i) {
    const std::optional<Started> w = TimeToMapped(c, window, env);
    const std::optional<Started> b = TimeToMapped(c, bare, env);
    if (!w || !b) {
      std::fprintf(stderr, "touch_startup_bench: %s mapped no window\n",
                   w ? "the bare window" : "touch-utility");
      return 1;
    }
    windowTimes.push_back(w->wall);
    bareTimes.push_back(b->wall);
    windowProcessor.push_back(w->processor);
    bareProcessor.push_back(b->processor);
    std::printf("round %2d  touch-utility %.3f s (processor %.3f s)  bare window %.3f s (%.3f s)\n",
                i + 1, w->wall, w->processor, b->wall, b->processor);
  }
  xcb_disconnect(c);
  std::filesystem::remove_all(home);
  const double w = Median(windowTimes);
  const double b = Median(bareTimes);
  std::printf("median to a mapped window: touch-utility %.3f s, bare Qt window %.3f s\n", w, b);
  std::printf("ratio %.2f (goal: at most 1.0)\n", w / b);
  // On a busy machine the wall time swings with the neighbours; the processor time each
  // program spent before its window was mapped does not.
  const double wp = Median(windowProcessor);
  const double bp = Median(bareProcessor);
  std::printf(
      "processor time to a mapped window: touch-utility %.3f s, bare Qt window %.3f s, "
      "ratio %.2f\n",
      wp, bp, wp / bp);
  return 0;
}
