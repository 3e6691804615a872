/*
 * Loads parameter sets from files for the commands, and turns load and job failures into the
 * command's exit. A refused file ends with exit 2, and a failed Status ends with exit 2 or 1 by
 * its kind. Both are worded through the messages module, so advice on restoring a backup is kept.
 */
#include "cli/parameter_input.h"

#include <CLI/CLI.hpp>

#include "cli/messages.h"

namespace touch::cli {

void AddPadOption(CLI::App& command, bool& pad) {
  command.add_flag("--pad", pad,
                   "Take a raw parameter file shorter than 1536 bytes, the rest filled with zeros");
}

ParameterImage ReadParameterSetOrRefuse(const std::string& path, const SourceRules& rules,
                                        const std::string& fix, ParameterSource* source,
                                        LoadedSet* loaded) {
  ParameterImage image{};
  const Result<LoadedSet> read = LoadParameterSet(path, image, rules);
  if (!read.ok()) {
    BadInput(
        WithFix(FailureText(read.error()), read.error().detail == ErrorDetail::kShortFile
                                               ? "give --pad to fill the rest with zeros, or " + fix
                                               : fix));
  }
  // The outputs are filled only after a successful load. Null pointers mean the caller does not
  // want them.
  if (source != nullptr) *source = read->source;
  if (loaded != nullptr) *loaded = *read;
  return image;
}

void CheckStatus(const Status& status) {
  if (status.ok()) return;
  // BadInput here must end the command; Fail below is reached only for other error kinds.
  if (status.kind() == ErrorKind::kBadInput) BadInput(CommandLineText(status.error()));
  Fail(CommandLineText(status.error()));
}

}  // namespace touch::cli
