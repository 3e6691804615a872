/*
 * Runs each controller job through a ControllerService and turns any device status it gets back
 * into an Error naming the failed step, using LinkError for a link that would not open and
 * DeviceError for a refused report. A job that makes several calls holds a LinkBracket first, so
 * those calls share one open link. RestoreDefaults reads the area, hands it to BackUpParameters,
 * tells the sink the saved path, then sends the command and may read the area again.
 */
#include "ops/controller_jobs.h"

#include <string_view>

#include "device/result_codes.h"

namespace touch {
namespace {}  // namespace

bool NotOpened(const Error& error) {
  return error.kind == ErrorKind::kNoDevice || error.kind == ErrorKind::kNoPermission ||
         error.kind == ErrorKind::kNotOpened;
}

Result<int> FindController(ControllerService service) {
  DeviceLink& link = service.link();
  const ProbeOutcome probe = service.ProbeControllers(kProbeTable);
  if (probe.answered != nullptr) return probe.answered->index;
  // When no row opened, the link keeps the refused row's ids, or the last row's when none was
  // refused; opening it again decides between variant 0 and a failure.
  const LinkBracket bracket(link);
  if (bracket.ok()) return 0;
  // A controller that enumerated but would not open fails with its own connect result, not as
  // absent.
  if (probe.refused != nullptr) return LinkError(link, bracket.result());
  return Error{.kind = ErrorKind::kNoDevice, .message = {}, .detail = ErrorDetail::kNoneAnswered};
}

Result<Detected> AutoDetect(ControllerService service) {
  Result<int> found = FindController(service);
  if (!found) return found.error();
  DeviceLink& link = service.link();
  // This bracket makes ReadParameters and ReadRegisterBank share one open link instead of each
  // opening its own.
  const LinkBracket bracket(link);
  if (!bracket.ok()) return LinkError(link, bracket.result());
  const DeviceOutcome<ParameterRead> read = service.ReadParameters();
  if (!read.ok()) {
    return DeviceError(link, read, FailedStep::kReadParameters);
  }
  Detected detected;
  detected.variant = *found;
  detected.read = read.value;
  // A failed bank read only fills bankRead; the job still succeeds with the area already read.
  if (Result<RegisterBank> bank = ReadRegisterBank(service)) {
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
      return DeviceError(link, read, FailedStep::kReadForBackup);
    }
    restored.before = DeviceError(link, read, FailedStep::kReadBefore);
  }
  BackupRequest backup = request.backup;
  // The area read above goes to BackUpParameters as the backup's content; on a failed read
  // ReadArea has zeroed it.
  backup.area = &read.value;
  Result<std::string> saved = BackUpParameters(service, backup, sink);
  // A backup that fails ends the job before the command is sent.
  if (!saved) return saved.error();
  restored.backupPath = *saved;
  // The sink hears of a backup only when a file was written.
  if (!restored.backupPath.empty()) sink.BackedUp(restored.backupPath);

  if (const DeviceStatus sent = service.RestoreDefaults(); !sent.ok()) {
    return DeviceError(link, sent, FailedStep::kRestoreDefaults);
  }
  if (request.readBack) {
    const DeviceOutcome<ParameterImage> after = service.ReadArea();
    if (after.ok()) {
      restored.after = after.value;
    } else {
      // A failed read-back is reported in after; the job still succeeds because the command
      // already went.
      restored.after = DeviceError(link, after, FailedStep::kRead);
    }
  }
  return restored;
}

Status Calibrate(ControllerService service) {
  DeviceLink& link = service.link();
  const LinkBracket bracket(link);
  if (!bracket.ok()) return LinkError(link, bracket.result());
  // A command that never reached the controller started no calibration.
  const DeviceStatus sent = service.Calibrate();
  if (sent.ok()) return {};
  return DeviceError(link, sent, FailedStep::kCalibrate);
}

// These register jobs hold no bracket of their own: each service call opens the link itself unless
// a caller's bracket already holds it.
Result<uint8_t> ReadRegister(ControllerService service, uint16_t address) {
  const DeviceOutcome<uint8_t> read = service.ReadRegister(address);
  if (!read.ok()) return DeviceError(service.link(), read, FailedStep::kReadRegister);
  return read.value;
}

Status WriteRegister(ControllerService service, uint16_t address, uint8_t value) {
  const DeviceStatus written = service.WriteRegister(address, value);
  if (!written.ok()) {
    return DeviceError(service.link(), written, FailedStep::kWriteRegister);
  }
  return {};
}

Result<RegisterBank> ReadRegisterBank(ControllerService service) {
  const DeviceOutcome<RegisterBank> bank = service.ReadBank();
  if (!bank.ok()) {
    return DeviceError(service.link(), bank, FailedStep::kReadBank);
  }
  return bank.value;
}

}  // namespace touch
