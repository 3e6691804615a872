// touchctl's pauses: real on hardware (the controller needs them), skipped against the
// simulator, which has nothing to settle. On a terminal a pause of a second or more counts
// down on one line of stderr, which it clears when done; elsewhere it is silent.
#pragma once

#include <chrono>
#include <ostream>
#include <string_view>

#include "device/waiter.h"

namespace touch::cli {

class CliWaiter final : public Waiter {
 public:
  // sleeper does the real waiting (nullptr: sleep); countdown: show the countdown on out.
  CliWaiter(bool simulated, bool countdown, std::ostream& out, Waiter* sleeper = nullptr)
      : simulated_(simulated), countdown_(countdown), out_(out), sleeper_(sleeper) {}
  ~CliWaiter() override { ClearLine(); }
  CliWaiter(const CliWaiter&) = delete;
  CliWaiter& operator=(const CliWaiter&) = delete;

  void Wait(std::chrono::milliseconds duration, std::string_view what) override;

  // A poll towards a deadline: the countdown line shows what is left (kept up until the next
  // countdown or ClearLine).
  void ShowRemaining(std::string_view what, std::chrono::milliseconds left);
  // Takes the countdown line away, so that other output starts on a clean line.
  void ClearLine();

 private:
  void Sleep(std::chrono::milliseconds duration, std::string_view what);

  bool simulated_;
  bool countdown_;
  std::ostream& out_;
  Waiter* sleeper_;
  bool lineShown_ = false;
};

}  // namespace touch::cli
