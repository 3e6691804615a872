// touchctl: every operation of the window, from a shell.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/backup_step.h"
#include "cli/cli_context.h"
#include "cli/messages.h"
#include "cli/number_option.h"
#include "cli/parse_errors.h"
#include "cli/terminal_text.h"
#include "cli/text_option.h"
#include "common/ascii.h"
#include "device/known_controllers.h"
#include "device/link.h"
#include "device/sim/simulated_controller.h"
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

// Passes everything on to the stream it replaced and keeps a copy: what --record stores as
// the command's output.
class TeeBuffer final : public std::streambuf {
 public:
  explicit TeeBuffer(std::ostream& stream) : stream_(stream), original_(stream.rdbuf(this)) {}
  ~TeeBuffer() override { stream_.rdbuf(original_); }
  TeeBuffer(const TeeBuffer&) = delete;
  TeeBuffer& operator=(const TeeBuffer&) = delete;
  const std::string& text() const { return copy_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    copy_ += traits_type::to_char_type(c);
    return original_->sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    copy_.append(data, static_cast<size_t>(count));
    return original_->sputn(data, count);
  }
  int sync() override { return original_->pubsync(); }

 private:
  std::ostream& stream_;
  std::streambuf* original_;
  std::string copy_;
};

// The command line without what chose the transport or the recording: what --replay runs.
std::vector<std::string> ReplayArguments(int argc, char** argv) {
  static const std::vector<std::string> withValue{"--sim", "--sim-devices", "--record", "--replay"};
  std::vector<std::string> kept;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sim-refuse-open") continue;
    if (arg == "--sim-faulty") {
      ++i;
      continue;
    }
    bool dropped = false;
    for (const std::string& option : withValue) {
      if (arg == option) {
        ++i;  // its value follows
        dropped = true;
      } else if (arg.starts_with(option + "=")) {
        dropped = true;
      }
    }
    if (!dropped) kept.push_back(arg);
  }
  return kept;
}

void AddGlobalOptions(CLI::App& app, CliContext& ctx) {
  app.set_version_flag("--version", std::string("touchctl ") + TOUCH_VERSION);
  app.require_subcommand(0, 1);
  app.fallthrough();  // global options may also follow the command
  app.add_option("--vid", ctx.options.vid,
                 "Vendor id to look for (decimal or 0x hex); default: VID in ./VELPara.ini, else " +
                     std::to_string(touch::kDefaultVendorId))
      ->type_name("N");
  app.add_option(
         "--pid", ctx.options.pid,
         "Product id to look for (decimal or 0x hex); default: PID in ./VELPara.ini, else " +
             std::to_string(touch::kDefaultProductId))
      ->type_name("N");
  app.add_option("--sim", ctx.options.simFlash,
                 "Use the simulated controller with this 32 KiB flash file (created when "
                 "missing); a folder (ending in / or existing, with --sim-devices) gives each "
                 "simulated controller its own flash file there")
      ->type_name("FLASH");
  app.add_option("--sim-devices", ctx.options.simDevices,
                 "Simulated devices present, e.g. " + touch::sim::ExampleDeviceList() +
                     " ('' for none); default " + touch::IdsText(touch::DefaultController()))
      ->type_name("LIST");
  // Lets the permission message be tried without a real device; not part of the interface.
  app.add_flag("--sim-refuse-open", ctx.options.simRefuseOpen)->group("");
  // A simulated unit (by port) that acknowledges writes but keeps nothing; for tests.
  app.add_option("--sim-faulty", ctx.options.simFaulty)->group("");
  app.add_flag("--dry-run", ctx.options.dryRun,
               "write, set, apply, restore, provision: read and compare only; print what would "
               "change and the reports that would be sent, and send none that writes");
  app.add_flag("--if-changed", ctx.options.ifChanged,
               "write, set, apply, restore, provision: leave alone a controller whose values "
               "read as the ones to write (a read shows its working copy, not what it has "
               "stored: after an erase without a burn the stored values stay erased)");
  // Every write writes now; the flag that asked for it is still taken.
  app.add_flag("--always", ctx.options.always)->group("");
  app.add_option("--busy-wait", ctx.options.busyWaitSeconds,
                 "Seconds to wait while another program is writing the controller before "
                 "giving up with exit status 3 (default 30; 0: give up at once)")
      ->type_name("SECONDS")
      ->transform(touch::cli::WholeNumber())
      ->check(CLI::Range(0, 3600));
  app.add_option("--device", ctx.options.device,
                 "The controller to talk to when several are attached: its path, USB port or "
                 "serial number as touchctl list shows them")
      ->type_name("PATH|PORT|SERIAL")
      ->check(touch::cli::NotEmpty());
  app.add_flag("--force", ctx.options.force,
               "Let -o replace a write-protected file (other unsuitable targets stay refused); let "
               "update copy an image that fails its checks");
  app.add_flag("--trace", ctx.options.trace,
               "Print every report on stderr: OUT or IN, then its bytes in hex");
  app.add_option("--record", ctx.options.record,
                 "Write the session with the controller to FILE as a recording (JSON): the "
                 "device's identity, every report and the command's output")
      ->type_name("FILE")
      ->check(touch::cli::NotEmpty());
  app.add_option("--replay", ctx.options.replay,
                 "Answer from a recording made with --record instead of a controller; stop at "
                 "the first report the recording does not hold")
      ->type_name("FILE")
      ->check(touch::cli::NotEmpty());
  app.footer(
      "Exit status: 0 success, 1 the device or the operation failed, 2 bad usage or bad input, "
      "3 another program kept the controller longer than --busy-wait.\n"
      "Examples:\n"
      "  touchctl detect\n"
      "  touchctl read -o backup.par\n"
      "  touchctl --sim /tmp/flash.bin show --json\n"
      "Run 'touchctl COMMAND --help' for a command's options.");
}

// Runs the chosen command: its exit status, with every failure it foresees said on stderr.
int RunCommand(CliContext& ctx) {
  try {
    ctx.Start();
    ctx.SelectController();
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
    // Whatever the command was, giving up on a controller another program held has its own
    // status, so that a script can tell it from a failure and try again.
    if (e.exitCode() == touch::cli::kExitFailure && ctx.controllerBusy())
      return touch::cli::kExitBusy;
    return e.exitCode();
  } catch (const touch::ConversionError& e) {
    PrintError(std::string(e.what()) + ": give a decimal number, or hex after 0x.");
    return kExitUsage;
  } catch (const touch::ReplayMismatch& e) {
    PrintError(e.what());
    return touch::cli::kExitFailure;
  } catch (const std::exception& e) {
    PrintError(std::string("the command stopped unexpectedly (") + e.what() +
               "): run it again with --trace and report the output.");
    return touch::cli::kExitFailure;
  }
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
  touch::cli::AddSupportCommands(app, ctx);
  touch::cli::AddInputCommands(app, ctx);
  touch::cli::AddMapCommand(app, ctx);
  touch::cli::AddProvisionCommand(app, ctx);
  touch::cli::AddStationCommand(app, ctx);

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
    PrintError(touch::cli::ParseErrorText(e, *command) + ": see '" + path + " --help'.");
    return kExitUsage;
  }

  if (!ctx.action) {
    PrintError("no command given: run 'touchctl --help' to see the commands.");
    return kExitUsage;
  }
  ctx.options.replayArguments = ReplayArguments(argc, argv);
  std::optional<TeeBuffer> recordedOut;
  std::optional<TeeBuffer> recordedErr;
  if (ctx.options.record) {
    recordedOut.emplace(std::cout);
    recordedErr.emplace(std::cerr);
  }
  // Over the recording's copy, so that it holds what the terminal was shown.
  const touch::cli::EscapingBuffer escapedOut(std::cout);
  const touch::cli::EscapingBuffer escapedErr(std::cerr);
  std::ostream countdown(escapedErr.unescaped());
  ctx.countdown = &countdown;
  int exitCode = RunCommand(ctx);
  if (ctx.replay() != nullptr && !ctx.replay()->departed() && !ctx.replayHandedOn) {
    // A program that now sends less than it did has changed too.
    if (const std::string unfinished = ctx.replay()->Unfinished(); !unfinished.empty()) {
      PrintError(unfinished);
      exitCode = touch::cli::kExitFailure;
    }
  }
  if (ctx.recorder() != nullptr && ctx.recorder()->recording()) {
    std::cout.flush();
    const char* home = std::getenv("HOME");
    const touch::Status stopped =
        ctx.recorder()->Stop(touch::RecordedOutcome{.exitCode = exitCode,
                                                    .stdoutText = recordedOut->text(),
                                                    .stderrText = recordedErr->text()},
                             home != nullptr ? home : "");
    if (!stopped.ok()) {
      PrintError(touch::cli::FailureText(stopped.error()));
      if (exitCode == 0) exitCode = touch::cli::kExitFailure;
    }
  }
  return exitCode;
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
