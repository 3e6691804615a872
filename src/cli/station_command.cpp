// touchctl station: a production station on the command line. Units are taken as they are
// plugged in, each brought to the golden state, and logged; SIGINT or SIGTERM stops it once
// the running units are done, a second one makes them stop at their next step.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/parameter_input.h"
#include "cli/text_option.h"
#include "common/file_io.h"
#include "firmware/image_check.h"
#include "ops/station.h"
#include "ops/station_machine.h"
#include "words/update_words.h"

namespace touch::cli {
namespace {

struct StationOptions {
  std::string golden;
  std::string firmware;
  std::string log = "station.jsonl";
  std::string report;
  bool pad = false;
};

// What the station runs on, its faults in touchctl's words.
std::unique_ptr<StationMachine> OpenMachine(CliContext& ctx) {
  // The flash folder is passed on only when a simulated bus exists; a real transport always gets
  // an empty folder, even if simFlash is set.
  const std::string folder = ctx.simBus() != nullptr ? ctx.options.simFlash.value_or("") : "";
  StationMachineFault fault{};
  std::string why;
  std::string script;
  std::unique_ptr<StationMachine> machine =
      StationMachine::Open(ctx.transport(), ctx.simulated(), folder, &fault, &why, &script);
  if (machine) return machine;
  // Each fault gets its own wording: a bad simulated line script is reported with the script's
  // name and reason, a bad line with the reason alone, and kPlugEvents leaves the switch for the
  // udev message below.
  switch (fault) {
    case StationMachineFault::kLineScript:
      BadInput("The simulated line " + script + " cannot be used (" + why + ").");
    case StationMachineFault::kLine:
      BadInput(why);
    case StationMachineFault::kPlugEvents:
      break;
  }
  Fail("udev's events cannot be watched (" + why + "): run the station on a machine with udev.");
}

std::string Name(const ControllerIdentity& unit) { return UnitName(unit); }

// Each unit's start and verdict on stdout, one line each.
class Printer final : public StationObserver {
 public:
  // The resumed flag chooses between the two wordings; the unit's name comes from UnitName.
  void Began(const ControllerIdentity& unit, bool resumed) override {
    std::cout << Name(unit) << ": "
              << (resumed ? "taken up again (the station stopped in it)" : "started") << std::endl;
  }
  // The verdict is printed whether or not logging worked; a failed log write adds a stderr line
  // naming the failing path, so the operator knows this verdict exists only on screen.
  void Ended(const UnitVerdict& verdict, const Status& logged) override {
    std::cout << Name(verdict.before) << ": " << StationVerdictText(verdict) << std::endl;
    if (!logged.ok()) {
      std::cerr << "touchctl: the unit's line could not be added to the log ("
                << logged.error().path << "): free the disk; the verdict above is not in the log."
                << std::endl;
    }
  }
  void AlreadyDone(const ControllerIdentity& unit) override {
    std::cout << Name(unit) << ": already logged PASS; plug it out and in again to redo it"
              << std::endl;
  }
};

// Watches SIGINT and SIGTERM while the station runs: the first stops it after the running
// units, the second aborts them.
class SignalWatch {
 public:
  // done_ is made in the initializer list, and the signals are blocked in the calling thread
  // before signalfd is opened. signalfd only receives signals that are blocked, and the watch
  // thread starts last, inheriting the mask, so it finds fd_ and done_ already open.
  explicit SignalWatch(Station& station) : done_(::eventfd(0, EFD_CLOEXEC)) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    // Blocked before any unit's thread starts, so that every thread leaves them to the watch.
    pthread_sigmask(SIG_BLOCK, &signals_, &before_);
    fd_ = UniqueFd(::signalfd(-1, &signals_, SFD_CLOEXEC));
    thread_ = std::thread([this, &station] { Watch(station); });
  }
  // Writing to the eventfd wakes the poll in Watch so that join returns. The old mask is restored
  // only after the thread has ended.
  ~SignalWatch() {
    const uint64_t one = 1;
    (void)!::write(done_.get(), &one, sizeof one);
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  void Watch(Station& station) {
    int count = 0;
    for (;;) {
      pollfd fds[2] = {{.fd = done_.get(), .events = POLLIN, .revents = 0},
                       {.fd = fd_.get(), .events = POLLIN, .revents = 0}};
      // A failed poll, such as one interrupted, is simply retried; the timeout of -1 waits with no
      // limit.
      if (::poll(fds, 2, -1) < 0) continue;
      // The done descriptor is checked first, so teardown wins even when a signal is pending at
      // the same time.
      if ((fds[0].revents & POLLIN) != 0) return;
      signalfd_siginfo info{};
      // A short or failed read is not counted as a signal.
      if (::read(fd_.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
      // count spans the whole run: the first signal calls Stop, and the second and every later one
      // call Abort again.
      if (++count == 1) {
        std::cerr << "touchctl: stopping once the units being handled are done (again to abort)"
                  << std::endl;
        station.Stop();
      } else {
        std::cerr << "touchctl: aborting: each unit stops at its next step and is logged"
                  << std::endl;
        station.Abort();
      }
    }
  }
  sigset_t signals_{};
  sigset_t before_{};
  UniqueFd fd_;
  UniqueFd done_;
  std::thread thread_;
};

// Report mode only reads the log and never opens a controller.
int Report(const std::string& path) {
  const Result<StationCounts> counts = CountStationLog(path);
  if (!counts) Fail("The log " + path + " cannot be read: give --report the station's log.");
  std::cout << "Units: " << counts->units << " (" << counts->records << " records)\n";
  std::cout << "PASS: " << counts->pass << "\n";
  std::cout << "FAIL: " << counts->fail << "\n";
  for (const auto& [reason, n] : counts->failReasons) {
    std::cout << "  " << reason << ": " << n << "\n";
  }
  std::ostringstream median;
  // The median's count is divided by 1000 and shown with one decimal, so a count of 83420 prints
  // as "83.4 s".
  median << std::fixed << std::setprecision(1)
         << static_cast<double>(counts->medianTime.count()) / 1000.0;
  std::cout << "Median time per unit: " << median.str() << " s\n";
  if (counts->unreadable > 0) {
    std::cout << "Lines left out (not whole): " << counts->unreadable << "\n";
  }
  return kExitOk;
}

// The golden image's checks, before the first unit: an image that fails one is refused.
std::string CheckedVersion(const std::string& path) {
  // The version returned here becomes request.firmwareVersion, which pairs with the image path in
  // the request.
  const ImageCheckResult checked = CheckFirmwareImage(path);
  if (!checked.ok()) {
    BadInput("The golden image " + path + " fails its checks (" + ImageCheckText(checked) +
             "): give --firmware an image that 'touchctl image' accepts; no unit was touched.");
  }
  return checked.version;
}

std::string HostName() {
  char name[256] = {};
  // One byte is held back so the buffer stays zero-terminated even if gethostname truncates. A
  // failure or an empty name gives "station".
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "station";
  return name;
}

int RunStation(CliContext& ctx, const StationOptions& options) {
  // --report short-circuits everything: no --golden is needed and no machine is opened.
  if (!options.report.empty()) return Report(options.report);
  if (options.golden.empty()) {
    BadInput("station needs --golden FILE (or --report LOG): see 'touchctl station --help'.");
  }
  StationRequest request;
  // The golden set, then the firmware image, are both checked before the machine is opened, so bad
  // input is refused with no unit touched.
  request.golden = ReadParameterSetOrRefuse(
      options.golden, {.pad = options.pad},
      "give --golden a parameter file (.par) or its text form; no unit was touched");
  if (!options.firmware.empty()) {
    request.firmwareImage = options.firmware;
    request.firmwareVersion = CheckedVersion(options.firmware);
  }
  request.station = HostName();
  // The link ids are masked to their low 16 bits before narrowing.
  request.vendorId = static_cast<uint16_t>(ctx.link().LinkVendorId & 0xFFFF);
  request.productId = static_cast<uint16_t>(ctx.link().LinkProductId & 0xFFFF);
  request.target = ctx.session().controllerTarget;

  // machine is used below with no null check; OpenMachine's only null path ends in Fail.
  const std::unique_ptr<StationMachine> machine = OpenMachine(ctx);
  StationLog log(options.log);
  Printer printer;
  Station station(request, machine->Platform(), log, printer);
  // totals starts as empty totals so that the block below can assign Run's result to it.
  Result<StationTotals> totals = StationTotals{};
  {
    const SignalWatch watch(station);
    std::cerr << "touchctl: station ready: plug units in; Ctrl+C stops it" << std::endl;
    totals = station.Run();
  }
  // An error from Run is treated as the log being unwritable, reported with the failing path.
  if (!totals) {
    Fail("The log " + options.log + " cannot be written (" + totals.error().path +
         "): give --log a file in a folder you may write; no unit was touched.");
  }
  // "unit" is singular only for exactly one unit.
  std::cout << "Station stopped: " << totals->units << (totals->units == 1 ? " unit, " : " units, ")
            << totals->pass << " PASS, " << totals->fail << " FAIL"
            << (totals->aborted ? " (aborted)" : "") << "; log " << options.log << ".\n";
  // The exit is OK only with no FAIL and no abort; a run that handled zero units and was stopped
  // normally exits OK.
  return totals->fail == 0 && !totals->aborted ? kExitOk : kExitFailure;
}

}  // namespace

void AddStationCommand(CLI::App& app, CliContext& ctx) {
  // The options live in a shared_ptr copied into the callback, so they outlive this function. ctx
  // is captured by reference and must outlive the app.
  auto options = std::make_shared<StationOptions>();
  auto* command = AddCommand(
      app, ctx, "station",
      "A production station: every controller plugged in (those attached first) is identified, "
      "backed up, given the golden firmware (--firmware) when it runs another, written with the "
      "golden parameters, burnt, read back and checked, several at once; each gets PASS or FAIL "
      "in the log (JSON lines, a CSV beside it) and the systemd journal. Ctrl+C stops once the "
      "units being handled are done. Exit 0 when every unit passed",
      "touchctl station --golden line4.par --firmware line4.bin --log line4.jsonl\n"
      "  touchctl station --report line4.jsonl",
      [&ctx, options] { return RunStation(ctx, *options); });
  // NotEmpty rejects an option given explicitly as an empty string, which would otherwise read as
  // not given: an empty golden or report is the test RunStation uses.
  command
      ->add_option("--golden", options->golden, "The golden parameter set (.par or its text form)")
      ->type_name("FILE")
      ->check(NotEmpty());
  command
      ->add_option("--firmware", options->firmware,
                   "The golden firmware image: a unit that runs another version is updated")
      ->type_name("IMAGE")
      ->check(NotEmpty());
  command->add_option("--log", options->log, "The station's log (default station.jsonl)")
      ->type_name("FILE")
      ->check(NotEmpty());
  command
      ->add_option("--report", options->report,
                   "Print the counts of a station's log (units, PASS, FAIL by reason, median "
                   "time per unit) and touch no controller")
      ->type_name("LOG")
      ->check(NotEmpty());
  // The pad flag is handed to ReadParameterSetOrRefuse when the golden set is read.
  AddPadOption(*command, options->pad);
}

}  // namespace touch::cli
