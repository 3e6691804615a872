// Firmware commands: generate an image, list the disks, update through the boot loader.
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/backup_step.h"
#include "cli/commands.h"
#include "cli/json_out.h"
#include "cli/messages.h"
#include "cli/number_option.h"
#include "cli/output_file.h"
#include "cli/parameter_input.h"
#include "cli/text_option.h"
#include "firmware/boot_disk.h"
#include "firmware/clock.h"
#include "firmware/firmware_copy.h"
#include "firmware/image_builder.h"
#include "firmware/sim_boot_disk.h"
#include "ops/simulated_time.h"
#include "ops/update_job.h"
#include "words/update_words.h"

namespace touch::cli {
namespace {

// With a simulated controller the disks come from a simulated finder tied to it and to a directory
// derived from the flash path. Otherwise the system's volumes are used. A non-empty directory that
// CheckPrivateDir refuses ends the command as bad input.
std::unique_ptr<BootDiskFinder> MakeFinder(CliContext& ctx) {
  if (ctx.sim()) {
    const std::string dir = SimDiskDirFor(ctx.simFlashPath());
    if (!dir.empty()) {
      if (const std::string refused = CheckPrivateDir(dir, false); !refused.empty())
        BadInput(refused);
    }
    return std::make_unique<SimBootDiskFinder>(*ctx.sim(), dir);
  }
  return std::make_unique<SystemBootDiskFinder>();
}

int BootLoader(CliContext& ctx) {
  // && checks the bus first, so the disks are searched only when the controller is absent. In that
  // case nothing is sent and the exit is 0.
  if (!ControllerOnBus(ctx.link()) && BootLoaderDiskPresent(ctx)) {
    std::cout << "The controller is already in its boot loader (its \"CRP DISABLD\" disk is "
                 "attached): run touchctl update IMAGE.\n";
    return kExitOk;
  }
  // Default options, with the context's waiter for any pause.
  if (const Status entered = EnterBootLoader(ctx.link(), {}, &ctx.waiter()); !entered) {
    Fail(CommandLineText(entered.error()));
  }
  std::cout << "The controller is restarting into its boot loader.\n";
  return kExitOk;
}

void RequireReadableFile(const std::string& path, const char* what) {
  std::error_code error;
  // The error_code overload does not throw: a missing path, a directory or a failed lookup all
  // give false.
  if (!std::filesystem::is_regular_file(path, error)) {
    BadInput("The " + std::string(what) + " " + path +
             " is not a readable file: give the path of one.");
  }
}

// A program or parameter file generate cannot use.
[[noreturn]] void RejectInput(const Error& error) {
  // Only a short file gets the --pad fix. Any other input failure gets the general one.
  BadInput(WithFix(FailureText(error), error.detail == ErrorDetail::kShortFile
                                           ? "give --pad to fill the rest with zeros"
                                           : "give a readable, non-empty file"));
}

struct GenerateOptions {
  std::string program;
  std::string parameters;
  std::string output;
  bool pad = false;
};

// force is passed in because generate does not use the context otherwise. Both inputs are checked
// before any output is chosen.
int Generate(const GenerateOptions& options, bool force) {
  RequireReadableFile(options.program, "program file");
  RequireReadableFile(options.parameters, "parameter file");
  // For stdout the image is built in memory and no output path is checked.
  if (IsStdout(options.output)) {
    const Result<FirmwareImage> built =
        BuildFirmwareFromFiles(options.program, options.parameters, options.pad);
    if (!built.ok()) RejectInput(built.error());
    WriteToStdout(*built);
    return kExitOk;
  }
  std::string output = options.output;
  // With no -o, the image goes to firmware.bin in the working directory; run in /tmp, that is
  // /tmp/firmware.bin.
  if (output.empty()) output = (std::filesystem::current_path() / "firmware.bin").string();
  // Checked before generating, so an existing file without --force is refused before any input is
  // read.
  CheckOutputPath(output, force);
  const Status result = GenerateFirmwareFile(options.program, options.parameters, output,
                                             OutputOptions(force), options.pad);
  if (!result.ok()) {
    // The output either failed to be written or was refused; anything else is an input.
    if (result.kind() == ErrorKind::kBadInput && !IsRefusedTarget(result.error())) {
      RejectInput(result.error());
    }
    FailOutput(FailureText(result.error()), result.error());
  }
  std::cout << kFirmwareGenerated << " (" << output << ")\n";
  return kExitOk;
}

int Disks(CliContext& ctx, bool json) {
  const auto finder = MakeFinder(ctx);
  const std::vector<ListedVolume> volumes = ListVolumes(*finder);
  if (json) {
    Json listed = Json::array();
    for (const ListedVolume& one : volumes) {
      // Mount point and label as found: null when not mounted, "" when there is no label.
      listed.push_back(Json{{"mount_point", one.mounted ? JsonText(one.volume.mountPoint) : Json()},
                            {"label", JsonText(one.volume.label)},
                            {"device", JsonText(one.volume.device)},
                            {"boot_loader", one.bootLoader}});
    }
    PrintJson(listed);
  } else {
    for (const ListedVolume& listed : volumes) {
      const Volume& volume = listed.volume;
      std::cout << (listed.mounted ? volume.mountPoint : "(not mounted)") << "  "
                << (volume.label.empty() ? "(no label)" : volume.label) << "  " << volume.device
                << (listed.bootLoader ? "  [boot loader]" : "") << '\n';
    }
  }
  // An empty list still exits 0. The note goes to stderr, so with --json stdout stays an empty
  // array.
  if (volumes.empty()) std::cerr << "No mounted volume was found.\n";
  return kExitOk;
}

struct UpdateCommandOptions {
  int waitSeconds = 20;
  // The default's count is later read as seconds.
  int verifyWaitSeconds = static_cast<int>(kDefaultVerifyWait.count());
  bool noVerify = false;
  std::string image;
  std::string method = "copy";
};

// The update's progress on the command line: each step a line on stdout; on a terminal each
// wait counts down on stderr.
class CliProgress final : public UpdateSink {
 public:
  // pause serves the update's waits and terminal the countdown display. In a simulation or replay,
  // pause is the simulated time, so waits pass at once.
  CliProgress(Waiter& pause, CliWaiter& terminal) : pause_(pause), terminal_(terminal) {}
  void Tell(const UpdateEvent& event) override {
    const std::string line = UpdateEventText(event);
    if (line.empty()) return;
    // The countdown line is cleared first so the step text does not land in it. endl flushes so
    // each step shows at once.
    terminal_.ClearLine();
    std::cout << line << std::endl;
  }
  void Wait(std::chrono::milliseconds duration, std::string_view what) override {
    pause_.Wait(duration, what);
  }
  void Remaining(std::string_view what, std::chrono::milliseconds left) override {
    terminal_.ShowRemaining(what, left);
  }
  // Only the step is kept; the done count is ignored.
  void Begins(const UpdateStepInfo& info, int done) override {
    (void)done;
    step = info.step;
  }

  // Read after the run to say which step failed.
  UpdateStep step = UpdateStep::kCheck;  // the step that ran last

 private:
  Waiter& pause_;
  CliWaiter& terminal_;
};

int Update(CliContext& ctx, const UpdateCommandOptions& options) {
  // The image is checked before anything is sent. The loaded bytes are dropped, and the update
  // reads the path again.
  if (const Result<std::vector<uint8_t>> image = LoadImageForCopy(options.image); !image) {
    BadInput(WithFix(CommandLineText(image.error()),
                     "give a firmware image of 1 to 32768 bytes, e.g. from touchctl generate"));
  }

  UpdateOptions update;
  update.imagePath = options.image;
  update.diskWait = std::chrono::seconds(options.waitSeconds);
  // Any value but "overwrite" means delete and copy; the option's check admits only copy and
  // overwrite.
  update.method =
      options.method == "overwrite" ? CopyMethod::kOverwrite : CopyMethod::kDeleteAndCopy;
  update.force = ctx.options.force;
  update.backup = !ctx.options.noBackup;
  update.verify = !options.noVerify;
  update.verifyWait = std::chrono::seconds(options.verifyWaitSeconds);
  const auto finder = MakeFinder(ctx);

  UpdateStep failedAt = UpdateStep::kCheck;
  const Result<UpdateDone> result = [&] {
    // The simulated controller's clock is bound to the local time only for the run. It is set back
    // to the steady clock before time is destroyed, because the lambda holds time by reference.
    if (ctx.simulated() || ctx.replay() != nullptr) {
      // The simulated controller's restart runs on the same clock as the update's waits; a
      // replay's waits pass at once too.
      SimulatedTime time;
      if (ctx.simulated()) ctx.sim()->clock = [&time] { return time.Now(); };
      CliProgress progress(time, ctx.waiter());
      Result<UpdateDone> ran = RunFirmwareUpdate(ctx.link(), *finder, time, progress, update);
      if (ctx.simulated()) ctx.sim()->clock = [] { return std::chrono::steady_clock::now(); };
      failedAt = progress.step;
      return ran;
    }
    // Outside a simulation, real time drives the waits, and the terminal waiter both pauses and
    // shows the countdown.
    SteadyClock clock;
    CliProgress progress(ctx.waiter(), ctx.waiter());
    Result<UpdateDone> ran = RunFirmwareUpdate(ctx.link(), *finder, clock, progress, update);
    failedAt = progress.step;
    return ran;
  }();
  // A countdown left on the terminal is cleared before any result is reported.
  ctx.waiter().ClearLine();
  if (result.ok()) return kExitOk;
  const std::string said = UpdateFailureText(result.error(), failedAt, ctx.link());
  // Bad input exits as a usage error, a declined update says nothing was sent, and busy exits with
  // kExitBusy. Any other failure is a plain failure.
  switch (result.kind()) {
    case ErrorKind::kBadInput:
      BadInput(said);
    case ErrorKind::kDeclined:
      Fail(WithFix(said, std::string("nothing was sent; ") + kNoBackupFix));
    case ErrorKind::kBusy:
      throw CliError(kExitBusy, said);
    default:
      Fail(said);
  }
}

}  // namespace

// A fresh finder is built for each call, so a simulated disk directory is checked again each time.
bool BootLoaderDiskPresent(CliContext& ctx) { return BootDiskPresent(*MakeFinder(ctx)); }

void AddFirmwareCommands(CLI::App& app, CliContext& ctx) {
  auto generate = std::make_shared<GenerateOptions>();
  auto* generateCommand =
      AddCommand(app, ctx, "generate",
                 "Build a 32 KiB firmware image from a program file and a parameter file",
                 "touchctl generate touch.FW backup.par -o firmware.bin",
                 [generate, &ctx] { return Generate(*generate, ctx.options.force); });
  generateCommand->add_option("PROGRAM", generate->program, "Program file (.FW)")->required();
  generateCommand
      ->add_option("PARAMS", generate->parameters, "Parameter file (.par) or its text form (.json)")
      ->required();
  generateCommand
      ->add_option("-o,--output", generate->output,
                   "Image to write (default: firmware.bin in the current directory; - for stdout)")
      ->check(NotEmpty());
  AddPadOption(*generateCommand, generate->pad);

  auto disksJson = std::make_shared<bool>(false);
  AddCommand(app, ctx, "disks",
             "List mounted volumes with mount point and label; boot-loader disks are marked",
             "touchctl disks --json", [&ctx, disksJson] { return Disks(ctx, *disksJson); })
      ->add_flag("--json", *disksJson,
                 "Print an array of {\"mount_point\" (null when not mounted), \"label\", "
                 "\"device\", \"boot_loader\"}");

  AddCommand(app, ctx, "bootloader",
             "Send the controller into its boot loader (as the engineering Connect does) and exit",
             "touchctl bootloader", [&ctx] { return BootLoader(ctx); });

  auto update = std::make_shared<UpdateCommandOptions>();
  auto* updateCommand = AddCommand(
      app, ctx, "update",
      "Update the firmware: check the image, back up the parameters, enter the boot loader "
      "(unless it is there already), wait for its disk, copy the image, then check that the "
      "controller came back with it",
      "touchctl update firmware.bin --wait 30", [&ctx, update] { return Update(ctx, *update); });
  updateCommand->add_option("IMAGE", update->image, "Firmware image (.bin, at most 32768 bytes)")
      ->required();
  // The value is turned into a whole number first, then held to 1–600 seconds.
  updateCommand
      ->add_option("--wait", update->waitSeconds,
                   "Seconds to wait for the boot-loader disk to appear (default 20)")
      ->transform(WholeNumber())
      ->check(CLI::Range(1, 600));
  updateCommand
      ->add_option("--verify-wait", update->verifyWaitSeconds,
                   "Seconds to wait for the controller to come back after the update before its "
                   "checksum and version are checked (default 20)")
      ->transform(WholeNumber())
      ->check(CLI::Range(1, 600));
  // Leaves verifyWaitSeconds unused when given.
  updateCommand->add_flag("--no-verify", update->noVerify,
                          "Do not wait for the controller afterwards nor check what it runs");
  // These two names map onto the copy methods in Update.
  updateCommand
      ->add_option("--method", update->method,
                   "copy: delete firmware.bin and write test.bin (default); overwrite: "
                   "rewrite firmware.bin in place")
      ->check(CLI::IsMember({"copy", "overwrite"}));
}

}  // namespace touch::cli
