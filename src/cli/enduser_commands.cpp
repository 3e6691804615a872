// The end-user page from the command line: detect, calibrate and apply.
#include <chrono>
#include <iostream>
#include <memory>

#include "cli/backup_step.h"
#include "cli/commands.h"
#include "cli/json_out.h"
#include "cli/number_option.h"
#include "cli/write_outcome.h"
#include "model/codec.h"
#include "ops/controller_jobs.h"
#include "ops/controller_service.h"
#include "ops/display_choices.h"
#include "ops/end_user_texts.h"
#include "ops/parameter_row.h"
#include "ops/user_settings_change.h"

namespace touch::cli {
namespace {

using namespace std::chrono_literals;

// Apply's writes are the end-user page's, which only the end-user views show; byte 472
// means the mode and display code only there.
View EndUserView(CliContext& ctx) {
  const View view = ctx.session().view;
  return view == View::kEngineering ? View::kStandard : view;
}

// The parameter area alone; a failure ends the command.
ParameterImage ReadArea(CliContext& ctx) {
  const auto hold = ctx.HoldLink();
  return ctx.Check(ReadParameterArea(ctx.session()));
}

// A job's failure; a controller that could not be opened may be waiting in its boot loader.
[[noreturn]] void FailDetect(CliContext& ctx, const Error& error) {
  if (NotOpened(error) && BootLoaderDiskPresent(ctx)) Fail(kControllerInBootLoader);
  ctx.FailWith(error);
}

// Auto Detect's probe and the area it reads; the link keeps the ids that answered.
ParameterImage DetectAndRead(CliContext& ctx) {
  if (Result<int> found = FindController(ctx.session()); !found) FailDetect(ctx, found.error());
  return ReadArea(ctx);
}

int Detect(CliContext& ctx, bool json) {
  const Result<Detected> detected = AutoDetect(ctx.session());
  if (!detected) FailDetect(ctx, detected.error());
  if (!detected->bankRead) ctx.FailWith(detected->bankRead.error());
  const ParameterRead& read = detected->read;
  const unsigned vendorId = ctx.link().LinkVendorId;
  const unsigned productId = ctx.link().LinkProductId;
  const std::string checksum = FormatChecksum(read.checksum).text;
  // As the end-user page shows it (at most 8 characters).
  const std::string version = FirmwareVersion(read.image, View::kStandard);
  if (json) {
    Json out{{"vid", vendorId},
             {"pid", productId},
             {"checksum", JsonText(checksum)},
             {"version", JsonText(version)}};
    AddChecksumWords(out, read.checksum);
    PrintJson(out);
  } else {
    std::cout << "Controller: vid " << vendorId << ", pid " << productId << '\n'
              << "Checksum: " << checksum << '\n'
              << "FW version: " << version << '\n';
  }
  return kExitOk;
}

int Calibrate(CliContext& ctx) {
  if (const Status sent = touch::Calibrate(ctx.session()); !sent) {
    ctx.FailWith(sent.error());
  }
  std::cout << kStatusCalibrating << '\n';
  // The window counts its notice down with a one-second timer; here the ticks are waits.
  for (int tick = 0; tick < kCalibrationSeconds; ++tick) {
    ctx.waiter().Wait(1000ms, "Calibration notice");
  }
  // The window's own closing notice asks for a button press; a shell user has none.
  std::cout << "Calibration done.\n";
  return kExitOk;
}

struct ApplyOptions {
  std::array<std::optional<int>, kSliders.size()> sliders{};
  std::optional<int> rightClickEnable;
  std::string mode;
  std::string display;
};

int Apply(CliContext& ctx, const ApplyOptions& options) {
  UserSettingsChange change;
  change.sliders = options.sliders;
  change.rightClickEnable = options.rightClickEnable;
  if (!options.mode.empty()) change.mode = ParseTouchMode(options.mode);
  if (!options.display.empty()) change.display = ParseDisplay(options.display);
  if (std::string invalid = ValidateChange(change); !invalid.empty()) BadInput(invalid);

  // On the page, Apply and the display buttons are unlocked by Auto Detect, which also picks
  // the ids and reads the area; ids given on the command line are taken as they are, and the
  // job reads the area itself. That one read makes the image and is the backup.
  std::optional<ParameterImage> detected;
  if (!ctx.options.vid && !ctx.options.pid) detected = DetectAndRead(ctx);
  // No link is held here: the display buttons' probe opens and closes each candidate.
  ApplyRequest request;
  request.change = change;
  request.view = EndUserView(ctx);
  request.area = detected ? &*detected : nullptr;
  request.backup.take = !ctx.options.noBackup;
  request.mode = {.ifChanged = ctx.options.ifChanged, .dryRun = ctx.options.dryRun};
  const Result<Written> applied = ApplyUserSettings(ctx.session(), request, ctx.sink());
  if (!applied) ctx.FailWith(applied.error());
  if (SaidUnwritten(ctx, *applied)) return kExitOk;
  if (change.display) {
    std::cout << "The panel is assigned to the " << options.display << " display.\n";
    return kExitOk;
  }
  std::cout << kApplyFinished << '\n';
  return kExitOk;
}

}  // namespace

void AddEndUserCommands(CLI::App& app, CliContext& ctx) {
  auto detectJson = std::make_shared<bool>(false);
  AddCommand(app, ctx, "detect",
             "Auto Detect: probe " + KnownVendorsText("and") + " with product ids " +
                 KnownProductsText() +
                 ", read the controller, print its ids, checksum verdict and firmware version",
             "touchctl detect --json", [&ctx, detectJson] { return Detect(ctx, *detectJson); })
      ->add_flag("--json", *detectJson,
                 "Print {\"vid\", \"pid\", \"checksum\", \"version\", \"hardware_word\", "
                 "\"software_word\", \"pass\"}");

  AddCommand(app, ctx, "calibrate", "Calibrate the touch panel (keep off the screen for 3 seconds)",
             "touchctl calibrate", [&ctx] { return Calibrate(ctx); });

  auto apply = std::make_shared<ApplyOptions>();
  auto* command = AddCommand(
      app, ctx, "apply",
      "Change the end-user settings or the display assignment as the end-user page's Apply and "
      "display buttons do (Auto Detect unless --vid/--pid are given, read, change, Erase, Set, "
      "Burn)",
      "touchctl apply --sensitivity 55 --mode mouse\n  touchctl apply --display down",
      [&ctx, apply] { return Apply(ctx, *apply); });
  for (size_t i = 0; i < kSliders.size(); ++i) {
    const SliderSpec& slider = kSliders[i];
    std::string caption(slider.caption);
    caption.erase(caption.find_last_not_of(' ') + 1);
    command
        ->add_option("--" + std::string(slider.cliName), apply->sliders[i],
                     caption + " (" + std::to_string(slider.minimum) + " to " +
                         std::to_string(slider.maximum) + ")")
        ->transform(WholeNumber());
  }
  command
      ->add_option("--right-click-enable", apply->rightClickEnable, "Right Click Enable (0 or 1)")
      ->transform(WholeNumber());
  command->add_option("--mode", apply->mode, "touch or mouse")
      ->check(CLI::IsMember({"touch", "mouse"}));
  command
      ->add_option("--display", apply->display,
                   "Assign the panel to a display: main, up, right, down or left (not "
                   "combined with the settings)")
      ->check(CLI::IsMember({"main", "up", "right", "down", "left"}));
}

}  // namespace touch::cli
