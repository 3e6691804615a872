/*
 * Pauses are real sleeps, through the given Waiter or else a SleepWaiter, and are skipped entirely
 * when simulated. With a countdown and a pause of a second or more, Wait sleeps in one-second
 * steps, redraws the whole seconds left before each step, then clears the line.
 */
#include "cli/cli_waiter.h"

#include <algorithm>
#include <string>

namespace touch::cli {

namespace {
constexpr std::chrono::seconds kTick{1};
}  // namespace

void CliWaiter::Sleep(std::chrono::milliseconds duration, std::string_view what) {
  if (sleeper_ != nullptr) {
    sleeper_->Wait(duration, what);
  } else {
    SleepWaiter().Wait(duration, what);
  }
}

void CliWaiter::ShowRemaining(std::string_view what, std::chrono::milliseconds left) {
  if (!countdown_) return;
  // Clamps to zero and rounds up to whole seconds: 1500 ms left shows 2 s, 1000 ms shows 1 s.
  const auto seconds = (std::max<std::chrono::milliseconds::rep>(left.count(), 0) + 999) / 1000;
  // Carriage return and erase-to-end keep it to one line however the text shortens.
  out_ << '\r' << what << ": " << seconds << " s left\x1b[K" << std::flush;
  lineShown_ = true;
}

void CliWaiter::ClearLine() {
  if (!lineShown_) return;
  out_ << "\r\x1b[K" << std::flush;
  lineShown_ = false;
}

void CliWaiter::Wait(std::chrono::milliseconds duration, std::string_view what) {
  if (simulated_) return;
  if (!countdown_ || duration < kTick) {
    Sleep(duration, what);
    return;
  }
  for (auto left = duration; left.count() > 0;) {
    ShowRemaining(what, left);
    const auto step = std::min<std::chrono::milliseconds>(left, kTick);
    Sleep(step, what);
    left -= step;
  }
  ClearLine();
}

}  // namespace touch::cli
