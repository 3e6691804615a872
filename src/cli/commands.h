// Shared by the files that add touchctl's subcommands.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

#include "cli/cli_context.h"

namespace touch::cli {

// A subcommand whose run becomes ctx.action when it is chosen; the example goes into its
// --help footer.
inline CLI::App* AddCommand(CLI::App& parent, CliContext& ctx, const std::string& name,
                            const std::string& description, const std::string& example,
                            std::function<int()> run) {
  CLI::App* command = parent.add_subcommand(name, description);
  command->footer((example.find('\n') == std::string::npos ? "Example:\n  " : "Examples:\n  ") +
                  example);
  command->callback([&ctx, command, run = std::move(run)] {
    ctx.action = run;
    // "reg write": the parent's name too, below the program itself.
    const CLI::App* parent = command->get_parent();
    ctx.command = parent != nullptr && parent->get_parent() != nullptr
                      ? parent->get_name() + " " + command->get_name()
                      : command->get_name();
  });
  return command;
}

// --view engineering|user; an end-user view keeps the one the settings file chose.
inline View ChosenView(CliContext& ctx, const std::string& option) {
  const View configured = ctx.session().view;
  if (option == "engineering") return View::kEngineering;
  if (option == "user") return configured == View::kEngineering ? View::kStandard : configured;
  return configured;
}

}  // namespace touch::cli
