/*
 * Reports a write job that wrote nothing. SaidUnwritten first checks whether the controller
 * already held the data and then whether this was a dry run. Only for a dry run does it build the
 * image that would result and pass it to PrintDryRun together with the planned reports.
 */
#include "cli/write_outcome.h"

#include <iostream>

#include "device/trace.h"
#include "model/parameter_diff.h"

namespace touch::cli {

std::string ControllerNamed(const CliContext& ctx) {
  // Without a selected path there is nothing to say about where the controller sits, so the bare
  // phrase is used.
  if (ctx.selected().path.empty()) return "The controller";
  return "The controller at " + UnitName(ctx.selected());
}

void PrintDryRun(const ParameterImage& held, const ParameterImage& meant,
                 const std::vector<std::vector<uint8_t>>& reports, View view) {
  const ImageDifference difference = CompareImages(held, meant, view);
  std::cout << "Dry run: nothing was sent that writes.\n";
  if (difference.same()) {
    std::cout << "No parameter differs (the write would still go ahead; --if-changed would "
                 "leave the controller alone).\n";
  } else {
    std::cout << "What would change (now -> written):\n" << DifferenceListing(difference);
  }
  std::cout << "The " << reports.size() << " reports it would send:\n";
  for (const std::vector<uint8_t>& report : reports) {
    std::cout << FormatTraceLine(ReportDirection::kOut, report.data(), report.size()) << '\n';
  }
}

bool SaidUnwritten(CliContext& ctx, const Written& written) {
  if (written.unchanged) {
    std::cout << ControllerNamed(ctx) << " already holds it; nothing was written.\n";
    return true;
  }
  if (!written.dryRun) return false;
  // Only the Set block is written: every other byte stays as the controller holds it.
  ParameterImage meant = written.held;
  // Only the first kSetBlockBytes of meant are laid over held, so the listing shows differences in
  // the Set block alone.
  std::copy(written.meant.begin(), written.meant.begin() + kSetBlockBytes, meant.begin());
  PrintDryRun(written.held, meant, written.plannedReports, ctx.session().view);
  return true;
}

}  // namespace touch::cli
