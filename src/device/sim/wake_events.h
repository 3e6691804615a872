// One descriptor that becomes readable now or at a moment to come: an eventfd for what
// happened and a kernel timer for what is due, under one epoll, so that a plug watcher waits on
// the simulator the way it waits on udev and nothing polls.
#pragma once

#include <chrono>

namespace touch::sim {

class WakeEvents {
 public:
  // Throws std::system_error when the kernel gives no descriptors.
  WakeEvents();
  ~WakeEvents();
  WakeEvents(const WakeEvents&) = delete;
  WakeEvents& operator=(const WakeEvents&) = delete;

  [[nodiscard]] int Descriptor() const { return poll_; }
  // Readable at once.
  void Now();
  // Readable after this long (at least 1 ms), replacing a moment set before.
  void After(std::chrono::milliseconds after);
  // No moment to come (what Now made readable stays so).
  void Disarm();
  // How many wake-ups came since the last Take; both counters start again at zero.
  [[nodiscard]] int Take();

 private:
  void Release();

  int poll_ = -1;   // epoll over the two below: readable when either is
  int now_ = -1;    // eventfd
  int later_ = -1;  // timerfd
};

}  // namespace touch::sim
