// The firmware update's sink for tests: every wait moves a fake clock, every step is kept.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ops/update_job.h"
#include "support/firmware_fakes.h"

namespace touch::test {

struct StepSink final : UpdateSink {
  explicit StepSink(FakeClock& clock, bool advance = true) : clock(clock), advance(advance) {}
  void Step(std::string_view line) override { steps.emplace_back(line); }
  void Wait(std::chrono::milliseconds duration, std::string_view) override {
    total += duration;
    if (advance) clock.now += duration;
  }
  void Verified(const VerifyResult& result) override { verified = result; }
  FakeClock& clock;
  bool advance;
  std::vector<std::string> steps;
  std::chrono::milliseconds total{0};
  std::optional<VerifyResult> verified;  // what the check after the restart found
};

}  // namespace touch::test
