/*
 * Turns the program's arguments into GuiOptions and builds the HID transport those options ask
 * for. ParseCommandLine declares every option, parses, refuses positional arguments, then hands
 * the touch test's and the station's options to TakeTouchTestOptions and TakeStationOptions in
 * that order, because the station check reads options.touchTest. Every problem comes back as one
 * sentence in options.error and nothing exits here. MakeTransport picks hidapi, a bus of simulated
 * controllers kept in a folder, or a single simulated controller, and MakeBootDisks gives a
 * boot-loader disk only when the transport is a sim::SimulatedController.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <exception>
#include <vector>

#include "device/hidapi_transport.h"
#include "device/sim/sim_bus.h"
#include "device/sim/simulated_controller.h"
#include "firmware/sim_boot_disk.h"

namespace touch {

namespace {

// The options of --touch-test, which only it takes.
struct TouchTestOptions {
  QCommandLineOption touchTest{
      "touch-test",
      "Run only the touch test, full screen: targets, a line to follow, the contacts counted, "
      "and a verdict. Exit 0 on PASS, 1 on FAIL."};
  QCommandLineOption screen{
      "screen", "The screen for --touch-test, by its name (default: the primary screen).", "NAME"};
  QCommandLineOption report{"report", "Write the touch test's record to FILE (JSON).", "FILE"};
  QCommandLineOption contacts{
      "contacts", "The number of contacts the touch test must see at once (default 1).", "N"};
};

// Takes the touch test's options into options; false with options.error set when one is
// given without --touch-test or out of range.
bool TakeTouchTestOptions(const QCommandLineParser& parser, const TouchTestOptions& touch,
                          GuiOptions& options) {
  // Recorded first, so that the loop below and TakeStationOptions can both see whether the touch
  // test was asked for.
  options.touchTest = parser.isSet(touch.touchTest);
  // The first of these given without --touch-test names the error, e.g. "--screen belongs to
  // --touch-test. Try --help."
  for (const QCommandLineOption* only : {&touch.screen, &touch.report, &touch.contacts}) {
    if (parser.isSet(*only) && !options.touchTest) {
      options.error = "--" + only->names().first() + " belongs to --touch-test. Try --help.";
      return false;
    }
  }
  if (parser.isSet(touch.screen)) options.screen = parser.value(touch.screen).toStdString();
  if (parser.isSet(touch.report)) options.report = parser.value(touch.report).toStdString();
  if (parser.isSet(touch.contacts)) {
    bool ok = false;
    // toInt leaves ok false for text such as "two", and the range check then refuses 0 or 21. The
    // value is stored before it is checked, so a refused value stays in options.contacts beside
    // the error.
    options.contacts = parser.value(touch.contacts).toInt(&ok);
    if (!ok || options.contacts < 1 || options.contacts > 20) {
      options.error = "--contacts takes a number from 1 to 20, not '" +
                      parser.value(touch.contacts) + "'. Try --help.";
      return false;
    }
  }
  return true;
}

// The options of --station, which only it takes.
struct StationOptions {
  QCommandLineOption station{
      "station",
      "Run only the station view, full screen: every controller plugged in is brought to the "
      "golden parameter set in GOLDEN (and --firmware's image), checked, and shown as PASS or "
      "FAIL; each unit is logged. Esc leaves once the units being handled are done.",
      "GOLDEN"};
  QCommandLineOption firmware{
      "firmware", "The station's golden firmware image: a unit that runs another is updated.",
      "IMAGE"};
  QCommandLineOption log{"log", "The station's log (default station.jsonl).", "FILE"};
};

// Takes --station's options; false with options.error set when --firmware or --log comes without
// --station, or when --station comes with --touch-test. It reads options.touchTest, so
// TakeTouchTestOptions must have run first.
bool TakeStationOptions(const QCommandLineParser& parser, const StationOptions& station,
                        GuiOptions& options) {
  for (const QCommandLineOption* only : {&station.firmware, &station.log}) {
    if (parser.isSet(*only) && !parser.isSet(station.station)) {
      options.error = "--" + only->names().first() + " belongs to --station. Try --help.";
      return false;
    }
  }
  // The two full-screen modes exclude each other, so giving both is an error rather than one
  // winning.
  if (parser.isSet(station.station) && options.touchTest) {
    options.error = "--station and --touch-test are two ways to run: give one. Try --help.";
    return false;
  }
  if (parser.isSet(station.station)) options.station = parser.value(station.station).toStdString();
  if (parser.isSet(station.firmware)) {
    options.stationFirmware = parser.value(station.firmware).toStdString();
  }
  if (parser.isSet(station.log)) options.stationLog = parser.value(station.log).toStdString();
  return true;
}

}  // namespace

GuiOptions ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription("Touch controller utility.");
  const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
  const QCommandLineOption version("version", "Show the program's version and exit.");
  const QCommandLineOption sim(
      "sim",
      "Use the simulated controller, its flash kept in FLASH (created when missing); a folder "
      "(ending in /, or existing with --sim-devices) keeps one flash file per simulated "
      "controller.",
      "FLASH");
  const QCommandLineOption simDevices(
      "sim-devices",
      QString::fromStdString("The simulated devices as VID:PID pairs, e.g. " +
                             sim::ExampleDeviceList() + "."),
      "LIST");
  const QCommandLineOption trace(
      "trace", "Print every HID report on stderr and in the engineering view's log pane.");
  const QCommandLineOption record(
      "record",
      "Write the session with the controller to FILE as a recording (JSON), as touchctl "
      "--record does.",
      "FILE");
  QCommandLineOption printMessages("print-messages",
                                   "Print message boxes on stderr instead of showing them.");
  // Hidden options stay out of helpText but are still accepted by the parser.
  printMessages.setFlags(QCommandLineOption::HiddenFromHelp);
  QCommandLineOption screenshot("screenshot", "Write pictures of every view to DIR and exit.",
                                "DIR");
  screenshot.setFlags(QCommandLineOption::HiddenFromHelp);
  const TouchTestOptions touch;
  const StationOptions station;
  parser.addOptions({help, version, sim, simDevices, trace, record, printMessages, screenshot,
                     touch.touchTest, touch.screen, touch.report, touch.contacts, station.station,
                     station.firmware, station.log});

  GuiOptions options;
  // Taken before parsing, so the help text is there even when the arguments fail to parse.
  options.helpText = parser.helpText();
  if (!parser.parse(arguments)) {
    // Qt's trailing full stops are chopped so the sentence ends once, e.g. "Unknown option 'x'."
    // becomes "Unknown option 'x': try --help."
    QString reason = parser.errorText();
    while (reason.endsWith('.')) reason.chop(1);
    options.error = reason + ": try --help.";
    return options;
  }
  // Any positional argument is refused; only the first is named in the error.
  if (!parser.positionalArguments().isEmpty()) {
    options.error =
        "Unexpected argument '" + parser.positionalArguments().first() + "'. Try --help.";
    return options;
  }
  // An error in either group returns at once, before help, version or the other options are read,
  // so --help with a bad --contacts still yields the error.
  if (!TakeTouchTestOptions(parser, touch, options)) return options;
  if (!TakeStationOptions(parser, station, options)) return options;
  options.help = parser.isSet(help);
  options.version = parser.isSet(version);
  options.trace = parser.isSet(trace);
  options.printMessages = parser.isSet(printMessages);
  if (parser.isSet(screenshot)) options.screenshotDir = parser.value(screenshot).toStdString();
  if (parser.isSet(record)) options.record = parser.value(record).toStdString();
  if (parser.isSet(sim)) options.simFlash = parser.value(sim).toStdString();
  if (parser.isSet(simDevices)) options.simDevices = parser.value(simDevices).toStdString();
  return options;
}

// Returns the transport for options, or nullptr with *error set; the simulator is used when either
// --sim or --sim-devices was given.
std::unique_ptr<HidTransport> MakeTransport(const GuiOptions& options, QString* error) {
  if (!options.simFlash && !options.simDevices) {
    return std::make_unique<HidapiTransport>();
  }

  // One simulated device with default ids, replaced below when --sim-devices gives a list.
  std::vector<sim::SimDevice> devices{sim::SimDevice{}};
  if (options.simDevices) {
    // --sim-devices "" is a simulator with nothing attached, distinct from the option being
    // absent.
    if (options.simDevices->empty()) {
      devices.clear();  // a simulator with nothing attached
    } else if (auto parsed = sim::SimulatedController::ParseDeviceList(*options.simDevices)) {
      devices = *parsed;
    } else {
      *error = QString::fromStdString("'" + *options.simDevices +
                                      "' is not a device list: give VID:PID pairs separated "
                                      "by commas, e.g. --sim-devices " +
                                      sim::ExampleDeviceList() + ".");
      return nullptr;
    }
  }
  // A folder: each simulated controller with a flash file and a port of its own. The boot
  // loader's disk is the single simulator's alone.
  if (options.simFlash && sim::IsSimFolder(*options.simFlash, options.simDevices.has_value())) {
    // The bus's constructor reports problems by exception; its message becomes the error text.
    try {
      return std::make_unique<sim::SimulatedBus>(devices, *options.simFlash);
    } catch (const std::exception& e) {
      *error = QString::fromUtf8(e.what());
      return nullptr;
    }
  }
  // The boot loader's folder beside the flash file must be ours before anything is copied in.
  if (const std::string refused =
          CheckPrivateDir(SimDiskDirFor(options.simFlash.value_or("")), false);
      !refused.empty()) {
    *error = QString::fromStdString(refused);
    return nullptr;
  }
  try {
    // value_or("") covers --sim-devices given without --sim.
    return std::make_unique<sim::SimulatedController>(devices, options.simFlash.value_or(""));
  } catch (const std::exception& e) {
    // The simulator's own sentence names the file and the fix.
    *error = QString::fromUtf8(e.what());
    return nullptr;
  }
}

// nullptr unless the transport is a single sim::SimulatedController; the disk directory comes from
// the same SimDiskDirFor path that MakeTransport checked.
std::unique_ptr<BootDiskFinder> MakeBootDisks(const GuiOptions& options, HidTransport& transport) {
  // dynamic_cast gives nullptr for hidapi and any other transport type.
  auto* sim = dynamic_cast<sim::SimulatedController*>(&transport);
  if (sim == nullptr) return nullptr;
  return std::make_unique<SimBootDiskFinder>(*sim, SimDiskDirFor(options.simFlash.value_or("")));
}

}  // namespace touch
