// touchctl provision: one parameter set onto many controllers, with a record per unit.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/output_file.h"
#include "cli/parameter_input.h"
#include "common/replace_file.h"
#include "device/known_controllers.h"
#include "device/trace.h"
#include "ops/provision.h"

namespace touch::cli {
namespace {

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
  const auto vendorId = static_cast<uint16_t>(ctx.link().LinkVendorId & 0xFFFF);
  const auto productId = static_cast<uint16_t>(ctx.link().LinkProductId & 0xFFFF);
  if (options.all) {
    std::vector<ControllerIdentity> units = FindControllers(transport, vendorId, productId);
    if (units.empty()) {
      Fail("No controller " + std::to_string(vendorId) + ":" + std::to_string(productId) +
           " is attached: check the cables, or give --vid/--pid for another model.");
    }
    return units;
  }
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
  return "FAILED: " + (record.failure ? CommandLineText(*record.failure) : record.message);
}

int Provision(CliContext& ctx, const ProvisionOptions& given) {
  ProvisionOptions options = given;
  if (ctx.options.device) options.devices.insert(options.devices.begin(), *ctx.options.device);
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
    CheckOutputPath(options.report, ctx.options.force);
  }
  const ParameterImage image = ReadParameterSetOrRefuse(
      options.set, {.pad = options.pad},
      "give a parameter file (.par) or its text form (touchctl export); nothing was sent");
  const std::vector<ControllerIdentity> units = ChosenUnits(ctx, options);

  ProvisionRequest request{.image = image,
                           .target = ctx.session().controllerTarget,
                           .backup = {.take = !ctx.options.noBackup, .folder = {}, .area = nullptr},
                           .mode = {.always = ctx.options.always, .dryRun = ctx.options.dryRun},
                           .observer = {}};
  if (ctx.options.trace) {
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
    records.push_back(std::move(record));
  }
  const size_t failed = static_cast<size_t>(
      std::ranges::count_if(records, [](const UnitRecord& r) { return !r.correct(); }));
  std::cout << "Provisioned " << records.size()
            << (records.size() == 1 ? " controller: " : " controllers: ") << records.size() - failed
            << " correct, " << failed << " failed.\n";
  if (format) {
    const std::string text = ProvisionReport(records, *format, options.set);
    const Status written = ReplaceFile(
        options.report, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
        OutputOptions(ctx.options.force));
    if (!written.ok()) {
      FailOutput(
          "The report " + options.report + " could not be written (" + written.message() + ")",
          written.error());
    }
  }
  return failed == 0 ? kExitOk : kExitFailure;
}

}  // namespace

void AddProvisionCommand(CLI::App& app, CliContext& ctx) {
  auto options = std::make_shared<ProvisionOptions>();
  auto* command = AddCommand(
      app, ctx, "provision",
      "Write one parameter set to several controllers, one after the other: per unit a backup, "
      "Erase, Set, Burn, a read-back and compare; a unit that already holds the set is left "
      "alone, and a failing unit does not stop the others. Exit 0 only when every unit ended "
      "correct",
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
      ->excludes(all);
  command
      ->add_option("--report", options->report,
                   "Write one record per unit to FILE: JSON, CSV or JUnit XML by its "
                   "extension (.json, .csv, .xml)")
      ->type_name("FILE");
  AddPadOption(*command, options->pad);
}

}  // namespace touch::cli
