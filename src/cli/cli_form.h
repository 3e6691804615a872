// The form touchctl hands the operations: a MapForm whose waits are real pauses on
// hardware (the controller needs them), and skipped against the simulator.
#pragma once

#include "model/map_form.h"

namespace touch::cli {

class CliForm final : public MapForm {
 public:
  explicit CliForm(bool simulated) : simulated_(simulated) {}

  void Wait(std::chrono::milliseconds duration, std::string_view what) override;

 private:
  bool simulated_;
};

}  // namespace touch::cli
