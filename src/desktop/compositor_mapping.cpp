/*
 * Writes, shows and takes back the panel-to-output mapping for the compositor the caller names.
 * Sway, wayfire, labwc and KDE get a marked block in the user's config file, built by WithMapping
 * and removed by WithoutMapping. GNOME gets a gsettings key; the key's earlier value is saved in a
 * state file before the first change and restored from that file on unmapping. kUnknown falls back
 * to a WL_OUTPUT udev rule installed through the asRoot runner. Every file read goes through
 * ReadText and every write or delete through WriteText. Programs run only through the
 * CommandRunner passed in, so callers choose how gsettings, swaymsg and labwc are started.
 */
#include "desktop/compositor_mapping.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "common/file_io.h"
#include "common/replace_file.h"
#include "desktop/monitor_edid.h"
#include "desktop/program_run.h"
#include "desktop/rule_install.h"
#include "device/udev_rule.h"

namespace touch {
namespace {

// GNOME keeps a touchscreen's output per panel, under a path named by its ids.
constexpr const char* kGnomeSchema = "org.gnome.desktop.peripherals.touchscreen";
// The gsettings key under each panel's path that holds the monitor as three strings.
constexpr const char* kGnomeKey = "output";
// The key's value when no output is set: the panel spans every monitor.
constexpr const char* kGnomeUnset = "['', '', '']";

// 4 MiB (4194304 bytes): a config larger than this is refused rather than read in part.
constexpr size_t kLargestConfig = size_t{4} << 20;

// An unset variable and an empty one both give an empty string.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Every file failure here carries only the path; ErrorKind::kFile tells the caller it was a file
// problem.
Error FileError(const std::filesystem::path& file) {
  return Error{.kind = ErrorKind::kFile, .message = {}, .path = file.string()};
}

// The file's text, nullopt when there is none; an error for one that is there but cannot
// be read (a folder, a pipe, no permission).
Result<std::optional<std::string>> ReadText(const std::filesystem::path& file) {
  std::error_code ec;
  // A dangling symlink counts as present and then fails the read below.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
    return std::optional<std::string>();
  }
  std::vector<uint8_t> bytes;
  uint64_t size = 0;
  // The full size is checked as well as the read, so a file longer than the limit is never cut
  // short and later written back truncated.
  if (!ReadFileHead(file.string(), kLargestConfig, &bytes, &size).empty() ||
      size > kLargestConfig) {
    return FileError(file);
  }
  return std::optional<std::string>(std::string(bytes.begin(), bytes.end()));
}

// nullopt deletes the file. Deleting a file that is not there sets no error in ec, so it succeeds.
Status WriteText(const std::filesystem::path& file, const std::optional<std::string>& text) {
  std::error_code ec;
  if (!text) {
    std::filesystem::remove(file, ec);
    return ec ? Status(FileError(file)) : Status();
  }
  // The folder is created first so that a first mapping can write, for example, sway/config under
  // a config home that does not have it yet. Its error is not checked, and ReplaceFile's failure
  // reports it instead.
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text->data()),
                                       text->size());
  // ReplaceFile's own error is replaced by one that names this file.
  if (const Status written = ReplaceFile(file.string(), bytes); !written) {
    return FileError(file);
  }
  return {};
}

std::string GnomePath(const PanelName& panel) {
  char ids[16];
  // Four lowercase hex digits per id fit easily in 16 bytes: vendor 0x1a2b and product 0x0003 give
  // "1a2b:0003".
  std::snprintf(ids, sizeof ids, "%04x:%04x", panel.vendorId, panel.productId);
  return std::string(kGnomeSchema) + ":/org/gnome/desktop/peripherals/touchscreens/" + ids + "/";
}

// A GVariant string: single quotes, with quotes and backslashes escaped.
std::string VariantString(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// Strips only trailing newlines and spaces, which removes the newline gsettings prints after a
// value.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The monitor's vendor, product and serial as a three-string list, the same shape as kGnomeUnset.
std::string GnomeOutputValue(const MonitorNames& monitor) {
  return "[" + VariantString(monitor.vendor) + ", " + VariantString(monitor.product) + ", " +
         VariantString(monitor.serial) + "]";
}

Result<std::string> Gsettings(const CommandRunner& run, const std::string& verb,
                              const PanelName& panel, const std::string& value = {}) {
  std::vector<std::string> argv{"gsettings", verb, GnomePath(panel), kGnomeKey};
  // An empty value is left out, which suits "get" and "reset"; callers of "set" always pass the
  // non-empty list text.
  if (!value.empty()) argv.push_back(value);
  return run(argv);
}

// GNOME's setting before our first mapping, kept until the mapping is taken back.
std::filesystem::path GnomeEarlier(const MappingPlaces& places, const PanelName& panel) {
  char ids[16];
  // A dash stands between the ids here, so the file name has no colon:
  // "gnome-touchscreen-output-1a2b-0003".
  std::snprintf(ids, sizeof ids, "%04x-%04x", panel.vendorId, panel.productId);
  return places.stateHome / (std::string("gnome-touchscreen-output-") + ids);
}

Result<CompositorMapping> MapUnderGnome(const PanelName& panel, const std::string& output,
                                        const MappingPlaces& places, const CommandRunner& run) {
  const std::optional<MonitorNames> monitor = MonitorOnOutput(places.drmRoot, output);
  // The monitor lookup comes first, so an output with no monitor found changes nothing.
  if (!monitor) return Error{.kind = ErrorKind::kNoDevice, .message = {}, .path = output};
  const std::filesystem::path earlier = GnomeEarlier(places, panel);
  Result<std::optional<std::string>> kept = ReadText(earlier);
  if (!kept) return kept.error();
  // The value is saved only when nothing is kept yet, so mapping twice still keeps the value from
  // before the first mapping, not our own first value.
  if (!*kept) {
    const Result<std::string> before = Gsettings(run, "get", panel);
    if (!before) return before.error();
    // The old value is saved before the key is set, so a failed set still leaves the way back on
    // disk.
    if (const Status saved = WriteText(earlier, Trimmed(*before) + "\n"); !saved) {
      return saved.error();
    }
  }
  const std::string value = GnomeOutputValue(*monitor);
  if (const Result<std::string> set = Gsettings(run, "set", panel, value); !set) {
    return set.error();
  }
  // GNOME's settings daemon follows the key at once.
  return CompositorMapping{.compositor = Compositor::kGnome, .output = output, .appliedNow = true};
}

// Undoes MapUnderGnome from the saved value; with no saved file the key is not ours, and nothing
// is touched.
Result<bool> UnmapUnderGnome(const PanelName& panel, const MappingPlaces& places,
                             const CommandRunner& run) {
  const std::filesystem::path earlier = GnomeEarlier(places, panel);
  Result<std::optional<std::string>> kept = ReadText(earlier);
  if (!kept) return kept.error();
  if (!*kept) return false;
  const std::string value = Trimmed(**kept);
  // A saved value that is empty or the unset list is reset, not set, so the key goes back to its
  // default rather than holding an explicit copy.
  const Result<std::string> put = value.empty() || value == kGnomeUnset
                                      ? Gsettings(run, "reset", panel)
                                      : Gsettings(run, "set", panel, value);
  if (!put) return put.error();
  // The saved file is deleted only after the key is restored, so a failed restore can be tried
  // again.
  if (const Status removed = WriteText(earlier, std::nullopt); !removed) return removed.error();
  return true;
}

}  // namespace

// With HOME unset, home is empty, and the fallbacks become relative paths such as ".config".
MappingPlaces UserMappingPlaces() {
  MappingPlaces places;
  const std::filesystem::path home = Env("HOME");
  const std::string config = Env("XDG_CONFIG_HOME");
  const std::string state = Env("XDG_STATE_HOME");
  places.configHome = config.empty() ? home / ".config" : std::filesystem::path(config);
  // Example: XDG_STATE_HOME=/s gives /s/touch-utility.
  places.stateHome =
      (state.empty() ? home / ".local" / "state" : std::filesystem::path(state)) / "touch-utility";
  places.systemRoot = SystemRoot();
  return places;
}

Result<CompositorMapping> MapUnderCompositor(Compositor compositor, const PanelName& panel,
                                             const std::string& output, const MappingPlaces& places,
                                             const CommandRunner& run) {
  // The name is checked before anything, so a bad output touches neither the file nor GNOME.
  if (!IsOutputName(output))
    return Error{.kind = ErrorKind::kBadInput, .message = {}, .path = output};
  if (compositor == Compositor::kGnome) return MapUnderGnome(panel, output, places, run);
  const std::optional<std::filesystem::path> file = MappingFile(compositor, places.configHome);
  // Only kUnknown reaches this: it has no user file, and its udev route needs root.
  if (!file) return Error{.kind = ErrorKind::kRefused, .message = {}};
  const Result<std::optional<std::string>> text = ReadText(*file);
  if (!text) return text.error();
  // A missing file reaches WithMapping as nullopt, which builds a whole new file marked as made.
  if (const Status written = WriteText(*file, WithMapping(compositor, *text, panel, output));
      !written) {
    return written.error();
  }
  CompositorMapping mapping{.compositor = compositor, .file = *file, .output = output};
  // wayfire reads its file again by itself; sway and labwc are told.
  const std::vector<std::string> now = ApplyNowCommand(compositor, panel, output);
  // wayfire counts as applied without a command. sway and labwc count only when their command runs
  // without error. KDE gets no command and stays false.
  mapping.appliedNow = compositor == Compositor::kWayfire || (!now.empty() && run(now).ok());
  return mapping;
}

Result<std::optional<CompositorMapping>> ShowCompositorMapping(Compositor compositor,
                                                               const PanelName& panel,
                                                               const MappingPlaces& places,
                                                               const CommandRunner& run) {
  // For GNOME the live key is read, so any output set there is shown, even one set by hand. The
  // output field then holds the three-string list, not an output name.
  if (compositor == Compositor::kGnome) {
    const Result<std::string> value = Gsettings(run, "get", panel);
    if (!value) return value.error();
    const std::string shown = Trimmed(*value);
    if (shown.empty() || shown == kGnomeUnset) return std::optional<CompositorMapping>();
    return std::optional<CompositorMapping>(
        CompositorMapping{.compositor = compositor, .output = shown});
  }
  const std::optional<std::filesystem::path> file = MappingFile(compositor, places.configHome);
  if (!file) return std::optional<CompositorMapping>();
  const Result<std::optional<std::string>> text = ReadText(*file);
  if (!text) return text.error();
  if (!*text) return std::optional<CompositorMapping>();
  // For files only our marked block counts; a mapping written by hand outside it is not shown.
  const std::optional<std::string> output = MappedOutput(**text);
  if (!output) return std::optional<CompositorMapping>();
  return std::optional<CompositorMapping>(
      CompositorMapping{.compositor = compositor, .file = *file, .output = *output});
}

Result<bool> UnmapUnderCompositor(Compositor compositor, const PanelName& panel,
                                  const MappingPlaces& places, const CommandRunner& run) {
  if (compositor == Compositor::kGnome) return UnmapUnderGnome(panel, places, run);
  const std::optional<std::filesystem::path> file = MappingFile(compositor, places.configHome);
  if (!file) return false;
  const Result<std::optional<std::string>> text = ReadText(*file);
  if (!text) return text.error();
  // No file, or a file with no block of ours, means nothing is written and false is returned.
  if (!*text || !MappedOutput(**text)) return false;
  // WithoutMapping gives nullopt when the file was made only for the block, and WriteText then
  // deletes the file.
  if (const Status written = WriteText(*file, WithoutMapping(**text)); !written) {
    return written.error();
  }
  // sway forgets the mapping now: the panel spans the whole layout again.
  if (compositor == Compositor::kSway) (void)run(ApplyNowCommand(compositor, panel, "*"));
  // labwc rereads its whole config, so the output argument is not used.
  if (compositor == Compositor::kLabwc) (void)run(ApplyNowCommand(compositor, panel, {}));
  return true;
}

Result<MappingPreview> PreviewWaylandMapping(Compositor compositor, const PanelName& panel,
                                             const std::string& output,
                                             const MappingPlaces& places) {
  // The output is checked here as well, because the text shown is what MapOnWayland will write.
  if (!IsOutputName(output)) {
    return Error{.kind = ErrorKind::kBadInput, .message = {}, .path = output};
  }
  MappingPreview preview;
  preview.compositor = compositor;
  if (compositor == Compositor::kGnome) {
    const std::optional<MonitorNames> monitor = MonitorOnOutput(places.drmRoot, output);
    if (!monitor) return Error{.kind = ErrorKind::kNoDevice, .message = {}, .path = output};
    preview.place = GnomePath(panel) + " " + kGnomeKey;
    preview.text = GnomeOutputValue(*monitor);
  } else if (const auto file = MappingFile(compositor, places.configHome)) {
    preview.place = file->string();
    // An empty but existing text stands in for the file, so the preview shows just the marked
    // block to be appended, not the whole file.
    preview.text = WithMapping(compositor, std::string(), panel, output);
  } else {
    preview.place = places.systemRoot + kOutputRuleFile;
    preview.text = OutputUdevRule(panel.vendorId, panel.productId, output);
  }
  return preview;
}

Result<CompositorMapping> MapOnWayland(Compositor compositor, const PanelName& panel,
                                       const std::string& output, const MappingPlaces& places,
                                       const CommandRunner& run, const CommandRunner& asRoot) {
  if (compositor != Compositor::kUnknown) {
    return MapUnderCompositor(compositor, panel, output, places, run);
  }
  // MapUnderCompositor checks the output for known compositors; kUnknown must check it here before
  // the output goes into a root-owned rule.
  if (!IsOutputName(output)) {
    return Error{.kind = ErrorKind::kBadInput, .message = {}, .path = output};
  }
  const std::filesystem::path rule = places.systemRoot + kOutputRuleFile;
  if (const Status installed =
          InstallUdevRule(OutputUdevRule(panel.vendorId, panel.productId, output), rule, asRoot);
      !installed) {
    return installed.error();
  }
  // appliedNow stays false: the rule is read only when the compositor next starts.
  return CompositorMapping{.compositor = compositor, .file = rule, .output = output};
}

Result<WaylandUnmapping> UnmapOnWayland(Compositor compositor, const PanelName& panel,
                                        const MappingPlaces& places, const CommandRunner& run,
                                        const CommandRunner& asRoot) {
  WaylandUnmapping removed;
  if (compositor != Compositor::kUnknown) {
    const Result<bool> unmapped = UnmapUnderCompositor(compositor, panel, places, run);
    if (!unmapped) return unmapped.error();
    // An error in the compositor's unmapping returns before the rule is looked at.
    removed.setting = *unmapped;
  }
  const std::filesystem::path rule = places.systemRoot + kOutputRuleFile;
  std::error_code ec;
  // The rule is removed whatever the compositor, since a WL_OUTPUT rule may remain from an earlier
  // session with an unknown compositor.
  if (std::filesystem::exists(std::filesystem::symlink_status(rule, ec))) {
    if (const Status gone = InstallUdevRule({}, rule, asRoot); !gone) return gone.error();
    removed.rule = true;
  }
  return removed;
}

CommandRunner SessionCommandRunner() {
  return [](const std::vector<std::string>& argv) -> Result<std::string> {
    const std::optional<ProgramRun> ran = RunProgram(argv);
    if (!ran) return Error{.kind = ErrorKind::kFile, .message = {}, .path = argv.front()};
    // Output printed by a program that failed is dropped; only the exit status travels, in the
    // error's result.
    if (ran->status != 0) {
      return Error{
          .kind = ErrorKind::kRefused, .message = {}, .path = argv.front(), .result = ran->status};
    }
    return ran->out;
  };
}

}  // namespace touch
