#include "cli/cli_form.h"

#include "cli/cli_waiter.h"

namespace touch::cli {

void CliForm::Wait(std::chrono::milliseconds duration, std::string_view what) {
  MapForm::Wait(duration, what);  // keeps the record the operations' callers may look at
  CliWaiter(simulated_).Wait(duration, what);
}

}  // namespace touch::cli
