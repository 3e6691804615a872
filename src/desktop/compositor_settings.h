// Where each Wayland compositor keeps the output a touchscreen is tied to, and the edits that
// put the panel's mapping there and take it out again. The edit is one marked block of our
// own in the user's file, so that taking it out gives back the file byte for byte (or no file
// when there was none), whatever else the user has changed in it meanwhile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace touch {

enum class Compositor {
  kUnknown,  // cage, weston and the rest: the udev property WL_OUTPUT
  kSway,
  kWayfire,
  kLabwc,
  kGnome,  // GSettings, per panel
  kKde,
};

// "sway", "wayfire", "labwc", "GNOME", "KDE", "" for kUnknown.
[[nodiscard]] std::string_view CompositorName(Compositor compositor);

// The compositor running the session, from its environment (XDG_CURRENT_DESKTOP first, then
// the compositors' own variables: SWAYSOCK, WAYFIRE_SOCKET, LABWC_PID). `env` returns "" for a
// variable that is not set.
[[nodiscard]] Compositor DetectCompositor(const std::function<std::string(const char*)>& env);

// The panel as a compositor names it.
struct PanelName {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string name;  // the kernel input device's name
};

// sway's identifier of an input device: "vendor:product:name", decimal ids, blanks turned
// into underscores.
[[nodiscard]] std::string SwayIdentifier(const PanelName& panel);

// The user's file the compositor reads the mapping from, below the config home
// ($XDG_CONFIG_HOME, else ~/.config); nullopt for the compositors that keep it elsewhere
// (GNOME, kUnknown).
[[nodiscard]] std::optional<std::filesystem::path> MappingFile(
    Compositor compositor, const std::filesystem::path& configHome);

// An output's name as compositors give them ("HDMI-A-1", "Virtual-2", "DP-3"): 1 to 64 of
// letters, digits, '-', '_', '.' and ':'. Anything else is refused before a file is touched.
[[nodiscard]] bool IsOutputName(std::string_view name);

// The file's text with the panel tied to `output`: our earlier block, if any, replaced.
// `text` is nullopt when there is no such file yet; the block then makes a whole file of
// its own (for sway, one that also includes the system's config, which sway would otherwise
// read instead).
[[nodiscard]] std::string WithMapping(Compositor compositor, const std::optional<std::string>& text,
                                      const PanelName& panel, const std::string& output);

// The text without our block, exactly as it was before WithMapping; nullopt when the file
// was made for the block and is to be removed. Text without our block is given back as is.
[[nodiscard]] std::optional<std::string> WithoutMapping(const std::string& text);

// The output our block in the text ties the panel to; nullopt when there is no block.
[[nodiscard]] std::optional<std::string> MappedOutput(const std::string& text);

// The udev rule that ties the panel to an output for compositors that read udev's WL_OUTPUT
// property (weston, cage and others built on it).
[[nodiscard]] std::string OutputUdevRule(uint16_t vendorId, uint16_t productId,
                                         const std::string& output);

inline constexpr const char* kOutputRuleFile = "/etc/udev/rules.d/62-touch-utility-output.rules";

// What the commands of a compositor that applies a mapping at once are (argv): sway's
// swaymsg, labwc's reconfigure. Empty when the compositor reads its file by itself (wayfire)
// or only at the next login (KDE without its settings service).
[[nodiscard]] std::vector<std::string> ApplyNowCommand(Compositor compositor,
                                                       const PanelName& panel,
                                                       const std::string& output);

}  // namespace touch
