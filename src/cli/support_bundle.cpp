// touchctl support-bundle: what a supporter needs to understand a controller on this machine,
// gathered into one archive the user can attach to a report. It only reads and writes the
// archive: nothing is sent anywhere.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/output_file.h"
#include "cli/text_option.h"
#include "common/file_io.h"
#include "common/replace_file.h"
#include "device/hidapi_transport.h"
#include "device/recording.h"
#include "device/sysfs_hidraw.h"
#include "ops/controller_service.h"
#include "settings/settings_file.h"

extern char** environ;  // NOLINT: POSIX hands the environment over this way

namespace touch::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

inline constexpr const char* kBundleFormat = "touch-support-bundle";
inline constexpr int kBundleVersion = 1;

// One file of the archive: what it holds, or why it is not there.
struct Part {
  std::string file;
  std::string what;
  std::string missing;  // empty: included
};

std::string ReadText(const fs::path& path) {
  std::vector<uint8_t> bytes;
  if (!ReadFileHead(path.string(), kLargestInputFile, &bytes).empty()) return {};
  return {bytes.begin(), bytes.end()};
}

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.size() < 2) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The home folder names the user; a supporter needs only what lies below it.
std::string WithoutHome(std::string text) {
  if (const char* home = std::getenv("HOME"); home != nullptr) ReplaceAll(text, home, "~");
  return text;
}

// The last line of a child's stderr, as the reason a part is missing.
std::string LastLine(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  const size_t newline = trimmed.rfind('\n');
  std::string line = newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
  if (line.starts_with("touchctl: ")) line.erase(0, 10);
  return WithoutHome(line);
}

struct Ran {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs a program (searched on PATH when it has no slash) with stdout and stderr into files of
// the staging folder; exit code -1 when it could not be started.
Ran RunProgram(const std::vector<std::string>& argv, const fs::path& scratch) {
  const fs::path outFile = scratch / ".out";
  const fs::path errFile = scratch / ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  Ran ran;
  if (spawned != 0) {
    ran.err = argv[0] + " could not be started (" + std::strerror(spawned) + ")";
    return ran;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ran.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.out = ReadText(outFile);
  ran.err = ReadText(errFile);
  std::error_code ignored;
  fs::remove(outFile, ignored);
  fs::remove(errFile, ignored);
  return ran;
}

class Bundle {
 public:
  Bundle(CliContext& ctx, fs::path stage) : ctx_(ctx), stage_(std::move(stage)) {}

  // touchctl itself, on the same controller as this run (the transport's options passed on).
  Ran Touchctl(const std::vector<std::string>& command) {
    std::vector<std::string> argv{"/proc/self/exe"};
    const GlobalOptions& o = ctx_.options;
    if (o.simFlash) argv.insert(argv.end(), {"--sim", *o.simFlash});
    if (o.simDevices) argv.insert(argv.end(), {"--sim-devices", *o.simDevices});
    if (o.simRefuseOpen) argv.emplace_back("--sim-refuse-open");
    if (o.replay) argv.insert(argv.end(), {"--replay", *o.replay});
    if (o.device) argv.insert(argv.end(), {"--device", *o.device});
    for (const std::string& port : o.simFaulty) argv.insert(argv.end(), {"--sim-faulty", port});
    if (o.vid) argv.insert(argv.end(), {"--vid", *o.vid});
    if (o.pid) argv.insert(argv.end(), {"--pid", *o.pid});
    argv.insert(argv.end(), command.begin(), command.end());
    return RunProgram(argv, stage_);
  }

  // Adds a part from a command's stdout; a failed command leaves the reason instead.
  void FromCommand(const std::string& file, const std::string& what,
                   const std::vector<std::string>& command) {
    const Ran ran = Touchctl(command);
    if (ran.exitCode != 0) {
      Missing(file, what, LastLine(ran.err));
      return;
    }
    Text(file, what, ran.out);
  }

  void Text(const std::string& file, const std::string& what, const std::string& text) {
    if (!WriteText(stage_ / file, WithoutHome(text))) {
      Missing(file, what, "it could not be written to the staging folder");
      return;
    }
    parts_.push_back(Part{file, what, {}});
  }

  void Bytes(const std::string& file, const std::string& what, const std::vector<uint8_t>& bytes) {
    std::ofstream out(stage_ / file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      Missing(file, what, "it could not be written to the staging folder");
      return;
    }
    parts_.push_back(Part{file, what, {}});
  }

  // A file a command already wrote into the staging folder.
  void Present(const std::string& file, const std::string& what) {
    parts_.push_back(Part{file, what, {}});
  }

  void Missing(const std::string& file, const std::string& what, const std::string& why) {
    parts_.push_back(Part{file, what, why.empty() ? "the command gave no reason" : why});
  }

  const std::vector<Part>& parts() const { return parts_; }
  const fs::path& stage() const { return stage_; }

 private:
  CliContext& ctx_;
  fs::path stage_;
  std::vector<Part> parts_;
};

std::string Versions() {
  std::string text = std::string("touchctl ") + TOUCH_VERSION + "\n";
  utsname system{};
  // The machine's name (nodename) stays out: it is the user's, not the controller's.
  if (::uname(&system) == 0) {
    text += std::string("kernel: ") + system.sysname + " " + system.release + " " + system.version +
            " " + system.machine + "\n";
  }
  return text;
}

// The hidraw nodes of the listed interfaces ("hidraw3"), in list order, each once.
std::vector<std::string> HidrawNodes(const std::string& listJson) {
  std::vector<std::string> nodes;
  const auto listed = nlohmann::json::parse(listJson, nullptr, false);
  if (!listed.is_array()) return nodes;
  for (const auto& entry : listed) {
    if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string()) continue;
    const std::string node =
        HidrawNodeName(SplitCollectionPath(entry["path"].get<std::string>()).node);
    if (!node.empty() && std::find(nodes.begin(), nodes.end(), node) == nodes.end()) {
      nodes.push_back(node);
    }
  }
  return nodes;
}

// The input devices the kernel made of the node's HID device: their names, ids and event
// capabilities, as sysfs tells them.
std::string InputDevicesOf(const std::string& node) {
  std::string text;
  std::error_code ec;
  const fs::path inputs = kSysfsRoot / "class/hidraw" / node / "device/input";
  for (const auto& input : fs::directory_iterator(inputs, ec)) {
    text += input.path().filename().string() + ":\n";
    for (const char* file :
         {"name", "phys", "id/bustype", "id/vendor", "id/product", "id/version", "properties",
          "capabilities/ev", "capabilities/abs", "capabilities/key", "capabilities/rel"}) {
      std::string value = ReadText(input.path() / file);
      while (!value.empty() && value.back() == '\n') value.pop_back();
      if (!value.empty()) text += std::string("  ") + file + ": " + value + "\n";
    }
    for (const auto& child : fs::directory_iterator(input.path(), ec)) {
      const std::string name = child.path().filename().string();
      if (name.starts_with("event") || name.starts_with("mouse") || name.starts_with("js")) {
        text += "  node: /dev/input/" + name + "\n";
      }
    }
  }
  return text;
}

// The installed udev rules that name one of the bridge's vendor ids.
std::vector<fs::path> MatchingRules() {
  std::set<std::string> vendors;
  for (const ProbeEntry& probe : kProbeTable) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(probe.vendorId));
    vendors.insert(hex);
  }
  std::vector<fs::path> rules;
  for (const char* directory :
       {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
        "/usr/lib/udev/rules.d", "/lib/udev/rules.d"}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(directory, ec)) {
      if (entry.path().extension() != ".rules") continue;
      std::string text = ReadText(entry.path());
      std::transform(text.begin(), text.end(), text.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (std::any_of(vendors.begin(), vendors.end(),
                      [&](const std::string& id) { return text.find(id) != std::string::npos; })) {
        rules.push_back(entry.path());
      }
    }
  }
  return rules;
}

std::string Index(const std::vector<Part>& parts) {
  ordered_json index{{"format", kBundleFormat},
                     {"version", kBundleVersion},
                     {"program", std::string("touchctl ") + TOUCH_VERSION}};
  ordered_json list = ordered_json::array();
  for (const Part& part : parts) {
    ordered_json entry{{"file", part.file}, {"what", part.what}};
    entry["included"] = part.missing.empty();
    if (!part.missing.empty()) entry["why"] = part.missing;
    list.push_back(std::move(entry));
  }
  index["parts"] = std::move(list);
  return index.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// Removes the staging folder on every way out.
// A folder of the staging area, its owner's to write whatever the umask: under a umask such
// as 277 it would be made read-only, and no part could be written into it.
void MakeStageFolder(const fs::path& path) {
  fs::create_directory(path);
  fs::permissions(path, fs::perms::owner_all);
}

struct Stage {
  fs::path path;
  ~Stage() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

// The descriptor as the kernel has it; with no hidraw node (the simulator), as the recording
// of detect got it from the transport.
void AddDescriptors(Bundle& bundle, const std::vector<std::string>& nodes,
                    const Result<Recording>& recording) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> descriptors;
  for (const std::string& node : nodes) {
    if (auto bytes = ReadSysfsReportDescriptor(kSysfsRoot, node)) {
      descriptors.emplace_back("descriptor-" + node, std::move(*bytes));
    }
  }
  if (descriptors.empty() && recording.ok()) {
    // The device detect opened last, else any that has one.
    std::vector<const RecordedDevice*> candidates;
    if (const auto last = recording->devices.find(recording->lastDevice);
        last != recording->devices.end()) {
      candidates.push_back(&last->second);
    }
    for (const auto& [path, device] : recording->devices) candidates.push_back(&device);
    for (const RecordedDevice* device : candidates) {
      if (!device->description.descriptor.empty()) {
        descriptors.emplace_back("descriptor", device->description.descriptor);
        break;
      }
    }
  }
  if (descriptors.empty()) {
    bundle.Missing("descriptor.bin", "the report descriptor",
                   "no controller's descriptor could be read (none is attached, or it may not "
                   "be opened)");
  }
  for (const auto& [name, bytes] : descriptors) {
    bundle.Bytes(name + ".bin", "the report descriptor, raw", bytes);
    const Ran parsed = bundle.Touchctl({"descriptor", (bundle.stage() / (name + ".bin")).string()});
    if (parsed.exitCode == 0) {
      bundle.Text(name + ".txt", "the report descriptor, parsed", parsed.out);
    }
  }
}

// What the kernel and udev make of each hidraw node.
void AddKernelViews(Bundle& bundle, const std::vector<std::string>& nodes,
                    const std::string& noNode) {
  if (nodes.empty()) {
    bundle.Missing("udev.txt", "udev's properties of the hidraw node", noNode);
    bundle.Missing("input-devices.txt", "the panel's input devices", noNode);
  }
  for (const std::string& node : nodes) {
    const Ran udev =
        RunProgram({"udevadm", "info", "--query=property", "--name=/dev/" + node}, bundle.stage());
    if (udev.exitCode == 0) {
      bundle.Text("udev-" + node + ".txt", "udev's properties of /dev/" + node, udev.out);
    } else {
      bundle.Missing("udev-" + node + ".txt", "udev's properties of /dev/" + node,
                     udev.exitCode == -1 ? "udevadm is not installed" : LastLine(udev.err));
    }
    const std::string inputs = InputDevicesOf(node);
    if (inputs.empty()) {
      bundle.Missing("input-" + node + ".txt", "the panel's input devices",
                     "the kernel made no input device of it");
    } else {
      bundle.Text("input-" + node + ".txt", "the panel's input devices", inputs);
    }
  }
}

void AddRulesAndSettings(Bundle& bundle) {
  const std::vector<fs::path> rules = MatchingRules();
  if (rules.empty()) {
    bundle.Missing("rules", "installed udev rules naming the bridge's vendors",
                   "no installed udev rule names them");
  } else {
    MakeStageFolder(bundle.stage() / "rules");
    for (const fs::path& rule : rules) {
      bundle.Text("rules/" + rule.filename().string(), "udev rule " + rule.string(),
                  ReadText(rule));
    }
  }

  std::error_code ec;
  const std::string settings = SettingsPath(fs::current_path(ec).string());
  // Read as every settings file is read: a link another user left in a shared folder is not
  // followed, a named pipe is not waited on, and nothing larger than a settings file is taken.
  struct stat named {};
  if (::lstat(settings.c_str(), &named) != 0) {
    bundle.Missing("settings", "the settings file",
                   "there is no VELPara.ini in the current folder (every setting has its "
                   "default)");
    return;
  }
  std::vector<uint8_t> bytes;
  uint64_t size = 0;
  std::string why = ReadFileHead(settings, kLargestInputFile, &bytes, &size);
  if (why.empty() && size > kLargestInputFile) {
    why = "it is " + std::to_string(size) + " bytes, far more than a settings file holds";
  }
  if (!why.empty()) {
    bundle.Missing("settings", "the settings file", "VELPara.ini was not read: " + why);
    return;
  }
  MakeStageFolder(bundle.stage() / "settings");
  bundle.Bytes("settings/" + fs::path(settings).filename().string(),
               "the settings file of the current folder", bytes);
}

// The system tar writes the archive, with no user or group names in it; the target is
// replaced as a whole, as every file touchctl writes.
void WriteArchive(const fs::path& stage, const std::string& output, bool force) {
  const fs::path archive = stage / "bundle.tar.gz";
  const Ran tar = RunProgram(
      {"tar", "--create", "--gzip", "--file", archive.string(), "--directory", stage.string(),
       "--owner=0", "--group=0", "--numeric-owner", "--sort=name", "touch-support"},
      stage);
  if (tar.exitCode != 0) {
    Fail("The archive could not be made (" +
         (tar.exitCode == -1 ? std::string("tar is not installed") : LastLine(tar.err)) +
         "): install tar and run the command again.");
  }
  std::vector<uint8_t> bytes;
  if (const std::string why = ReadFileHead(archive.string(), size_t{1} << 30, &bytes);
      !why.empty()) {
    Fail("The archive could not be read back (" + why + "): run the command again.");
  }
  // The archive holds the controller's tuning and the machine's devices: its owner's only.
  ReplaceOptions options = OutputOptions(force);
  options.modeLimit = 0600;
  const Status written = ReplaceFile(output, bytes, options);
  if (!written.ok()) {
    FailOutput("Cannot write '" + output + "': " + written.message() + ".", written.error());
  }
}

int SupportBundle(CliContext& ctx, const std::string& output) {
  CheckOutputPath(output, ctx.options.force);
  // Every part comes from a touchctl run with this run's transport options: with --replay,
  // those programs replay the recording, this one sends nothing.
  ctx.replayHandedOn = true;
  std::string pattern = (fs::temp_directory_path() / "touchctl-bundle-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    Fail("No staging folder could be made in " + fs::temp_directory_path().string() + " (" +
         std::strerror(errno) + "): set TMPDIR to a writable folder.");
  }
  Stage stage{pattern};
  fs::permissions(stage.path, fs::perms::owner_all);
  const fs::path content = stage.path / "touch-support";
  MakeStageFolder(content);
  Bundle bundle(ctx, content);

  bundle.Text("versions.txt", "program and kernel versions", Versions());

  const Ran listed = bundle.Touchctl({"list", "--json"});
  if (listed.exitCode == 0) {
    bundle.Text("list.json", "HID interfaces of the bridge: ids, report lengths, transfer",
                listed.out);
  } else {
    bundle.Missing("list.json", "HID interfaces of the bridge", LastLine(listed.err));
  }
  const std::vector<std::string> nodes = HidrawNodes(listed.out);

  const fs::path recordingFile = content / "detect-recording.json";
  const Ran detected = bundle.Touchctl({"--record", recordingFile.string(), "detect"});
  Result<Recording> recording = LoadRecording(recordingFile.string());
  if (recording.ok()) {
    bundle.Text("detect.txt",
                "what detect printed (exit " + std::to_string(detected.exitCode) + ")",
                detected.out + detected.err);
    bundle.Present("detect-recording.json",
                   "a recording of detect (touchctl --replay detect-recording.json detect)");
  } else {
    bundle.Missing("detect-recording.json", "a recording of detect",
                   FailureText(recording.error()) + " " + LastLine(detected.err));
  }

  // The unit detect talked to (the one --device chose, or the one it took) is the one the
  // descriptors and the kernel's views describe; the list keeps every interface.
  std::vector<std::string> described = nodes;
  if (recording.ok() && !recording->lastDevice.empty()) {
    const std::string opened = HidrawNodeName(SplitCollectionPath(recording->lastDevice).node);
    described.clear();
    if (!opened.empty()) described.push_back(opened);
    bundle.Text("device.txt", "the controller this bundle describes",
                "path: " + recording->lastDevice + "\n" +
                    (ctx.options.device ? "chosen by: --device " + *ctx.options.device + "\n"
                                        : std::string()));
  }
  AddDescriptors(bundle, described, recording);
  const std::string noNode = ctx.simulated() || ctx.options.replay
                                 ? "the controller is simulated or replayed: no kernel device"
                                 : "no controller's hidraw node is listed";
  AddKernelViews(bundle, described, noNode);
  AddRulesAndSettings(bundle);

  const fs::path parameters = content / "parameters.json";
  const Ran exported = bundle.Touchctl({"export", "-", "-o", parameters.string()});
  if (exported.exitCode == 0) {
    bundle.Present("parameters.json", "the parameter area as text (touchctl export)");
  } else {
    bundle.Missing("parameters.json", "the parameter area as text", LastLine(exported.err));
  }
  bundle.FromCommand("backups.json", "the automatic backups (touchctl backups --json)",
                     {"backups", "--json"});

  WriteText(content / "index.json", Index(bundle.parts()));

  WriteArchive(stage.path, output, ctx.options.force);
  std::cout << "Wrote " << output << " (index.json lists each part):\n";
  for (const Part& part : bundle.parts()) {
    std::cout << (part.missing.empty() ? "  included  " : "  missing   ") << part.file << "  "
              << part.what << (part.missing.empty() ? "" : ": " + part.missing) << '\n';
  }
  std::cout << "Nothing was sent anywhere: read it, then attach it to your report yourself.\n";
  return kExitOk;
}

}  // namespace

void AddSupportCommands(CLI::App& app, CliContext& ctx) {
  auto output = std::make_shared<std::string>();
  auto* command = AddCommand(
      app, ctx, "support-bundle",
      "Gather what a supporter needs into one archive: versions, the bridge's interfaces, "
      "descriptor, udev properties and rules, input devices, settings file, parameters as "
      "text, the backups' list and a recording of detect; nothing is sent anywhere",
      "touchctl support-bundle -o touch-support.tar.gz",
      [&ctx, output] { return SupportBundle(ctx, *output); });
  command->add_option("-o,--output", *output, "Archive to write (.tar.gz)")
      ->type_name("FILE")
      ->required()
      ->check(NotEmpty());
}

}  // namespace touch::cli
