/*
 * Runs each parameter-row step as one job over a ControllerService. The longer jobs open a
 * LinkBracket on the service's link and turn any link or device failure into an Error naming the
 * failed step through LinkError or DeviceError. Set and Erase read the area first, so the backup
 * made by BackUpParameters holds the values found. They report progress to the JobSink in order:
 * BackedUp when a backup path exists, then Reached for each finished step. The single reads and
 * commands at the end each wrap one service call.
 */
#include "ops/parameter_row.h"

#include <utility>

#include "ops/write_plan.h"

namespace touch {
namespace {

// After an Erase: the stored parameters may be gone, and the Erase's backup brings them back.
Error MayBeErased(Error error, bool afterErase, const std::string& backup) {
  // Only an error with a non-negative result is marked; it then carries kMayBeErased, and the
  // Erase's backup replaces its path.
  if (afterErase && error.result >= 0) {
    error.detail = ErrorDetail::kMayBeErased;
    error.path = backup;
  }
  return error;
}

}  // namespace

Result<Detected> ReadController(ControllerService service) {
  DeviceLink& link = service.link();
  const LinkBracket bracket(link);
  if (!bracket.ok()) return LinkError(link, bracket.result());
  const DeviceOutcome<ParameterRead> read = service.ReadParameters();
  if (!read.ok()) return DeviceError(link, read, FailedStep::kReadBefore);
  Detected detected;
  detected.read = read.value;
  // A failed bank read does not fail the job: the area stays read and the bank's error is kept in
  // bankRead.
  if (Result<RegisterBank> bank = ReadRegisterBank(service)) {
    detected.bank = *bank;
  } else {
    detected.bankRead = bank.error();
  }
  return detected;
}

Result<Written> SetParameters(ControllerService service, const SetRequest& request, JobSink& sink) {
  DeviceLink& link = service.link();
  const LinkBracket bracket(link);
  if (!bracket.ok()) return LinkError(link, bracket.result());
  const DeviceOutcome<ParameterImage> held = service.ReadArea();
  if (!held.ok()) {
    return DeviceError(link, held, FailedStep::kReadToWrite);
  }
  // Declining returns before any backup or write, with an Error of kind kDeclined and nothing else
  // filled in.
  if (request.mayWrite && !request.mayWrite(held.value)) return Error{ErrorKind::kDeclined, {}};
  Written written;
  written.held = held.value;
  // Written over even when the controller's values read as the block's: a read shows the
  // working copy, which may not be what is stored.
  const ParameterImage image = request.image(held.value);
  BackupRequest backup = request.backup;
  // The backup is taken of the area just read, held in written so the pointer stays valid through
  // BackUpParameters.
  backup.area = &written.held;
  const Result<std::string> saved = BackUpParameters(service, backup, sink);
  if (!saved) return saved.error();
  written.backupPath = *saved;
  // An empty path means no backup file was made, so BackedUp is not sent; kBackedUp is reached
  // either way.
  if (!written.backupPath.empty()) sink.BackedUp(written.backupPath);
  sink.Reached(WriteStep::kBackedUp);
  // A refused write after an Erase is marked as possibly erased and names the Erase's backup.
  if (const DeviceStatus set = service.WriteImage(image, sink); !set.ok()) {
    return MayBeErased(DeviceError(link, set, FailedStep::kSet), request.afterErase,
                       request.eraseBackup);
  }
  sink.Reached(WriteStep::kSet);
  return written;
}

Result<std::string> EraseParameters(ControllerService service, const BackupRequest& backup,
                                    JobSink& sink) {
  DeviceLink& link = service.link();
  const LinkBracket bracket(link);
  if (!bracket.ok()) return LinkError(link, bracket.result());
  const DeviceOutcome<ParameterImage> held = service.ReadArea();
  if (!held.ok()) {
    return DeviceError(link, held, FailedStep::kReadForBackup);
  }
  BackupRequest request = backup;
  // held lives to the end of the job, so the pointer stays valid through the backup.
  request.area = &held.value;
  Result<std::string> saved = BackUpParameters(service, request, sink);
  if (!saved) return saved.error();
  if (!saved->empty()) sink.BackedUp(*saved);
  sink.Reached(WriteStep::kBackedUp);
  if (const DeviceStatus erased = service.Erase(); !erased.ok()) {
    return DeviceError(link, erased, FailedStep::kErase);
  }
  sink.Reached(WriteStep::kErased);
  // Answers the backup path, which may be empty when no backup file was made.
  return saved;
}

Status BurnParameters(ControllerService service, bool afterErase, const std::string& eraseBackup) {
  DeviceLink& link = service.link();
  if (const DeviceStatus burnt = service.Burn(); !burnt.ok()) {
    return MayBeErased(DeviceError(link, burnt, FailedStep::kBurn), afterErase, eraseBackup);
  }
  return {};
}

Result<ChecksumResult> ReadChecksumWords(ControllerService service) {
  const DeviceOutcome<ChecksumResult> words = service.ReadChecksum();
  if (!words.ok()) return DeviceError(service.link(), words, FailedStep::kReadChecksum);
  return words.value;
}

Result<ParameterImage> ReadParameterArea(ControllerService service) {
  const DeviceOutcome<ParameterImage> area = service.ReadArea();
  if (!area.ok()) return DeviceError(service.link(), area, FailedStep::kRead);
  return area.value;
}

Status ReadParameterBlocks(ControllerService service, size_t offset, size_t length,
                           ParameterImage& image) {
  const DeviceStatus read = service.ReadAreaRange(offset, length, image);
  if (!read.ok()) return DeviceError(service.link(), read, FailedStep::kRead);
  return {};
}

Result<ParameterSet> ReadParameterSetAt(DeviceLink& link, uint8_t target) {
  // A temporary service for target is built on the caller's link.
  const DeviceOutcome<ParameterSet> set = ControllerService(link, target).ReadParameterSet();
  if (!set.ok()) return DeviceError(link, set, FailedStep::kRead);
  return set.value;
}

Status SendErase(ControllerService service) {
  if (const DeviceStatus erased = service.Erase(); !erased.ok()) {
    return DeviceError(service.link(), erased, FailedStep::kErase);
  }
  return {};
}

}  // namespace touch
