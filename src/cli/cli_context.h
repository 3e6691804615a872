// What every touchctl command shares: the global options, the transport (hidapi or the
// simulated controller), the link, the session (settings and view) and the pauses.
#pragma once

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_waiter.h"
#include "device/identity.h"
#include "device/link.h"
#include "device/recording.h"
#include "device/sim/sim_bus.h"
#include "device/sim/simulated_controller.h"
#include "ops/controller_service.h"
#include "ops/jobs.h"
#include "ops/session.h"

namespace CLI {
class App;
}

namespace touch::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the device or the operation failed
inline constexpr int kExitUsage = 2;    // bad usage or bad input
inline constexpr int kExitBusy = 3;     // another program kept the controller for too long

// Ends a command: main prints the sentence on stderr and exits with the code.
class CliError : public std::runtime_error {
 public:
  CliError(int exitCode, const std::string& sentence)
      : std::runtime_error(sentence), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

[[noreturn]] inline void Fail(const std::string& sentence) {
  throw CliError(kExitFailure, sentence);
}
[[noreturn]] inline void BadInput(const std::string& sentence) {
  throw CliError(kExitUsage, sentence);
}

// The file and image helpers say what went wrong, as the window's message boxes do; a
// command line also has to say what to do, in the same sentence.
[[nodiscard]] inline std::string WithFix(std::string sentence, std::string_view fix) {
  if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
  return sentence + "; " + std::string(fix) + ".";
}

// What to do when no backup can be made (said after its reason).
inline constexpr const char* kNoBackupFix =
    "free the folder or give --no-backup to go on without one";
inline constexpr const char* kControllerInBootLoader =
    "The controller is in its boot loader (its \"CRP DISABLD\" disk is attached): finish "
    "the update with touchctl update IMAGE.";

struct GlobalOptions {
  std::optional<std::string> vid;  // as typed; none: from the settings file
  std::optional<std::string> pid;
  std::optional<std::string> simFlash;
  std::optional<std::string> simDevices;
  bool simRefuseOpen = false;          // simulated devices exist but may not be opened
  std::vector<std::string> simFaulty;  // ports of simulated units that store no written byte
  std::optional<std::string> device;   // --device PATH|PORT|SERIAL: the controller to talk to
  // --busy-wait: how long to wait for another program that holds the controller (seconds).
  int busyWaitSeconds = static_cast<int>(kBusyWait.count());
  bool trace = false;
  bool force = false;     // files we write may replace write-protected ones
  bool noBackup = false;  // --no-backup: no backup before erasing or rewriting parameters
  // --if-changed: write only a controller whose values read otherwise (it is left alone when
  // they read the same); --always, the old way to ask for what is now every write, is taken
  // and changes nothing.
  bool ifChanged = false;
  bool always = false;
  bool dryRun = false;  // --dry-run: show what a write would change and send; send no write
  std::optional<std::string> record;  // --record FILE: the session as a recording
  std::optional<std::string> replay;  // --replay FILE: a recording stands in for the device
  // The arguments that replay the command (the transport's options left out), for --record.
  std::vector<std::string> replayArguments;
};

// A vendor or product id: decimal or 0x hex, 0..65535; nullopt otherwise.
[[nodiscard]] std::optional<uint32_t> ParseUsbId(std::string_view text);

class CliContext {
 public:
  CliContext();
  ~CliContext();

  GlobalOptions options;
  // The command gave --replay to programs it ran instead of replaying the recording itself
  // (support-bundle): that it sent nothing is no departure from the recording.
  bool replayHandedOn = false;
  std::function<int()> action;  // the chosen command, set while parsing
  // Where a wait counts down: stderr, with the carriage return and line clearing it means.
  std::ostream* countdown = &std::cerr;

  // Builds transport, link, session and waiter from the options and the settings file.
  // Throws CliError on a bad option.
  void Start();

  bool simulated() const { return sim_ != nullptr || simBus_ != nullptr; }
  // Whether the command gave up because another program held the controller (kExitBusy).
  bool controllerBusy() const { return link_ != nullptr && link_->busy(); }
  // The recording --record writes, and the replay of --replay (nullptr without them).
  RecordingTransport* recorder() { return recorder_; }
  ReplayTransport* replay() { return replay_; }
  sim::SimulatedController* sim() { return sim_; }
  // The simulated units of --sim DIR (nullptr otherwise).
  sim::SimulatedBus* simBus() { return simBus_; }
  HidTransport& transport() { return *transport_; }
  DeviceLink& link() { return *link_; }
  Session& session() { return *session_; }
  // The flash file of --sim (of the chosen unit with --sim DIR; empty without one).
  std::string simFlashPath() const;

  // The command chosen on the command line ("reg write"), set while parsing.
  std::string command;
  // Chooses the controller the command talks to among those with the link's ids
  // (device_selection.cpp): --device names one; without it, several are refused for a
  // command that changes anything and named for one that only reads. Throws CliError.
  void SelectController();
  // The chosen controller (path empty when none was chosen: the first match is taken).
  const ControllerIdentity& selected() const { return selected_; }

  // Opens the link for the whole command, so the operations inside share it as they
  // share Apply's; fails with the sentence that says why the controller could not be
  // opened (missing device, permissions and their fix).
  [[nodiscard]] std::unique_ptr<LinkBracket> HoldLink();

  // A failed device operation ends the command (exit 1): a link that could not be opened
  // with the sentence that says why, a failed transfer with what failed and the fix.
  void Check(const Status& status);
  template <typename T>
  T Check(Result<T> result) {
    if (!result) Check(Status(result.error()));
    return std::move(result).value();
  }
  CliWaiter& waiter() { return *waiter_; }
  // The parameter area with its checksum verdict, then bank 0 read on its own over the
  // area's copy of it, as the window's Read brings them; any failure ends the command.
  ParameterRead ReadParameters();
  // The write job (ops/jobs.h): a backup (of alreadyRead, else read now; none with
  // --no-backup), Erase, Set of the first 512 bytes, Burn, afterBurn, then the bytes read back
  // and compared. Any failure ends the command; a step after Erase that fails says the stored
  // parameters may be erased and how the backup brings them back.
  Written Write(const ParameterImage& image, const ParameterImage* alreadyRead = nullptr,
                std::chrono::milliseconds afterBurn = std::chrono::milliseconds(0));
  // Ends the command with a job's error: exit 2 for bad input, else 1.
  [[noreturn]] void FailWith(const Error& error);
  // touchctl's side of a job: the pauses go to its waiter, and it asks nobody (the options
  // answered before the job began).
  JobSink& sink() { return *sink_; }

 private:
  std::unique_ptr<HidTransport> transport_;
  sim::SimulatedController* sim_ = nullptr;
  sim::SimulatedBus* simBus_ = nullptr;
  ControllerIdentity selected_;
  RecordingTransport* recorder_ = nullptr;
  ReplayTransport* replay_ = nullptr;
  std::unique_ptr<DeviceLink> link_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<CliWaiter> waiter_;
  std::unique_ptr<Waiter> busyNote_;
  std::unique_ptr<JobSink> sink_;
};

// Each file of commands adds its subcommands; a subcommand's callback sets ctx.action.
void AddDeviceCommands(CLI::App& app, CliContext& ctx);
void AddParameterCommands(CLI::App& app, CliContext& ctx);
void AddEndUserCommands(CLI::App& app, CliContext& ctx);
void AddFirmwareCommands(CLI::App& app, CliContext& ctx);
void AddDiffCommands(CLI::App& app, CliContext& ctx);
void AddImageCommand(CLI::App& app, CliContext& ctx);
void AddSupportCommands(CLI::App& app, CliContext& ctx);
void AddInputCommands(CLI::App& app, CliContext& ctx);
// The hidraw nodes of the attached known controllers ("hidraw3"); none under --sim.
std::vector<std::string> ControllerNodes(CliContext& ctx);
void AddMapCommand(CLI::App& app, CliContext& ctx);
void AddProvisionCommand(CLI::App& app, CliContext& ctx);
void AddStationCommand(CLI::App& app, CliContext& ctx);
// A boot-loader disk is attached (the simulator's while it is in its boot loader).
bool BootLoaderDiskPresent(CliContext& ctx);

}  // namespace touch::cli
