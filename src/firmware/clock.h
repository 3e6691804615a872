// The monotonic time source of the firmware flows. Tests hand in a clock they move
// themselves, so a 15-second rule never really sleeps.
#pragma once

#include <chrono>

namespace touch {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
};

class SteadyClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace touch
