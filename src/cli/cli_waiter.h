// touchctl's pauses: real on hardware (the controller needs them), skipped against the
// simulator, which has nothing to settle.
#pragma once

#include "device/waiter.h"

namespace touch::cli {

class CliWaiter final : public Waiter {
 public:
  explicit CliWaiter(bool simulated) : simulated_(simulated) {}

  void Wait(std::chrono::milliseconds duration, std::string_view what) override {
    if (!simulated_) SleepWaiter().Wait(duration, what);
  }

 private:
  bool simulated_;
};

}  // namespace touch::cli
