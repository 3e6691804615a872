// The parameter sets touchctl's commands read from files, all by one set of rules
// (model/parameter_source.h), and the --pad option that lets a shorter raw file be
// zero-filled; and a job's Status turned into the command's exit.
#pragma once

#include <string>

#include "cli/cli_context.h"
#include "common/result.h"
#include "model/parameter_source.h"

namespace CLI {
class App;
}

namespace touch::cli {

// Adds --pad to command, setting *pad.
void AddPadOption(CLI::App& command, bool& pad);

// The parameter set in path, or the command ends with exit 2 and the reader's sentence with
// fix appended (a short raw file: how --pad takes it). *loaded (optional) gets what was read
// (its source, and how much of a padded file was the file's own).
[[nodiscard]] ParameterImage ReadParameterSetOrRefuse(const std::string& path,
                                                      const SourceRules& rules,
                                                      const std::string& fix,
                                                      ParameterSource* source = nullptr,
                                                      LoadedSet* loaded = nullptr);

// A failed job ends the command: exit 2 for bad input (nothing was sent), else exit 1.
void CheckStatus(const Status& status);

}  // namespace touch::cli
