// What touchctl says when a write job wrote nothing on purpose: the controller already held
// the set, or --dry-run asked only what would change.
#pragma once

#include "cli/cli_context.h"
#include "ops/jobs.h"

namespace touch::cli {

// Prints that the controller already holds it, or the dry run's differences and reports, and
// returns true; false (nothing printed) when the job wrote.
bool SaidUnwritten(CliContext& ctx, const Written& written);

// The dry run's listing: the differences between what is held and what would be written, in
// the command's view, then each report as --trace prints it.
void PrintDryRun(const ParameterImage& held, const ParameterImage& meant,
                 const std::vector<std::vector<uint8_t>>& reports, View view);

// "The controller" with, when one was chosen among several or by --device, where it sits.
std::string ControllerNamed(const CliContext& ctx);

}  // namespace touch::cli
