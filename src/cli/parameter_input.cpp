#include "cli/parameter_input.h"

#include <CLI/CLI.hpp>

#include "cli/messages.h"

namespace touch::cli {

void AddPadOption(CLI::App& command, bool& pad) {
  command.add_flag("--pad", pad,
                   "Take a raw parameter file shorter than 1536 bytes, the rest filled with zeros");
}

ParameterImage ReadParameterSetOrRefuse(const std::string& path, const SourceRules& rules,
                                        const std::string& fix, ParameterSource* source) {
  ParameterImage image{};
  const Result<LoadedSet> loaded = LoadParameterSet(path, image, rules);
  if (!loaded.ok()) {
    BadInput(WithFix(loaded.message(), loaded.error().detail == ErrorDetail::kShortFile
                                           ? "give --pad to fill the rest with zeros, or " + fix
                                           : fix));
  }
  if (source != nullptr) *source = loaded->source;
  return image;
}

void CheckStatus(const Status& status) {
  if (status.ok()) return;
  if (status.kind() == ErrorKind::kBadInput) BadInput(CommandLineText(status.error()));
  Fail(CommandLineText(status.error()));
}

}  // namespace touch::cli
