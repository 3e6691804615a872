#include "cli/cli_context.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/messages.h"
#include "cli/number_option.h"
#include "common/path_links.h"
#include "common/replace_file.h"
#include "device/hidapi_transport.h"
#include "device/known_controllers.h"
#include "device/link.h"
#include "device/sim/simulated_controller.h"
#include "device/trace.h"
#include "ops/backups.h"
#include "ops/parameter_row.h"
#include "settings/settings_file.h"

namespace touch::cli {

std::optional<uint32_t> ParseUsbId(std::string_view text) {
  if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  const std::optional<int64_t> value = ParseCliNumber(text);
  if (!value || *value > 0xFFFF) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

namespace {

// Says once, on stderr, that the command waits for another program's job on the controller;
// the link itself counts the time.
class BusyNote final : public Waiter {
 public:
  explicit BusyNote(std::ostream& out) : out_(out) {}
  void Wait(std::chrono::milliseconds /*duration*/, std::string_view what) override {
    if (told_) return;
    told_ = true;
    out_ << "touchctl: " << what << "..." << std::endl;
  }

 private:
  std::ostream& out_;
  bool told_ = false;
};

// "0x1fc9": an id as the examples of the id options write it.
std::string HexId(uint32_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(id & 0xFFFF));
  return text;
}

uint32_t IdOption(const std::string& text, const char* option) {
  const auto id = ParseUsbId(text);
  if (!id) {
    BadInput("'" + text + "' is not a valid " + option +
             ": give a number from 0 to 65535 in decimal or 0x hex, e.g. " + option + " " +
             HexId(option == std::string_view("--pid") ? kDefaultProductId : kDefaultVendorId) +
             ".");
  }
  return *id;
}

GeneralSettings SettingsOfCurrentDirectory() {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  if (error) return GeneralSettings{};  // every key has its default
  return LoadSettings(SettingsPath(directory.string()));
}

// The simulated controllers of --sim and --sim-devices; a bad list or flash file ends the
// command with the simulator's own sentence.
std::unique_ptr<HidTransport> MakeSimulator(const GlobalOptions& options) {
  // The simulated flash is read as every file a user names is: not through a link another
  // user left in a shared folder (it would show, and let us rewrite, someone else's file).
  if (options.simFlash && !options.simFlash->empty()) {
    if (const std::string link = UnsafeLinkInPath(*options.simFlash); !link.empty()) {
      BadInput("'" + *options.simFlash + "' is reached through " + link +
               ", a symbolic link that another user left in a shared folder, so it is not "
               "followed: give --sim a file of your own.");
    }
  }
  std::vector<sim::SimDevice> devices{sim::SimDevice{}};
  if (options.simDevices) {
    if (options.simDevices->empty()) {
      devices.clear();  // no controller attached at all
    } else {
      const auto parsed = sim::SimulatedController::ParseDeviceList(*options.simDevices);
      if (!parsed) {
        BadInput("'" + *options.simDevices +
                 "' is not a device list: give VID:PID pairs separated by commas, e.g. "
                 "--sim-devices " +
                 sim::ExampleDeviceList() + ".");
      }
      devices = *parsed;
    }
  }
  if (options.simFlash && sim::IsSimFolder(*options.simFlash, options.simDevices.has_value())) {
    std::unique_ptr<sim::SimulatedBus> bus;
    try {
      bus = std::make_unique<sim::SimulatedBus>(devices, *options.simFlash);
    } catch (const std::exception& e) {
      BadInput(e.what());
    }
    for (size_t i = 0; i < bus->size(); ++i) {
      bus->unit(i).faults.refuseOpen = options.simRefuseOpen;
      bus->unit(i).transcriptLimit = 0;
      bus->unit(i).faults.ignoreWrites =
          std::ranges::find(options.simFaulty, sim::SimulatedBus::PortOf(i)) !=
          options.simFaulty.end();
    }
    return bus;
  }
  std::unique_ptr<sim::SimulatedController> controller;
  try {
    controller = std::make_unique<sim::SimulatedController>(devices, options.simFlash.value_or(""));
  } catch (const std::exception& e) {
    BadInput(e.what());  // the simulator's own sentence names the file and the fix
  }
  controller->faults.refuseOpen = options.simRefuseOpen;
  controller->faults.ignoreWrites = !options.simFaulty.empty();
  controller->transcriptLimit = 0;  // --trace reads the link's own observer, not this record
  return controller;
}

}  // namespace

CliContext::CliContext() = default;
CliContext::~CliContext() = default;

void CliContext::Start() {
  const bool simulate =
      options.simFlash || options.simDevices || options.simRefuseOpen || !options.simFaulty.empty();
  if (options.replay && simulate) {
    BadInput(
        "--replay and --sim cannot be used together: the recording stands in for the "
        "controller, so leave out --sim and --sim-devices.");
  }
  if (options.record) {
    // Refused before the simulator or the device is touched.
    const Status target =
        CheckReplaceTarget(*options.record, ReplaceOptions{.force = options.force});
    if (!target.ok() && IsRefusedTarget(target.error())) {
      BadInput("The recording '" + *options.record + "' could not be written (" + target.message() +
               "): choose another file.");
    }
  }
  if (options.replay) {
    Result<Recording> recording = LoadRecording(*options.replay);
    // A recording that cannot be read is bad input, as a parameter file that cannot be.
    if (!recording.ok()) BadInput(FailureText(recording.error()));
    auto replay = std::make_unique<ReplayTransport>(std::move(*recording), *options.replay);
    replay_ = replay.get();
    transport_ = std::move(replay);
  } else if (simulate) {
    std::unique_ptr<HidTransport> controller = MakeSimulator(options);
    simBus_ = dynamic_cast<sim::SimulatedBus*>(controller.get());
    if (simBus_ == nullptr) {
      sim_ = dynamic_cast<sim::SimulatedController*>(controller.get());
    } else if (simBus_->size() > 0) {
      sim_ = &simBus_->unit(0);  // until a controller is chosen
    }
    transport_ = std::move(controller);
  } else {
    transport_ = std::make_unique<HidapiTransport>();
  }

  if (options.record) {
    auto recorder = std::make_unique<RecordingTransport>(std::move(transport_),
                                                         std::string("touchctl ") + TOUCH_VERSION);
    recorder_ = recorder.get();
    transport_ = std::move(recorder);
  }

  link_ = std::make_unique<DeviceLink>(*transport_);
  session_ = std::make_unique<Session>(*link_, SettingsOfCurrentDirectory());
  if (options.vid) link_->LinkVendorId = IdOption(*options.vid, "--vid");
  if (options.pid) link_->LinkProductId = IdOption(*options.pid, "--pid");
  // Another program's job on the controller is waited out, really, for a simulated one too:
  // said once on stderr, as touchctl's other notes are.
  link_->busyWait = std::chrono::seconds(options.busyWaitSeconds);
  busyNote_ = std::make_unique<BusyNote>(std::cerr);
  link_->busyWaiter = busyNote_.get();
  // Pauses are for a controller that needs them; the simulator and a recording have none.
  waiter_ = std::make_unique<CliWaiter>(simulated() || replay_ != nullptr,
                                        ::isatty(STDERR_FILENO) == 1, *countdown);
  sink_ = std::make_unique<WaiterSink>(*waiter_);

  if (recorder_ != nullptr) {
    // The bridge's interfaces go into the recording; the machine's keyboard and mouse do not.
    const uint16_t wanted = static_cast<uint16_t>(link_->LinkVendorId & 0xFFFF);
    recorder_->SetFilter([wanted](const HidInterfaceInfo& info) {
      if (info.vendorId == wanted) return true;
      return std::any_of(kProbeTable.begin(), kProbeTable.end(),
                         [&](const ProbeEntry& probe) { return probe.vendorId == info.vendorId; });
    });
    if (Status started = recorder_->Start(*options.record, options.replayArguments, options.force);
        !started.ok()) {
      throw CliError(started.kind() == ErrorKind::kBadInput ? kExitUsage : kExitFailure,
                     FailureText(started.error()));
    }
  }

  if (options.trace) {
    link_->device().SetObserver([](ReportDirection direction, const uint8_t* data, size_t length) {
      std::cerr << FormatTraceLine(direction, data, length) << '\n';
    });
  }
}

std::string CliContext::simFlashPath() const {
  if (simBus_ != nullptr) {
    const int unit = simBus_->UnitOf(selected_.path.empty() ? "sim:0" : selected_.path);
    return unit < 0 ? std::string() : simBus_->FlashPathOf(static_cast<size_t>(unit));
  }
  return options.simFlash.value_or("");
}

std::unique_ptr<LinkBracket> CliContext::HoldLink() {
  auto bracket = std::make_unique<LinkBracket>(*link_);
  if (!bracket->ok()) {
    // No controller, but its boot loader's disk: say where it is, not that nothing is there.
    if (bracket->result() == ConnectResult::kNoDevice && BootLoaderDiskPresent(*this)) {
      Fail(kControllerInBootLoader);
    }
    Fail(CommandLineText(link_->ConnectError(bracket->result())));
  }
  return bracket;
}

ParameterRead CliContext::ReadParameters() {
  const auto hold = HoldLink();
  const Detected detected = Check(ReadController(session()));
  Check(detected.bankRead);
  ParameterRead read = detected.read;
  std::copy(detected.bank.begin(), detected.bank.end(), read.image.begin() + image::kBankOffset);
  return read;
}

Written CliContext::Write(const ParameterImage& image, const ParameterImage* alreadyRead,
                          std::chrono::milliseconds afterBurn) {
  WriteRequest request;
  request.image = image;
  request.backup.take = !options.noBackup;
  request.backup.area = alreadyRead;
  request.afterBurn = afterBurn;
  request.mode = {.ifChanged = options.ifChanged, .dryRun = options.dryRun};
  Result<Written> written = WriteParameters(session(), request, sink());
  if (!written) FailWith(written.error());
  return std::move(written).value();
}

void CliContext::FailWith(const Error& error) {
  switch (error.kind) {
    case ErrorKind::kBadInput:
      BadInput(CommandLineText(error));
    // No backup could be made, and nobody was asked.
    case ErrorKind::kDeclined:
      cli::Fail(WithFix(CommandLineText(error), kNoBackupFix));
    default:
      cli::Fail(CommandLineText(error));
  }
}

void CliContext::Check(const Status& status) {
  if (!status.ok()) Fail(CommandLineText(status.error()));
}

}  // namespace touch::cli
