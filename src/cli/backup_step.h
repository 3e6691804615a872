// The backup every command takes before it erases or rewrites the controller's parameters,
// and the write that names that backup when it stops halfway.
#pragma once

#include <string>

#include "cli/cli_context.h"

namespace touch::cli {

// Saves the parameter area (alreadyRead, else read now over the held link) as a backup and
// returns its path; "" with --no-backup. A backup that cannot be made ends the command.
std::string BackUpFirst(CliContext& ctx, const ParameterImage* alreadyRead = nullptr);

void AddBackupCommands(CLI::App& app, CliContext& ctx);

}  // namespace touch::cli
