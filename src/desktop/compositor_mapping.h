// The panel's mapping under Wayland, made where the running compositor reads it: the marked
// block in the user's file (sway, wayfire, labwc, KDE), GNOME's per-panel setting, and for
// the rest the udev rule the caller installs (it needs root). Each way can be shown and taken
// back: the file as it was byte for byte, GNOME's setting as it was.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "desktop/compositor_settings.h"

namespace touch {

// Runs a program (argv) in the user's session and returns what it printed, or its failure
// (kRefused with the exit status as the result, kFile when it could not be started).
using CommandRunner = std::function<Result<std::string>(const std::vector<std::string>& argv)>;

// The runner of the user's session: RunProgram.
[[nodiscard]] CommandRunner SessionCommandRunner();

// The places the mapping lives: the user's config home, our own state folder (GNOME's earlier
// setting is kept there until the mapping is taken back) and sysfs's DRM folder for the
// monitor's EDID.
struct MappingPlaces {
  std::filesystem::path configHome;  // $XDG_CONFIG_HOME, else ~/.config
  std::filesystem::path stateHome;   // $XDG_STATE_HOME/touch-utility, else ~/.local/state/...
  std::filesystem::path drmRoot = "/sys/class/drm";
  std::string systemRoot;  // SystemRoot(): below it the udev rules are written
};
[[nodiscard]] MappingPlaces UserMappingPlaces();

// What a mapping did, for the front end to say: the file written (GNOME: none), the output,
// and whether the compositor took it at once (else at its next start or login).
struct CompositorMapping {
  Compositor compositor = Compositor::kUnknown;
  std::optional<std::filesystem::path> file{};
  std::string output{};
  bool appliedNow = false;
};

// Ties the panel to the output in the compositor's own setting. kBadInput (nothing touched)
// for an output name IsOutputName refuses; kNoDevice for GNOME when no monitor is found on
// that output; kFile when the file cannot be written (its path in the error); kRefused for
// kUnknown: that way is the udev rule, which needs root (OutputUdevRule).
[[nodiscard]] Result<CompositorMapping> MapUnderCompositor(Compositor compositor,
                                                           const PanelName& panel,
                                                           const std::string& output,
                                                           const MappingPlaces& places,
                                                           const CommandRunner& run);

// The mapping in force in the compositor's setting (the output), nullopt when we set none.
[[nodiscard]] Result<std::optional<CompositorMapping>> ShowCompositorMapping(
    Compositor compositor, const PanelName& panel, const MappingPlaces& places,
    const CommandRunner& run);

// Takes our mapping out again; true when there was one.
[[nodiscard]] Result<bool> UnmapUnderCompositor(Compositor compositor, const PanelName& panel,
                                                const MappingPlaces& places,
                                                const CommandRunner& run);

// What MapOnWayland will write where, for the user's consent before anything is done: the
// file (the compositor's, or the udev rule's for kUnknown; GNOME: its settings path) and the
// text or value that goes there.
struct MappingPreview {
  Compositor compositor = Compositor::kUnknown;
  std::string place;
  std::string text;
};
[[nodiscard]] Result<MappingPreview> PreviewWaylandMapping(Compositor compositor,
                                                           const PanelName& panel,
                                                           const std::string& output,
                                                           const MappingPlaces& places);

// The mapping under Wayland whatever compositor runs: its own setting (MapUnderCompositor),
// or for kUnknown the udev WL_OUTPUT rule, written through asRoot (file: the rule's, applied
// at the compositor's next start). The errors of MapUnderCompositor and InstallUdevRule.
[[nodiscard]] Result<CompositorMapping> MapOnWayland(Compositor compositor, const PanelName& panel,
                                                     const std::string& output,
                                                     const MappingPlaces& places,
                                                     const CommandRunner& run,
                                                     const CommandRunner& asRoot);

// What UnmapOnWayland took back.
struct WaylandUnmapping {
  bool setting = false;  // the compositor's setting was ours and is as it was before
  bool rule = false;     // our WL_OUTPUT rule was there and is removed
};

// Takes back what MapOnWayland did: the compositor's setting and our WL_OUTPUT rule. A rule
// that could not be removed gives InstallUdevRule's error, its file as the path.
[[nodiscard]] Result<WaylandUnmapping> UnmapOnWayland(Compositor compositor, const PanelName& panel,
                                                      const MappingPlaces& places,
                                                      const CommandRunner& run,
                                                      const CommandRunner& asRoot);

}  // namespace touch
