// The end-user page from the command line: detect, calibrate and apply.
#include <chrono>
#include <iostream>
#include <memory>

#include "cli/commands.h"
#include "cli/json_text.h"
#include "cli/number_option.h"
#include "enduser/end_user_page.h"
#include "enduser/user_settings_change.h"

namespace touch::cli {
namespace {

using namespace std::chrono_literals;

// These commands are the end-user page's, which only the end-user views show; byte 472
// means the mode and display code only there.
void UseEndUserView(CliContext& ctx) {
  if (ctx.session().view == View::kEngineering) ctx.session().view = View::kStandard;
}

int Detect(CliContext& ctx, bool json) {
  UseEndUserView(ctx);
  const DetectedController found = DetectController(ctx.session(), ctx.form(), ctx.operations());
  ctx.Check(found.result, "Auto Detect");
  if (json) {
    std::cout << "{\"vid\": " << found.vendorId << ", \"pid\": " << found.productId
              << ", \"checksum\": " << JsonString(found.checksum)
              << ", \"version\": " << JsonString(found.version) << "}\n";
  } else {
    std::cout << "Controller: vid " << found.vendorId << ", pid " << found.productId << '\n'
              << "Checksum: " << found.checksum << '\n'
              << "FW version: " << found.version << '\n';
  }
  return kExitOk;
}

int Calibrate(CliContext& ctx) {
  UseEndUserView(ctx);
  CliForm& form = ctx.form();
  EndUserPage page(ctx.session(), form, ctx.operations());
  form.SetEnabled("TimerRR", false);
  ctx.Check(page.Button12Click(), "Calibration");
  std::cout << form.Text("Label178") << '\n';
  // The window's one-second timer counts the notice down; here the ticks are waits.
  while (form.Enabled("TimerRR")) {
    form.Wait(1000ms, "Calibration notice");
    page.TimerRRTimer();
  }
  std::cout << form.Text("Label178") << '\n';
  return kExitOk;
}

struct ApplyOptions {
  std::array<std::optional<int>, kSliders.size()> sliders{};
  std::optional<int> rightClickEnable;
  std::string mode;
  std::string display;
};

int Apply(CliContext& ctx, const ApplyOptions& options) {
  UseEndUserView(ctx);
  UserSettingsChange change;
  change.sliders = options.sliders;
  change.rightClickEnable = options.rightClickEnable;
  if (!options.mode.empty()) change.mode = ParseTouchMode(options.mode);
  if (!options.display.empty()) change.display = ParseDisplay(options.display);
  if (std::string invalid = ValidateChange(change); !invalid.empty()) BadInput(invalid);

  CliForm& form = ctx.form();
  // On the page, Apply and the display buttons are unlocked by Auto Detect, which also picks
  // the ids; ids given on the command line are taken as they are.
  if (!ctx.options.vid && !ctx.options.pid) {
    ctx.Check(DetectController(ctx.session(), form, ctx.operations()).result, "Auto Detect");
  }
  ctx.Check(ApplyUserSettings(ctx.session(), form, ctx.operations(), change), "Apply");
  if (change.display) {
    std::cout << "The panel is assigned to the " << options.display << " display.\n";
  } else {
    std::cout << (form.messages.empty() ? std::string(kApplyFinished) : form.messages.back())
              << '\n';
  }
  return kExitOk;
}

}  // namespace

void AddEndUserCommands(CLI::App& app, CliContext& ctx) {
  auto detectJson = std::make_shared<bool>(false);
  AddCommand(app, ctx, "detect",
             "Auto Detect: probe 8137 and 10147 with product ids 1 to 3, read the controller, "
             "print its ids, checksum verdict and firmware version",
             "touchctl detect --json", [&ctx, detectJson] { return Detect(ctx, *detectJson); })
      ->add_flag("--json", *detectJson, "Print {\"vid\", \"pid\", \"checksum\", \"version\"}");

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
    command->add_option("--" + std::string(slider.cliName), apply->sliders[i],
                        caption + " (" + std::to_string(slider.minimum) + " to " +
                            std::to_string(slider.maximum) + ")")
        ->transform(WholeNumber());
  }
  command->add_option("--right-click-enable", apply->rightClickEnable,
                      "Right Click Enable (0 or 1)")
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
