#include "cli/cli_context.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "app/shell/settings_file.h"
#include "cli/number_option.h"
#include "device/hidapi_transport.h"
#include "device/trace.h"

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
    transport_ = std::make_unique<HidapiTransport>();
  }

  link_ = std::make_unique<DeviceLink>(*transport_);
  session_ = std::make_unique<Session>(*link_, SettingsOfCurrentDirectory());
  if (options.vid) link_->LinkVendorId = IdOption(*options.vid, "--vid");
  if (options.pid) link_->LinkProductId = IdOption(*options.pid, "--pid");
  form_ = std::make_unique<CliForm>(simulated());
  operations_ = std::make_unique<ParameterOperations>(*session_, *form_);

  if (options.trace) {
    link_->device().SetObserver([](ReportDirection direction, const uint8_t* data, size_t length) {
      std::cerr << FormatTraceLine(direction, data, length) << '\n';
    });
  }
}

std::unique_ptr<LinkBracket> CliContext::HoldLink() {
  auto bracket = std::make_unique<LinkBracket>(*link_);
  if (!bracket->ok()) Fail(link_->ConnectFailureText(bracket->result()));
  return bracket;
}

void CliContext::Check(const OpResult& result, std::string_view what) {
  if (result.ok()) return;
  std::string sentence = result.message;
  // The operations end quietly when the link cannot be opened, as the window's buttons do;
  // a command line has to say why.
  if (sentence.empty() && (result.code == kNoDevice || result.code == kNotOpen)) {
    sentence = link_->ConnectFailureText(result.code);
  }
  if (sentence.empty()) {
    sentence = std::string(what) + " failed (" + ResultText(result.code) +
               "): check the controller's cable and try again.";
  }
  throw CliError(result.code == kBadArgument ? kExitUsage : kExitFailure, sentence);
}

}  // namespace touch::cli
