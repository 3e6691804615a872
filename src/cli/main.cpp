// touchctl: every operation of the window, from a shell.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <regex>

#include "cli/backup_step.h"
#include "cli/cli_context.h"
#include "common/ascii.h"
#include "model/text_number.h"

using touch::cli::CliContext;
using touch::cli::CliError;
using touch::cli::kExitUsage;

namespace {

// A sentence may quote a name from a file or the command line: its control characters are
// shown escaped, never sent to the terminal.
void PrintError(const std::string& sentence) {
  std::cerr << "touchctl: " << touch::EscapeControls(sentence, true) << '\n';
}

// The command being parsed when the parse stopped ("touchctl reg read"): its --help is the
// one that lists what was missing or wrong.
const CLI::App* ParsedCommand(const CLI::App& app, std::string& path) {
  const CLI::App* command = &app;
  path = "touchctl";
  while (!command->get_subcommands().empty()) {
    command = command->get_subcommands().front();
    path += " " + command->get_name();
  }
  return command;
}

// CLI11 words a few of its errors for programmers ("1 required N missing", "Could not
// convert"); those are said again in a user's words, the rest are clear as they are.
std::string ParseErrorText(const CLI::ParseError& error, const CLI::App& command) {
  std::string text = error.what();
  static const std::regex missing(R"((\S+): \d+ required (?:TEXT:)?(\S+) missing)");
  static const std::regex conversion(R"(Could not convert: (\S+) = (.*))");
  static const std::regex notNumber(R"((\S+): '(.*)' is not a whole number)");
  std::smatch match;
  if (std::regex_match(text, match, missing)) {
    return match[1].str() + " needs a value" +
           (match[2] == "TEXT" ? std::string() : " (" + match[2].str() + ")");
  }
  if (std::regex_match(text, match, conversion) || std::regex_match(text, match, notNumber)) {
    return "'" + match[2].str() + "' is not a whole number for " + match[1].str();
  }
  if (text == "A subcommand is required") {
    std::string names;
    const auto subcommands = command.get_subcommands({});
    for (size_t i = 0; i < subcommands.size(); ++i) {
      names += (i == 0                        ? ""
                : i + 1 == subcommands.size() ? " or "
                                              : ", ") +
               subcommands[i]->get_name();
    }
    return command.get_name() + " needs one of its commands, " + names;
  }
  return text;
}

void AddGlobalOptions(CLI::App& app, CliContext& ctx) {
  app.set_version_flag("--version", std::string("touchctl ") + TOUCH_VERSION);
  app.require_subcommand(0, 1);
  app.fallthrough();  // global options may also follow the command
  app.add_option(
         "--vid", ctx.options.vid,
         "Vendor id to look for (decimal or 0x hex); default: VID in ./VELPara.ini, else 8137")
      ->type_name("N");
  app.add_option(
         "--pid", ctx.options.pid,
         "Product id to look for (decimal or 0x hex); default: PID in ./VELPara.ini, else 3")
      ->type_name("N");
  app.add_option("--sim", ctx.options.simFlash,
                 "Use the simulated controller with this 32 KiB flash file (created when missing)")
      ->type_name("FLASH");
  app.add_option("--sim-devices", ctx.options.simDevices,
                 "Simulated devices present, e.g. 8137:2,10147:1 ('' for none); default 8137:3")
      ->type_name("LIST");
  // Lets the permission message be tried without a real device; not part of the interface.
  app.add_flag("--sim-refuse-open", ctx.options.simRefuseOpen)->group("");
  app.add_flag("--force", ctx.options.force,
               "Let -o replace a write-protected file (other unsuitable targets stay refused); let "
               "update copy an image that fails its checks");
  app.add_flag("--trace", ctx.options.trace,
               "Print every report on stderr: OUT or IN, then its bytes in hex");
  app.add_option("--transfer", ctx.options.transfer,
                 "How output reports reach a real device: control (SET_REPORT, the default) or "
                 "interrupt (the interrupt OUT endpoint)")
      ->type_name("MODE");
  app.footer(
      "Exit status: 0 success, 1 the device or the operation failed, 2 bad usage or bad input.\n"
      "Examples:\n"
      "  touchctl detect\n"
      "  touchctl read -o backup.par\n"
      "  touchctl --sim /tmp/flash.bin show --json\n"
      "Run 'touchctl COMMAND --help' for a command's options.");
}

// Parses the command line and runs the chosen command; every failure it foresees ends in a
// sentence on stderr and its exit status.
int Run(int argc, char** argv) {
  CliContext ctx;
  CLI::App app{
      "touchctl - reads, changes and updates the touch-screen controller behind its "
      "USB-to-I2C HID bridge.",
      "touchctl"};
  AddGlobalOptions(app, ctx);
  touch::cli::AddDeviceCommands(app, ctx);
  touch::cli::AddParameterCommands(app, ctx);
  touch::cli::AddEndUserCommands(app, ctx);
  touch::cli::AddFirmwareCommands(app, ctx);
  touch::cli::AddImageCommand(app, ctx);
  touch::cli::AddDiffCommands(app, ctx);
  touch::cli::AddBackupCommands(app, ctx);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::string path;
    const CLI::App* command = ParsedCommand(app, path);
    PrintError(ParseErrorText(e, *command) + ": see '" + path + " --help'.");
    return kExitUsage;
  }

  if (!ctx.action) {
    PrintError("no command given: run 'touchctl --help' to see the commands.");
    return kExitUsage;
  }
  try {
    ctx.Start();
    const int exitCode = ctx.action();
    // What a command prints is often its result (show --json > params.json): a full disk or
    // a closed pipe must not pass for success.
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
      PrintError(
          "The output could not be written: check the disk space or where the output is "
          "redirected, and run the command again.");
      return touch::cli::kExitFailure;
    }
    return exitCode;
  } catch (const CliError& e) {
    PrintError(e.what());
    return e.exitCode();
  } catch (const touch::ConversionError& e) {
    PrintError(std::string(e.what()) + ": give a decimal number, or hex after 0x.");
    return kExitUsage;
  } catch (const std::exception& e) {
    PrintError(std::string("the command stopped unexpectedly (") + e.what() +
               "): run it again with --trace and report the output.");
    return touch::cli::kExitFailure;
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (...) {
    std::fputs(
        "touchctl: the command stopped unexpectedly: run it again with --trace and report "
        "the output.\n",
        stderr);
    return touch::cli::kExitFailure;
  }
}
