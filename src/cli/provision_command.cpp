// touchctl provision: one parameter set onto many controllers, with a record per unit.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/output_file.h"
#include "cli/parameter_input.h"
#include "cli/text_option.h"
#include "cli/write_outcome.h"
#include "common/file_io.h"
#include "common/replace_file.h"
#include "device/known_controllers.h"
#include "device/trace.h"
#include "ops/provision.h"

namespace touch::cli {
namespace {

// A report names units, serial numbers and backups: for its owner's eyes (0600 at most).
ReplaceOptions ReportOptions(bool force) {
  // Starts from the -o writer's options, so --force acts the same way, then caps the file mode at
  // 0600.
  ReplaceOptions options = OutputOptions(force);
  options.modeLimit = 0600;
  return options;
}

struct ProvisionOptions {
  std::string set;
  bool all = false;
  std::vector<std::string> devices;
  std::string report;
  bool pad = false;
};

std::string Ids(const ControllerIdentity& unit) {
  return std::to_string(unit.vendorId) + ":" + std::to_string(unit.productId);
}

// The units to provision: every controller with the link's ids (--all), or each one named.
std::vector<ControllerIdentity> ChosenUnits(CliContext& ctx, const ProvisionOptions& options) {
  HidTransport& transport = ctx.transport();
  // The link's ids are masked to 16 bits to fit the uint16_t that the controller search takes.
  const auto vendorId = static_cast<uint16_t>(ctx.link().LinkVendorId & 0xFFFF);
  const auto productId = static_cast<uint16_t>(ctx.link().LinkProductId & 0xFFFF);
  if (options.all) {
    // With --all, finding no unit ends with exit 1 (Fail) rather than 2, since nothing the user
    // typed was wrong.
    std::vector<ControllerIdentity> units = FindControllers(transport, vendorId, productId);
    if (units.empty()) {
      Fail("No controller " + std::to_string(vendorId) + ":" + std::to_string(productId) +
           " is attached: check the cables, or give --vid/--pid for another model.");
    }
    return units;
  }
  // For --device, every attached interface of a known vendor is a candidate, whatever the
  // configured ids are.
  const std::vector<uint16_t> vendors = KnownVendorIds();
  std::vector<ControllerIdentity> attached;
  for (const HidInterfaceInfo& info : transport.Enumerate()) {
    if (std::ranges::find(vendors, info.vendorId) == vendors.end()) continue;
    attached.push_back(IdentityOf(transport, info));
  }
  std::vector<ControllerIdentity> units;
  for (const std::string& wanted : options.devices) {
    std::vector<ControllerIdentity> named;
    for (const ControllerIdentity& unit : attached) {
      if (NamesUnit(unit, wanted)) named.push_back(unit);
    }
    // Each name must match exactly one attached unit. Zero or several matches end with exit 2 and
    // list every candidate's path and name.
    if (named.size() != 1) {
      std::string list;
      for (const ControllerIdentity& unit : attached)
        list += "\n  " + unit.path + "  " + UnitName(unit);
      const std::string sentence = named.empty()
                                       ? "No controller is attached at '" + wanted + "'"
                                       : "'" + wanted + "' names more than one controller";
      BadInput(sentence + ": give --device the path, port or serial number of one of these" +
               (attached.empty() ? std::string(" (none is attached)") : ":" + list) +
               "; nothing was sent.");
    }
    // A unit named twice, say by path and by serial, is provisioned once. Duplicates are found by
    // path and keep the first one's place.
    const bool twice = std::ranges::any_of(
        units, [&](const ControllerIdentity& unit) { return unit.path == named.front().path; });
    if (!twice) units.push_back(named.front());
  }
  return units;
}

std::string Said(const UnitRecord& record) {
  switch (record.outcome) {
    case UnitOutcome::kWritten:
      return "written, read back and compared" +
             (record.backupPath.empty() ? std::string() : "; backup " + record.backupPath);
    case UnitOutcome::kUnchanged:
      return "already holds it; nothing was written";
    case UnitOutcome::kDryRun:
      return "would be written (dry run)";
    case UnitOutcome::kFailed:
      break;
  }
  // A kFailed record with no failure prints "FAILED: " with nothing after it.
  return "FAILED: " + (record.failure ? CommandLineText(*record.failure) : std::string());
}

// Whether a new file can be made in folder: made unnamed and dropped (or, where the file
// system has no unnamed files, made under a scratch name and removed). Root passes access()
// for any folder, /proc included, so the folder is asked by doing it.
int FolderRefusesFiles(const std::string& folder) {
  // O_TMPFILE makes a file with no name in the folder, and UniqueFd closes it, so this probe
  // leaves nothing behind.
  UniqueFd unnamed(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (unnamed.valid()) return 0;
  // Only these errno values, which come back when O_TMPFILE cannot be used there, go on to the
  // named probe. Any other errno, such as EACCES or ENOENT, is the answer.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  std::string probe = folder + "/.touchctl-report-XXXXXX";
  UniqueFd named(::mkstemp(probe.data()));
  // mkstemp replaces the XXXXXX in probe in place, which is why probe.data() is passed and unlink
  // uses the same string.
  if (!named.valid()) return errno;
  ::unlink(probe.c_str());
  return 0;
}

// A report is refused before the first unit is written: a name the writer would refuse, or a
// folder that is not there or takes no new file.
void CheckReport(const std::string& path, bool force) {
  // CheckOutputPath applies the plain output options. The second check uses the report's 0600
  // options, and its message is the one shown.
  CheckOutputPath(path, force);
  const Status checked = CheckReplaceTarget(path, ReportOptions(force));
  // A bare file name has no parent, so the current folder is probed instead.
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  std::string why;
  if (!checked.ok()) {
    why = checked.message();
  } else if (const int error = FolderRefusesFiles(folder); error != 0) {
    why = "no file can be made in " + folder + " (" + std::strerror(error) + ")";
  }
  if (!why.empty()) {
    BadInput("Cannot write the report '" + path + "': " + why +
             ": give --report a file in a folder you may write; nothing was sent.");
  }
}

int Provision(CliContext& ctx, const ProvisionOptions& given) {
  ProvisionOptions options = given;
  // The global --device, when given, goes first in the list and joins the provision command's own
  // --device values.
  if (ctx.options.device) options.devices.insert(options.devices.begin(), *ctx.options.device);
  // Exactly one of --all and a device list is required; giving both or neither ends with exit 2.
  if (options.all == !options.devices.empty()) {
    BadInput(
        "provision needs --all or --device (one or more), not both: see 'touchctl provision "
        "--help'.");
  }
  std::optional<ReportFormat> format;
  if (!options.report.empty()) {
    format = ReportFormatOf(options.report);
    if (!format) {
      BadInput("'" + options.report +
               "' is not a report this command writes: end its name in .json, .csv or .xml "
               "(JUnit); nothing was sent.");
    }
    // The report is checked before the set is read or any unit is touched, so a bad report path
    // costs nothing.
    CheckReport(options.report, ctx.options.force);
  }
  const ParameterImage image = ReadParameterSetOrRefuse(
      options.set, {.pad = options.pad},
      "give a parameter file (.par) or its text form (touchctl export); nothing was sent");
  // ChosenUnits may still end the command, and this is still before anything is sent.
  const std::vector<ControllerIdentity> units = ChosenUnits(ctx, options);

  // One request serves every unit. The controller target comes from the session, and the backup
  // folder and area are left empty.
  ProvisionRequest request{
      .image = image,
      .target = ctx.session().controllerTarget,
      .backup = {.take = !ctx.options.noBackup, .folder = {}, .area = nullptr},
      .mode = {.ifChanged = ctx.options.ifChanged, .dryRun = ctx.options.dryRun},
      .observer = {}};
  if (ctx.options.trace) {
    // With trace on, every HID report of every unit is printed to standard error as it passes.
    request.observer = [](ReportDirection direction, const uint8_t* data, size_t length) {
      std::cerr << FormatTraceLine(direction, data, length) << '\n';
    };
  }
  std::vector<UnitRecord> records;
  for (const ControllerIdentity& unit : units) {
    // Nobody is asked: a unit whose backup cannot be written fails, the next one goes on.
    UnitRecord record = ProvisionUnit(ctx.transport(), unit, request, ctx.sink());
    std::cout << unit.path << " (" << UnitName(unit) << ", " << Ids(unit) << "): " << Said(record)
              << '\n';
    if (record.outcome == UnitOutcome::kDryRun) {
      // Only the Set block is written: every other byte stays as the unit holds it.
      ParameterImage meant = record.held;
      // Only the first kSetBlockBytes of the set replace the unit's held bytes, so the dry-run
      // comparison shows just what Set would change.
      std::copy_n(image.begin(), kSetBlockBytes, meant.begin());
      PrintDryRun(record.held, meant, record.plannedReports, ctx.session().view);
    }
    records.push_back(std::move(record));
  }
  // Every record whose correct() is false counts as failed, whatever its outcome.
  const size_t failed = static_cast<size_t>(
      std::ranges::count_if(records, [](const UnitRecord& r) { return !r.correct(); }));
  std::cout << "Provisioned " << records.size()
            << (records.size() == 1 ? " controller: " : " controllers: ") << records.size() - failed
            << " correct, " << failed << " failed.\n";
  if (format) {
    // FailureText is passed rather than CommandLineText, so each record keeps the error's sentence
    // without command-line advice.
    const std::string text = ProvisionReport(records, *format, options.set, FailureText);
    const Status written = ReplaceFile(
        options.report, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
        ReportOptions(ctx.options.force));
    // If the report cannot be written after all units are done, the command still ends through
    // FailOutput, even when every unit was correct.
    if (!written.ok()) {
      FailOutput(
          "The report " + options.report + " could not be written (" + written.message() + ")",
          written.error());
    }
  }
  // Exit 1 when any unit failed, even one out of many.
  return failed == 0 ? kExitOk : kExitFailure;
}

}  // namespace

void AddProvisionCommand(CLI::App& app, CliContext& ctx) {
  auto options = std::make_shared<ProvisionOptions>();
  auto* command = AddCommand(
      app, ctx, "provision",
      "Write one parameter set to several controllers, one after the other: per unit a backup, "
      "Erase, Set, Burn, a read-back and compare (with --if-changed a unit whose values read as "
      "the set is left alone); a failing unit does not stop the others. Exit 0 only when every "
      "unit ended correct",
      "touchctl provision line4.par --all --report units.json\n"
      "  touchctl provision line4.json --device 1-2.3 --device 1-2.4 --report units.xml",
      [&ctx, options] { return Provision(ctx, *options); });
  command->add_option("SET", options->set, "Parameter file (.par) or its text form")->required();
  auto* all = command->add_flag("--all", options->all,
                                "Every attached controller with the ids (--vid/--pid, else "
                                "./VELPara.ini)");
  command
      ->add_option("--device", options->devices,
                   "A controller by its path, USB port or serial number; give it once per unit")
      ->type_name("PATH|PORT|SERIAL")
      ->check(NotEmpty())
      ->excludes(all);
  command
      ->add_option("--report", options->report,
                   "Write one record per unit to FILE: JSON, CSV or JUnit XML by its "
                   "extension (.json, .csv, .xml)")
      ->type_name("FILE")
      ->check(NotEmpty());
  AddPadOption(*command, options->pad);
}

}  // namespace touch::cli
