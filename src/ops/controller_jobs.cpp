#include "ops/controller_jobs.h"

#include <string_view>

#include "device/result_codes.h"

namespace touch {
namespace {

// touchctl's sentences say what to do; the window's end where its message boxes always did.
std::string_view Advice(Wording wording, std::string_view window) {
  return wording == Wording::kWindow ? window : std::string_view();
}

}  // namespace

bool NotOpened(const Error& error) {
  return error.kind == ErrorKind::kNoDevice || error.kind == ErrorKind::kNoPermission ||
         error.kind == ErrorKind::kNotOpened;
}

Result<int> FindController(ControllerService service) {
  DeviceLink& link = service.link();
  const ProbeOutcome probe = service.ProbeControllers(kProbeTable);
  if (probe.answered != nullptr) return probe.answered->index;
  const LinkBracket bracket(link);
  if (bracket.ok()) return 0;
  if (probe.refused != nullptr) return LinkError(link, bracket.result());
  return Error{ErrorKind::kNoDevice, NoControllerAnsweredText()};
}

Result<Detected> AutoDetect(ControllerService service, Wording wording) {
  Result<int> found = FindController(service);
  if (!found) return found.error();
  DeviceLink& link = service.link();
  const LinkBracket bracket(link);
  if (!bracket.ok()) return LinkError(link, bracket.result());
  const DeviceOutcome<ParameterRead> read = service.ReadParameters();
  if (!read.ok()) {
    return wording == Wording::kWindow
               ? DeviceError(link, read, "Reading the controller's parameters",
                             ". The pages were left as they were; check the USB connection and "
                             "press Auto Detect again.")
               : DeviceError(link, read, "Reading the parameters");
  }
  Detected detected;
  detected.variant = *found;
  detected.read = read.value;
  if (Result<RegisterBank> bank = ReadRegisterBank(service, wording)) {
    detected.bank = *bank;
  } else {
    detected.bankRead = bank.error();
  }
  return detected;
}

Result<DefaultsRestored> RestoreDefaults(ControllerService service, const DefaultsRequest& request,
                                         JobSink& sink) {
  DeviceLink& link = service.link();
  const LinkBracket bracket(link);
  if (!bracket.ok()) return LinkError(link, bracket.result());
  DefaultsRestored restored;
  const DeviceOutcome<ParameterImage> read = service.ReadArea();
  if (read.ok()) {
    restored.before = read.value;
  } else {
    // That read is the backup: without it nothing is restored unless no backup was asked for.
    if (request.backup.take) {
      return request.wording == Wording::kWindow
                 ? DeviceError(link, read, "Reading the parameters for a backup",
                               "; nothing was written to the controller.")
                 : DeviceError(link, read, "Reading the parameters for the backup");
    }
    restored.before = request.wording == Wording::kWindow
                          ? DeviceError(link, read, "Reading the parameters from the controller",
                                        "; the pages were left as they were.")
                          : DeviceError(link, read, "Reading the parameters");
  }
  BackupRequest backup = request.backup;
  backup.area = &read.value;
  Result<std::string> saved = BackUpParameters(service, backup, sink);
  if (!saved) return saved.error();
  restored.backupPath = *saved;
  if (!restored.backupPath.empty()) sink.BackedUp(restored.backupPath);

  if (const DeviceStatus sent = service.RestoreDefaults(); !sent.ok()) {
    if (request.wording == Wording::kWindow) {
      return DeviceError(link, sent, "The controller did not receive the Restore Defaults command",
                         ".");
    }
    return DeviceError(link, sent, "Restore Defaults");
  }
  return restored;
}

Status Calibrate(ControllerService service, Wording wording) {
  DeviceLink& link = service.link();
  const LinkBracket bracket(link);
  if (!bracket.ok()) return LinkError(link, bracket.result());
  // A command that never reached the controller started no calibration.
  const DeviceStatus sent = service.Calibrate();
  if (sent.ok()) return {};
  if (wording == Wording::kWindow) {
    return Error{DeviceErrorKind(link, sent),
                 std::string("The calibration command was not sent (") + ResultText(sent.code) +
                     "): check the USB connection."};
  }
  return DeviceError(link, sent, "Sending the calibration command");
}

Result<uint8_t> ReadRegister(ControllerService service, uint16_t address, Wording wording) {
  const DeviceOutcome<uint8_t> read = service.ReadRegister(address);
  if (!read.ok())
    return DeviceError(service.link(), read, "Reading the register", Advice(wording, "."));
  return read.value;
}

Status WriteRegister(ControllerService service, uint16_t address, uint8_t value, Wording wording) {
  const DeviceStatus written = service.WriteRegister(address, value);
  if (!written.ok()) {
    return DeviceError(service.link(), written, "Writing the register", Advice(wording, "."));
  }
  return {};
}

Result<RegisterBank> ReadRegisterBank(ControllerService service, Wording wording) {
  const DeviceOutcome<RegisterBank> bank = service.ReadBank();
  if (!bank.ok()) {
    return DeviceError(service.link(), bank, "Reading the register bank",
                       Advice(wording, "; the grid was left as it was."));
  }
  return bank.value;
}

}  // namespace touch
