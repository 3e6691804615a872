/*
 * Puts an eventfd and a CLOCK_MONOTONIC timerfd under one epoll descriptor, so a waiter sees both
 * immediate and timed wake-ups on a single fd. Now bumps the eventfd counter, After arms a
 * one-shot timer, Disarm clears it, and Take drains and sums both counters.
 */
#include "device/sim/wake_events.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace touch::sim {
namespace {

int Checked(int fd, const char* what) {
  if (fd < 0) throw std::system_error(errno, std::generic_category(), what);
  return fd;
}

}  // namespace

WakeEvents::WakeEvents() {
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
    // A constructor that throws runs no destructor, so the descriptors already opened are closed
    // here; the ones not yet opened are still -1 and are skipped.
    Release();
    throw;
  }
}

WakeEvents::~WakeEvents() { Release(); }

void WakeEvents::Release() {
  for (const int fd : {poll_, now_, later_}) {
    if (fd >= 0) ::close(fd);
  }
}

void WakeEvents::Now() {
  const uint64_t one = 1;
  (void)!::write(now_, &one, sizeof one);
}

void WakeEvents::After(std::chrono::milliseconds after) {
  // Clamped to 1 ms because a zero it_value would disarm the timerfd. For example, 2500 ms becomes
  // 2 s and 500000000 ns; the interval stays zero, so the timer fires once.
  const auto left = std::max(after, std::chrono::milliseconds(1));
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(left.count() / 1000);
  when.it_value.tv_nsec = static_cast<long>((left.count() % 1000) * 1000000);
  (void)::timerfd_settime(later_, 0, &when, nullptr);
}

void WakeEvents::Disarm() {
  const itimerspec never{};
  (void)::timerfd_settime(later_, 0, &never, nullptr);
}

int WakeEvents::Take() {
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
