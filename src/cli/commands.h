// Shared by the files that add touchctl's subcommands.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <stdexcept>
#include <string>

#include "cli/cli_context.h"
#include "cli/command_table.h"

namespace touch::cli {

// "reg write": the parent's name too, below the program itself.
inline std::string CommandName(const CLI::App& parent, const std::string& name) {
  return parent.get_parent() != nullptr ? parent.get_name() + " " + name : name;
}

// A subcommand whose run becomes ctx.action when it is chosen; the example goes into its
// --help footer. Every command has its row in the command table (command_table.h), which
// says what it does to a controller.
inline CLI::App* AddCommand(CLI::App& parent, CliContext& ctx, const std::string& name,
                            const std::string& description, const std::string& example,
                            std::function<int()> run) {
  if (CommandRowOf(CommandName(parent, name)) == nullptr) {
    throw std::logic_error("touchctl " + CommandName(parent, name) +
                           " has no row in the command table");
  }
  CLI::App* command = parent.add_subcommand(name, description);
  command->footer((example.find('\n') == std::string::npos ? "Example:\n  " : "Examples:\n  ") +
                  example);
  command->callback([&ctx, command, run = std::move(run)] {
    ctx.action = run;
    ctx.command = CommandName(*command->get_parent(), command->get_name());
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
