// Mapping the panel onto one output: map.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/number_option.h"
#include "cli/text_option.h"
#include "desktop/input_devices.h"
#include "desktop/panel_mapping.h"
#include "desktop/touch_mapping.h"
#include "desktop/x11_map_helper.h"
#include "device/known_controllers.h"
#include "device/sysfs_hidraw.h"

namespace touch::cli {
namespace {

struct MapOptions {
  std::string output;
  std::string device;  // an event node; empty: the one panel found
  int rotate = 0;
  bool printRule = false;
  bool installRule = false;
};

// Writes the rule as root through pkexec, which asks the user, and has udev apply it.
void InstallRule(const std::string& rule) {
  const std::string command =
      std::string(
          "pkexec /bin/sh -c 'cat > \"$1\" && udevadm control --reload && udevadm "
          "trigger --subsystem-match=input --action=change' sh ") +
      kCalibrationRuleFile;
  FILE* pipe = ::popen(command.c_str(), "w");
  if (pipe == nullptr) Fail("pkexec cannot be started; install the rule by hand (--print-rule).");
  std::fwrite(rule.data(), 1, rule.size(), pipe);
  const int status = ::pclose(pipe);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail(std::string("The rule was not installed (refused or failed); ") +
         "install it by hand: touchctl map --print-rule > " + kCalibrationRuleFile);
  }
  std::cout << "Installed " << kCalibrationRuleFile << "; udev applies it to the panel now.\n";
}

int Map(CliContext& ctx, const MapOptions& o) {
  const Result<Matrix3> rotation = RotationMatrix(o.rotate);
  if (!rotation) BadInput(rotation.message());
  if (o.output.empty() && !o.printRule && !o.installRule) {
    BadInput("Name the output the panel sits on: --output NAME (xrandr lists them).");
  }
  const Result<InputDevice> chosen = ChoosePanel(ControllerNodes(ctx), o.device);
  if (!chosen) {
    if (chosen.kind() == ErrorKind::kNoDevice) Fail(chosen.message());
    BadInput(chosen.message());
  }
  const InputDevice& panel = *chosen;
  const std::string rule = CalibrationUdevRule(panel.vendorId, panel.productId, *rotation);
  if (o.printRule) std::cout << rule;
  if (o.installRule) InstallRule(rule);
  if (o.output.empty()) return kExitOk;

  const DesktopSession session = CurrentSession();
  // On X11 the desktop part's helper sets the matrix: touchctl links no X library. Without
  // it (the window's package is not installed) what can be said without X is said.
  const std::optional<std::filesystem::path> helper =
      session.wayland ? std::nullopt : FindX11Helper();
  if (!session.wayland && !helper) {
    if (!o.printRule) std::cout << rule;
    if (const std::string setting = WaylandMappingSetting(session.desktop, panel.vendorId,
                                                          panel.productId, panel.name, o.output);
        !setting.empty()) {
      std::cout << "This desktop's own setting for the mapping:\n  " << setting << "\n";
    }
    Fail(std::string("The panel was not mapped onto ") + o.output + ": on X11 that needs " +
         InstalledX11Helper().string() +
         ", which comes with the window's package (touch-utility); install it and run map "
         "again.");
  }
  const Result<PanelMapping> mapped =
      MapPanel(panel, o.output, session, helper ? X11HelperMapper(*helper) : X11Mapper());
  if (!mapped) {
    if (mapped.kind() == ErrorKind::kBadInput) BadInput(mapped.message());
    Fail(mapped.message());
  }
  if (!mapped->desktopSetting.empty()) {
    std::cout << "This Wayland desktop keeps its own mapping; set:\n  " << mapped->desktopSetting
              << "\n";
    return kExitOk;
  }
  const OutputGeometry& output = mapped->output;
  std::cout << "The panel \"" << panel.name << "\" (" << panel.eventNode << ") is mapped to "
            << output.name << " (" << output.width << "x" << output.height << "+" << output.x << "+"
            << output.y << "): matrix " << MatrixText(mapped->matrix, 3) << "\n";
  return kExitOk;
}

}  // namespace

void AddMapCommand(CLI::App& app, CliContext& ctx) {
  auto o = std::make_shared<MapOptions>();
  auto* map = AddCommand(
      app, ctx, "map",
      "Map the panel onto the output it sits on: on X11 its XInput2 matrix from the output's "
      "place; on a Wayland desktop the setting to make; a udev calibration rule on request",
      "touchctl map --output HDMI-1\n  touchctl map --rotate 90 --print-rule",
      [&ctx, o] { return Map(ctx, *o); });
  map->add_option("--output", o->output, "The output (as xrandr names it) the panel sits on")
      ->type_name("NAME")
      ->check(NotEmpty());
  map->add_option("--device", o->device,
                  "The panel's event node, when more than one touchscreen is attached")
      ->type_name("NODE")
      ->check(NotEmpty());
  map->add_option("--rotate", o->rotate,
                  "The panel's rotation for the calibration rule: 0, 90, 180 or 270")
      ->type_name("DEG")
      ->transform(WholeNumber());
  map->add_flag("--print-rule", o->printRule,
                "Print a udev rule giving the panel LIBINPUT_CALIBRATION_MATRIX (the rotation)");
  map->add_flag("--install-rule", o->installRule,
                std::string("Write that rule to ") + kCalibrationRuleFile +
                    " through pkexec (it asks for consent) and apply it");
}

}  // namespace touch::cli
