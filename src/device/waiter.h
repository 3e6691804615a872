// Every deliberate pause of an operation goes through here, so the window can show
// it (and keep repainting) and tests can skip it.
#pragma once

#include <chrono>
#include <string_view>

namespace touch {

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Blocks the calling operation for the given time; what says why, for a person.
  virtual void Wait(std::chrono::milliseconds duration, std::string_view what) = 0;
};

// Really sleeps (command line).
class SleepWaiter final : public Waiter {
 public:
  void Wait(std::chrono::milliseconds duration, std::string_view what) override;
};

// Returns at once and adds up what was asked (tests).
class RecordingWaiter final : public Waiter {
 public:
  void Wait(std::chrono::milliseconds duration, std::string_view) override {
    total += duration;
    ++count;
  }
  std::chrono::milliseconds total{0};
  int count = 0;
};

}  // namespace touch
