#include "cli/cli_form.h"

#include "device/waiter.h"

namespace touch::cli {

void CliForm::Wait(std::chrono::milliseconds duration, std::string_view what) {
  MapForm::Wait(duration, what);  // keeps the record the operations' callers may look at
  if (simulated_) return;         // the simulator has nothing to settle
  SleepWaiter().Wait(duration, what);
}

}  // namespace touch::cli
