// The firmware update's sink for tests: every wait moves a fake clock, everything told is kept.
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
  void Tell(const UpdateEvent& event) override { notes.push_back(event.note); }
  void Wait(std::chrono::milliseconds duration, std::string_view) override {
    total += duration;
    if (advance) clock.now += duration;
  }
  void Verified(const VerifyResult& result) override { verified = result; }
  FakeClock& clock;
  bool advance;
  std::vector<UpdateNote> notes;
  std::chrono::milliseconds total{0};
  std::optional<VerifyResult> verified;  // what the check after the restart found
};

}  // namespace touch::test
