#include "device/sim/sim_plug_events.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "device/sim/simulated_controller.h"

namespace touch::sim {
namespace {

int Checked(int fd, const char* what) {
  if (fd < 0) throw std::system_error(errno, std::generic_category(), what);
  return fd;
}

}  // namespace

SimPlugEvents::SimPlugEvents(SimulatedController& controller) : controller_(controller) {
  try {
    poll_ = Checked(::epoll_create1(EPOLL_CLOEXEC), "epoll_create1");
    now_ = Checked(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC), "eventfd");
    later_ = Checked(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC), "timerfd");
    for (const int fd : {now_, later_}) {
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.fd = fd;
      Checked(::epoll_ctl(poll_, EPOLL_CTL_ADD, fd, &event), "epoll_ctl");
    }
  } catch (...) {
    for (const int fd : {poll_, now_, later_}) {
      if (fd >= 0) ::close(fd);
    }
    throw;
  }
  controller_.announce = [this](std::chrono::milliseconds after) { Announce(after); };
}

SimPlugEvents::~SimPlugEvents() {
  controller_.announce = nullptr;
  for (const int fd : {poll_, now_, later_}) ::close(fd);
}

void SimPlugEvents::Announce(std::chrono::milliseconds after) {
  if (after.count() <= 0) {
    const uint64_t one = 1;
    (void)!::write(now_, &one, sizeof one);
    return;
  }
  // One restart at a time: a later copy moves the return to its own time.
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(after.count() / 1000);
  when.it_value.tv_nsec = static_cast<long>((after.count() % 1000) * 1000000);
  (void)::timerfd_settime(later_, 0, &when, nullptr);
}

int SimPlugEvents::Take() {
  // Both counters read as 8 bytes and reset; an empty one fails with EAGAIN.
  int count = 0;
  for (const int fd : {now_, later_}) {
    uint64_t events = 0;
    if (::read(fd, &events, sizeof events) == static_cast<ssize_t>(sizeof events)) {
      count += static_cast<int>(events);
    }
  }
  return count;
}

}  // namespace touch::sim
