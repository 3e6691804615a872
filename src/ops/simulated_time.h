// Against the simulator nothing needs time to settle: waits move this clock instead of the
// wall clock, so the update's deadlines still run their course. A station's units wait on it
// from threads of their own.
#pragma once

#include <chrono>
#include <mutex>
#include <string_view>

#include "device/waiter.h"
#include "firmware/clock.h"

namespace touch {

class SimulatedTime final : public Clock, public Waiter {
 public:
  std::chrono::steady_clock::time_point Now() override {
    const std::lock_guard lock(mutex_);
    return now_;
  }
  void Wait(std::chrono::milliseconds duration, std::string_view /*what*/) override {
    const std::lock_guard lock(mutex_);
    now_ += duration;
  }

 private:
  std::mutex mutex_;
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
};

}  // namespace touch
