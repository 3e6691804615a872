// Mapping the panel onto one output: map.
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
#include "cli/messages.h"
#include "cli/number_option.h"
#include "cli/text_option.h"
#include "desktop/compositor_mapping.h"
#include "desktop/input_devices.h"
#include "desktop/panel_mapping.h"
#include "desktop/rule_install.h"
#include "desktop/touch_mapping.h"
#include "desktop/x11_map_helper.h"
#include "device/known_controllers.h"
#include "device/sysfs_hidraw.h"
#include "device/udev_rule.h"

namespace touch::cli {
namespace {

// Filled by the map command's options and read by Map, which also rejects combinations that cannot
// go together.
struct MapOptions {
  std::string output;
  std::string device;  // an event node; empty: the one panel found
  // Degrees; RotationMatrix decides which values are accepted.
  int rotate = 0;
  bool printRule = false;
  bool installRule = false;
  bool show = false;    // what is set where
  bool remove = false;  // take our Wayland setting out again
};

// Writes the rule to `file` (or removes the file, for an empty rule) as root, through pkexec,
// which asks the user, when we are not root; and has udev apply it.
[[noreturn]] void FailRule(const Error& error, bool removing, const char* file) {
  // A file-kind error means the root command could not be started at all; any other error means it
  // was refused or failed.
  if (error.kind == ErrorKind::kFile) {
    Fail("pkexec cannot be started; install the rule by hand (--print-rule).");
  }
  Fail(std::string("The rule was not ") + (removing ? "removed" : "installed") +
       " (refused or failed); do it by hand as root: " + file);
}

void InstallRule(const std::string& rule, const char* file) {
  // The rule file lives under SystemRoot(); an empty rule makes InstallUdevRule remove the file
  // instead of writing it.
  const Status installed = InstallUdevRule(rule, SystemRoot() + file, RootCommandRunner());
  if (!installed) FailRule(installed.error(), rule.empty(), file);
  std::cout << (rule.empty() ? "Removed " : "Installed ") << file
            << "; udev applies it to the panel now.\n";
}

// An unset variable reads as empty; DetectCompositor uses this to look up the environment.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Each case ends in a call that does not return, so no case falls through; bad input exits with
// the usage status, everything else as a failure.
[[noreturn]] void FailMapping(const Error& error, const std::string& output) {
  switch (error.kind) {
    case ErrorKind::kBadInput:
      BadInput("\"" + output +
               "\" is not an output's name: give it as the compositor names it (letters, "
               "digits, '-', '_', '.', ':').");
    case ErrorKind::kNoDevice:
      Fail("No monitor is connected to " + output + ": its EDID is not in /sys/class/drm.");
    case ErrorKind::kRefused:
      Fail(error.path + " failed (exit status " + std::to_string(error.result) +
           "): the mapping was not made.");
    default:
      Fail("Cannot write " + error.path + ": the mapping was not made.");
  }
}

bool RuleInstalled(const char* file) {
  std::error_code ec;
  // The error_code overload makes a path that cannot be checked count as not installed instead of
  // throwing.
  return std::filesystem::exists(SystemRoot() + file, ec);
}

// Under Wayland: the compositor's own setting, written where it reads it; for compositors
// that read udev's WL_OUTPUT (weston, cage, ...) the rule, written as root.
int MapUnderWayland(const InputDevice& panel, const std::string& output) {
  const Compositor compositor = DetectCompositor(Env);
  const Result<CompositorMapping> mapped =
      MapOnWayland(compositor, PanelName{panel.vendorId, panel.productId, panel.name}, output,
                   UserMappingPlaces(), SessionCommandRunner(), RootCommandRunner());
  // For an unknown compositor, MapOnWayland went the udev-rule way, so any failure other than a
  // bad output name is a failure to install the rule.
  if (compositor == Compositor::kUnknown) {
    if (!mapped && mapped.kind() == ErrorKind::kBadInput) FailMapping(mapped.error(), output);
    if (!mapped) FailRule(mapped.error(), false, kOutputRuleFile);
    std::cout << "Installed " << kOutputRuleFile << "; udev applies it to the panel now.\n";
    std::cout << "Compositors that read udev's WL_OUTPUT (weston, cage) tie \"" << panel.name
              << "\" to " << output
              << " when they add it: at their next start, or now when the panel is unplugged "
                 "and plugged in again. touchctl map --remove undoes it.\n";
    return kExitOk;
  }
  // For a known compositor the failure is about its setting or the command that applies it, never
  // the rule.
  if (!mapped) FailMapping(mapped.error(), output);
  // The setting is named by its file when there is one, else as the compositor's settings;
  // appliedNow decides whether it works now or only at the next login.
  std::cout << "The panel \"" << panel.name << "\" is tied to " << output << " in "
            << (mapped->file ? mapped->file->string()
                             : std::string(CompositorName(compositor)) + "'s settings")
            << (mapped->appliedNow
                    ? "; " + std::string(CompositorName(compositor)) + " follows it now"
                    : "; it takes effect at the next login")
            << ". touchctl map --remove undoes it.\n";
  return kExitOk;
}

int ShowMapping(const InputDevice& panel) {
  const Compositor compositor = DetectCompositor(Env);
  const PanelName name{panel.vendorId, panel.productId, panel.name};
  std::cout << "Panel: \"" << panel.name << "\" (" << panel.eventNode << ")\n";
  if (compositor != Compositor::kUnknown) {
    const auto shown =
        ShowCompositorMapping(compositor, name, UserMappingPlaces(), SessionCommandRunner());
    // No output was named, so a bad-input message would quote an empty name.
    if (!shown) FailMapping(shown.error(), {});
    // *shown is empty when touchctl has set nothing for this panel; the file is named only when
    // the setting lives in one.
    std::cout << CompositorName(compositor) << ": "
              << (*shown ? "tied to " + (*shown)->output +
                               ((*shown)->file ? " in " + (*shown)->file->string() : "")
                         : std::string("no setting of touchctl's"))
              << "\n";
  }
  // Both rule files are reported whatever the compositor, since both apply through udev.
  for (const char* rule : {kOutputRuleFile, kCalibrationRuleFile}) {
    std::cout << rule << ": " << (RuleInstalled(rule) ? "installed" : "not installed") << "\n";
  }
  return kExitOk;
}

int RemoveMapping(const InputDevice& panel) {
  const Compositor compositor = DetectCompositor(Env);
  const Result<WaylandUnmapping> removed =
      UnmapOnWayland(compositor, PanelName{panel.vendorId, panel.productId, panel.name},
                     UserMappingPlaces(), SessionCommandRunner(), RootCommandRunner());
  // A failure on the output rule file came from the root-written rule, so it is reported as a rule
  // that could not be removed.
  if (!removed && removed.error().path.ends_with(kOutputRuleFile)) {
    FailRule(removed.error(), true, kOutputRuleFile);
  }
  if (!removed) FailMapping(removed.error(), {});
  if (removed->setting) {
    std::cout << CompositorName(compositor) << "'s setting for \"" << panel.name
              << "\" is as it was before touchctl map.\n";
  }
  if (removed->rule) {
    std::cout << "Removed " << kOutputRuleFile << "; udev applies it to the panel now.\n";
  }
  // Neither a compositor setting nor the rule was there to take out.
  if (!removed->setting && !removed->rule) {
    std::cout << "touchctl had set no mapping for \"" << panel.name << "\".\n";
  }
  return kExitOk;
}

int Map(CliContext& ctx, const MapOptions& o) {
  // The rotation is checked first, so a bad --rotate is refused even when it would not be used.
  const Result<Matrix3> rotation = RotationMatrix(o.rotate);
  if (!rotation) BadInput(FailureText(rotation.error()));
  // The flags add up as integers: --show with --output gives 1 + 0 + 1 = 2 and is refused.
  if (o.show + o.remove + !o.output.empty() > 1) {
    BadInput("Give one of --output, --show and --remove.");
  }
  // --print-rule or --install-rule alone is a complete command; only a command with nothing to do
  // is refused.
  if (o.output.empty() && !o.printRule && !o.installRule && !o.show && !o.remove) {
    BadInput("Name the output the panel sits on: --output NAME (xrandr lists them).");
  }
  // A missing panel is a device failure (exit 1); any other failure of the choice, such as a
  // --device that matches nothing, is bad input.
  const Result<InputDevice> chosen = ChoosePanel(ControllerNodes(ctx), o.device);
  if (!chosen) {
    if (chosen.kind() == ErrorKind::kNoDevice) Fail(FailureText(chosen.error()));
    BadInput(FailureText(chosen.error()));
  }
  const InputDevice& panel = *chosen;
  // The calibration rule holds the rotation; it is built before the branches below because the
  // printing, installing and X11 fallback paths all use it.
  const std::string rule = CalibrationUdevRule(panel.vendorId, panel.productId, *rotation);
  if (o.printRule) std::cout << rule;
  if (o.installRule) InstallRule(rule, kCalibrationRuleFile);
  // The rule options are handled first, so they also take effect together with --show or --remove.
  if (o.show) return ShowMapping(panel);
  if (o.remove) return RemoveMapping(panel);
  // Only the rule was asked for.
  if (o.output.empty()) return kExitOk;

  const DesktopSession session = CurrentSession();
  if (session.wayland) return MapUnderWayland(panel, o.output);
  // On X11 the desktop part's helper sets the matrix: touchctl links no X library. Without
  // it (the window's package is not installed) what can be said without X is said.
  const std::optional<std::filesystem::path> helper = FindX11Helper();
  // Without the X11 helper, the rule and the desktop's own setting are printed as what can still
  // be done, and the command then fails.
  if (!helper) {
    // The rule was already printed above when --print-rule was given, so it is not printed twice.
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
  const Result<PanelMapping> mapped = MapPanel(panel, o.output, session, X11HelperMapper(*helper));
  if (!mapped) {
    // A bad output name is the user's input; any other mapping failure is reported as the
    // operation failing.
    if (mapped.kind() == ErrorKind::kBadInput) BadInput(FailureText(mapped.error()));
    Fail(FailureText(mapped.error()));
  }
  const OutputGeometry& output = mapped->output;
  // The output's geometry is shown as widthxheight+x+y, e.g. 1920x1080+0+0, next to the matrix
  // computed from it.
  std::cout << "The panel \"" << panel.name << "\" (" << panel.eventNode << ") is mapped to "
            << output.name << " (" << output.width << "x" << output.height << "+" << output.x << "+"
            << output.y << "): matrix " << MatrixText(mapped->matrix, 3) << "\n";
  return kExitOk;
}

}  // namespace

void AddMapCommand(CLI::App& app, CliContext& ctx) {
  // Shared with the action lambda so that the values CLI11 parses are still there when the command
  // runs after AddMapCommand has returned.
  auto o = std::make_shared<MapOptions>();
  auto* map = AddCommand(
      app, ctx, "map",
      "Map the panel onto the output it sits on: on X11 its XInput2 matrix from the output's "
      "place; under Wayland the compositor's own setting (sway, wayfire, labwc, GNOME, KDE; "
      "udev's WL_OUTPUT for the rest); a udev calibration rule on request",
      "touchctl map --output HDMI-1\n  touchctl map --show\n  touchctl map --remove\n  "
      "touchctl map --rotate 90 --print-rule",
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
  map->add_flag("--show", o->show,
                "Say what is set where: the Wayland compositor's setting and the udev rules");
  map->add_flag("--remove", o->remove,
                "Take the Wayland setting touchctl map made out again, as it was before");
  map->add_flag("--print-rule", o->printRule,
                "Print a udev rule giving the panel LIBINPUT_CALIBRATION_MATRIX (the rotation)");
  map->add_flag("--install-rule", o->installRule,
                std::string("Write that rule to ") + kCalibrationRuleFile +
                    " through pkexec (it asks for consent) and apply it");
}

}  // namespace touch::cli
