#include "cli/cli_context.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/number_option.h"
#include "device/hidapi_transport.h"
#include "device/trace.h"
#include "ops/backups.h"
#include "settings/settings_file.h"

namespace touch::cli {

std::optional<uint32_t> ParseUsbId(std::string_view text) {
  if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  const std::optional<int64_t> value = ParseCliNumber(text);
  if (!value || *value > 0xFFFF) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

namespace {

uint32_t IdOption(const std::string& text, const char* option) {
  const auto id = ParseUsbId(text);
  if (!id) {
    BadInput("'" + text + "' is not a valid " + option +
             ": give a number from 0 to 65535 in decimal or 0x hex, e.g. " + option + " 0x1fc9.");
  }
  return *id;
}

GeneralSettings SettingsOfCurrentDirectory() {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  if (error) return GeneralSettings{};  // every key has its default
  return LoadSettings(SettingsPath(directory.string()));
}

}  // namespace

CliContext::CliContext() = default;
CliContext::~CliContext() = default;

void CliContext::Start() {
  // The simulator takes reports one way only, but a wrong word is wrong with it too.
  const std::optional<OutputTransfer> transfer = ParseTransfer(options.transfer);
  if (!transfer) {
    BadInput("'" + options.transfer +
             "' is not a transfer: give --transfer control or --transfer interrupt.");
  }
  const bool simulate = options.simFlash || options.simDevices || options.simRefuseOpen;
  if (simulate) {
    std::vector<sim::SimDevice> devices{sim::SimDevice{}};
    if (options.simDevices) {
      if (options.simDevices->empty()) {
        devices.clear();  // no controller attached at all
      } else {
        const auto parsed = sim::SimulatedController::ParseDeviceList(*options.simDevices);
        if (!parsed) {
          BadInput("'" + *options.simDevices +
                   "' is not a device list: give VID:PID pairs separated by commas, e.g. "
                   "--sim-devices 8137:2,10147:1.");
        }
        devices = *parsed;
      }
    }
    std::unique_ptr<sim::SimulatedController> controller;
    try {
      controller = std::make_unique<sim::SimulatedController>(devices, simFlashPath());
    } catch (const std::exception& e) {
      BadInput(e.what());  // the simulator's own sentence names the file and the fix
    }
    controller->faults.refuseOpen = options.simRefuseOpen;
    controller->transcriptLimit = 0;  // --trace reads the link's own observer, not this record
    sim_ = controller.get();
    transport_ = std::move(controller);
  } else {
    auto hidraw = std::make_unique<HidapiTransport>(kSysfsRoot, *transfer);
    if (options.trace) {
      hidraw->SetNotice([](const std::string& line) { std::cerr << line << '\n'; });
    }
    transport_ = std::move(hidraw);
  }

  link_ = std::make_unique<DeviceLink>(*transport_);
  session_ = std::make_unique<Session>(*link_, SettingsOfCurrentDirectory());
  if (options.vid) link_->LinkVendorId = IdOption(*options.vid, "--vid");
  if (options.pid) link_->LinkProductId = IdOption(*options.pid, "--pid");
  waiter_ = std::make_unique<CliWaiter>(simulated(), ::isatty(STDERR_FILENO) == 1, std::cerr);

  if (options.trace) {
    link_->device().SetObserver([](ReportDirection direction, const uint8_t* data, size_t length) {
      std::cerr << FormatTraceLine(direction, data, length) << '\n';
    });
  }
}

std::unique_ptr<LinkBracket> CliContext::HoldLink() {
  auto bracket = std::make_unique<LinkBracket>(*link_);
  if (!bracket->ok()) {
    // No controller, but its boot loader's disk: say where it is, not that nothing is there.
    if (bracket->result() == ConnectResult::kNoDevice && BootLoaderDiskPresent(*this)) {
      Fail(kControllerInBootLoader);
    }
    Fail(link_->ConnectFailureText(bracket->result()));
  }
  return bracket;
}

ParameterRead CliContext::ReadParameters() {
  const auto hold = HoldLink();
  const DeviceOutcome<ParameterRead> area = service().ReadParameters();
  Check(area, "Reading the parameters");
  const DeviceOutcome<RegisterBank> bank = service().ReadBank();
  Check(bank, "Reading the register bank");
  ParameterRead read = area.value;
  std::copy(bank.value.begin(), bank.value.end(), read.image.begin() + image::kBankOffset);
  return read;
}

void CliContext::WriteAndBurn(const ParameterImage& image, const std::string& backupPath) {
  Check(service().Erase(), "Erase");
  // From here on the stored parameters may be erased: say so, and how to get them back.
  const auto stopped = [&](const DeviceStatus& status, const char* what) {
    if (status.ok()) return;
    if (!status.linked) Check(status, what);
    Fail(std::string(what) + " failed (" + ResultText(status.code) + "). " +
         MayBeErasedText(backupPath, true));
  };
  stopped(service().WriteImage(image, waiter()), "Writing the parameters");
  stopped(service().Burn(), "Burn");
}

void CliContext::Check(const DeviceStatus& status, std::string_view what) {
  if (!status.ok()) Fail(DeviceFailureText(*link_, status, what));
}

}  // namespace touch::cli
