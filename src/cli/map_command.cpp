// Mapping the panel onto one output: map.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "device/input_devices.h"
#include "device/known_controllers.h"
#include "device/sysfs_hidraw.h"
#include "device/touch_mapping.h"
#include "device/x11_mapping.h"

namespace touch::cli {
namespace {

struct MapOptions {
  std::string output;
  std::string device;  // an event node; empty: the one panel found
  int rotate = 0;
  bool printRule = false;
  bool installRule = false;
};

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::vector<std::string> ControllerNodes(CliContext& ctx) {
  std::vector<std::string> nodes;
  const std::vector<uint16_t> vendors = KnownVendorIds();
  for (const HidInterfaceInfo& info : ctx.transport().Enumerate()) {
    if (std::ranges::find(vendors, info.vendorId) == vendors.end()) continue;
    if (std::string node = HidrawNodeName(info.path); !node.empty()) nodes.push_back(node);
  }
  return nodes;
}

// The panel's input device: the one named, or the only one found.
InputDevice ChoosePanel(CliContext& ctx, const std::string& node) {
  const std::vector<InputDevice> found =
      FindPanelInputs(kSysfsRoot, kUdevDataDir, ControllerNodes(ctx));
  if (found.empty()) {
    Fail(
        "No touchscreen input device found: plug the panel in (touchctl input lists what is "
        "found).");
  }
  if (!node.empty()) {
    for (const InputDevice& d : found) {
      if (d.eventNode == node) return d;
    }
    BadInput(node + " is not one of the panel's input devices; touchctl input lists them.");
  }
  if (found.size() > 1 && found.front().relation != InputRelation::kSameDevice) {
    std::string nodes;
    for (const InputDevice& d : found) nodes += (nodes.empty() ? "" : ", ") + d.eventNode;
    BadInput("More than one touchscreen is attached (" + nodes +
             "): choose the panel with --device NODE.");
  }
  return found.front();
}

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
  const InputDevice panel = ChoosePanel(ctx, o.device);
  const std::string rule = CalibrationUdevRule(panel.vendorId, panel.productId, *rotation);
  if (o.printRule) std::cout << rule;
  if (o.installRule) InstallRule(rule);
  if (o.output.empty()) return kExitOk;

  if (!Env("WAYLAND_DISPLAY").empty() || Env("XDG_SESSION_TYPE") == "wayland") {
    const std::string desktop = Env("XDG_CURRENT_DESKTOP");
    const std::string setting =
        WaylandMappingSetting(desktop, panel.vendorId, panel.productId, panel.name, o.output);
    if (setting.empty()) {
      Fail("This Wayland desktop (" + (desktop.empty() ? std::string("unnamed") : desktop) +
           ") keeps its own mapping of touchscreens to outputs: map \"" + panel.name + "\" to " +
           o.output + " in its settings.");
    }
    std::cout << "This Wayland desktop keeps its own mapping; set:\n  " << setting << "\n";
    return kExitOk;
  }
  const Result<X11Layout> layout = ReadX11Layout("");
  if (!layout) Fail(layout.message());
  const Result<OutputGeometry> output = FindOutput(*layout, o.output);
  if (!output) BadInput(output.message());
  const Result<Matrix3> matrix = OutputMatrix(layout->screenWidth, layout->screenHeight, *output);
  if (!matrix) Fail(matrix.message());
  const Result<int> set = SetX11Matrix("", panel.name, *matrix);
  if (!set) Fail(set.message());
  std::cout << "The panel \"" << panel.name << "\" (" << panel.eventNode << ") is mapped to "
            << output->name << " (" << output->width << "x" << output->height << "+" << output->x
            << "+" << output->y << "): matrix " << MatrixText(*matrix, 3) << "\n";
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
      ->type_name("NAME");
  map->add_option("--device", o->device,
                  "The panel's event node, when more than one touchscreen is attached")
      ->type_name("NODE");
  map->add_option("--rotate", o->rotate,
                  "The panel's rotation for the calibration rule: 0, 90, 180 or 270")
      ->type_name("DEG");
  map->add_flag("--print-rule", o->printRule,
                "Print a udev rule giving the panel LIBINPUT_CALIBRATION_MATRIX (the rotation)");
  map->add_flag("--install-rule", o->installRule,
                std::string("Write that rule to ") + kCalibrationRuleFile +
                    " through pkexec (it asks for consent) and apply it");
}

}  // namespace touch::cli
