#include "ops/jobs.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <utility>

#include "device/result_codes.h"
#include "model/catalogue.h"
#include "model/codec.h"
#include "ops/backups.h"
#include "ops/display_choices.h"
#include "ops/end_user_texts.h"
#include "ops/write_plan.h"

namespace touch {
namespace {

// The first of the bytes that differ between what was written and what came back, and how
// many do.
Error Mismatch(const ParameterImage& meant, std::span<const uint8_t> held) {
  Error error{.kind = ErrorKind::kMismatch, .message = {}, .step = FailedStep::kCompareAfterWrite};
  for (size_t i = 0; i < held.size(); ++i) {
    if (held[i] == meant[i]) continue;
    if (error.differing++ == 0) {
      error.offset = i;
      error.meant = meant[i];
      error.held = held[i];
    }
  }
  return error;
}

Error NotWritten(DeviceLink& link, const DeviceStatus& failed, FailedStep step,
                 const std::string& backup) {
  Error error = DeviceError(link, failed, step);
  if (failed.linked() && step != FailedStep::kWriteErase) {
    error.detail = ErrorDetail::kMayBeErased;
    error.path = backup;
  }
  return error;
}

}  // namespace

ErrorKind DeviceErrorKind(DeviceLink& link, const DeviceStatus& status) {
  if (!status.linked()) return link.ConnectError(status.connect).kind;
  switch (status.code) {
    case kBadArgument:
      return ErrorKind::kBadInput;
    case kNoDevice:
    case kNotOpen:
      return ErrorKind::kLeftBus;  // it was open when the job began
    default:
      return ErrorKind::kTransfer;
  }
}

Error LinkError(DeviceLink& link, ConnectResult result) { return link.ConnectError(result); }

Error DeviceError(DeviceLink& link, const DeviceStatus& status, FailedStep step) {
  if (!status.linked()) return LinkError(link, status.connect);
  return Error{
      .kind = DeviceErrorKind(link, status), .message = {}, .step = step, .result = status.code};
}

Result<std::string> BackUpParameters(ControllerService service, const BackupRequest& request,
                                     JobSink& sink) {
  if (!request.take) return std::string();
  DeviceLink& link = service.link();
  const std::filesystem::path folder = request.folder.empty() ? BackupFolder() : request.folder;
  Result<std::string> saved = std::string();
  if (request.area != nullptr) {
    ControllerIdentity unit = link.device().OpenedIdentity();
    if (unit.path.empty()) {
      unit.vendorId = static_cast<uint16_t>(link.LinkVendorId & 0xFFFF);
      unit.productId = static_cast<uint16_t>(link.LinkProductId & 0xFFFF);
    }
    saved = SaveBackup(*request.area, unit, folder);
  } else {
    const ControllerBackup backup = BackUpController(service, folder);
    // A controller that cannot be read now will not take a write either.
    if (!backup.read.ok()) {
      return DeviceError(link, backup.read, FailedStep::kBackupBeforeWrite);
    }
    saved = backup.saved;
  }
  if (saved) return *saved;
  if (!sink.Ask(Question{.kind = QuestionKind::kWriteWithoutBackup, .about = saved.error()})) {
    Error declined = saved.error();
    declined.kind = ErrorKind::kDeclined;
    declined.step = FailedStep::kSaveBackup;
    return declined;
  }
  return std::string();
}

namespace {

// Fills written.held with what the controller holds (the whole area when a backup is to be
// taken, else the parameter set), unless the caller read it already or the write neither
// compares nor backs up; backupRequest then points at it.
Status ReadHeld(ControllerService service, const WriteRequest& request, Written& written,
                BackupRequest& backupRequest) {
  DeviceLink& link = service.link();
  if (backupRequest.area != nullptr) {
    written.held = *backupRequest.area;
    return {};
  }
  if (!backupRequest.take && !request.mode.ifChanged && !request.mode.dryRun) return {};
  if (backupRequest.take) {
    const DeviceOutcome<ParameterImage> area = service.ReadArea();
    if (!area.ok()) {
      return DeviceError(link, area, FailedStep::kBackupBeforeWrite);
    }
    written.held = area.value;
  } else {
    const DeviceOutcome<ParameterSet> set = service.ReadParameterSet();
    if (!set.ok()) {
      return DeviceError(link, set, FailedStep::kReadBeforeWrite);
    }
    std::copy(set.value.begin(), set.value.end(), written.held.begin());
  }
  backupRequest.area = &written.held;
  return {};
}

}  // namespace

Result<Written> WriteParameters(ControllerService service, const WriteRequest& request,
                                JobSink& sink) {
  DeviceLink& link = service.link();
  // One link for every step, so a controller that cannot be opened is told once, before
  // anything is erased.
  const LinkBracket bracket(link);
  if (!bracket.ok()) return LinkError(link, bracket.result());

  // What the controller holds now, read once: it is compared with the image and, when the
  // write goes ahead, it is the backup.
  Written written;
  BackupRequest backupRequest = request.backup;
  if (const Status read = ReadHeld(service, request, written, backupRequest); !read) {
    return read.error();
  }
  // Whether written.held is the whole area (not only the Set block, nor nothing).
  const bool wholeArea = request.backup.area != nullptr || request.backup.take;
  if (request.mode.ifChanged && HoldsSet(written.held, request.image)) {
    written.unchanged = true;
    if (wholeArea) written.after = written.held;
    return written;
  }
  if (request.mode.dryRun) {
    written.dryRun = true;
    written.meant = request.image;
    written.plannedReports =
        PlannedWrite(request.image, service.target(), link.LinkVendorId, link.LinkProductId);
    return written;
  }

  Result<std::string> backup = BackUpParameters(service, backupRequest, sink);
  if (!backup) return backup.error();
  written.backupPath = *backup;
  if (!written.backupPath.empty()) sink.BackedUp(written.backupPath);
  sink.Reached(WriteStep::kBackedUp);

  if (const DeviceStatus erased = service.Erase(); !erased.ok()) {
    return NotWritten(link, erased, FailedStep::kWriteErase, {});
  }
  sink.Reached(WriteStep::kErased);
  // Burning a half-written block would leave the controller with broken parameters, so Burn
  // follows only a Set whose every Write Data was accepted.
  if (const DeviceStatus set = service.WriteImage(request.image, sink); !set.ok()) {
    return NotWritten(link, set, FailedStep::kWriteSet, written.backupPath);
  }
  sink.Reached(WriteStep::kSet);
  if (const DeviceStatus burnt = service.Burn(); !burnt.ok()) {
    return NotWritten(link, burnt, FailedStep::kWriteBurn, written.backupPath);
  }
  sink.Reached(WriteStep::kBurnt);
  if (request.afterBurn.count() > 0) {
    sink.Wait(request.afterBurn, "Storing the parameters in the controller");
  }

  const DeviceOutcome<ParameterSet> held = service.ReadParameterSet();
  if (!held.ok()) {
    return DeviceError(link, held, FailedStep::kReadBackAfterWrite);
  }
  if (!std::equal(held.value.begin(), held.value.end(), request.image.begin())) {
    return Mismatch(request.image, held.value);
  }
  sink.Reached(WriteStep::kReadBack);
  if (wholeArea) {
    written.after = written.held;
    std::copy(held.value.begin(), held.value.end(), written.after->begin());
  }
  return written;
}

Result<Written> ChangeParameters(ControllerService service,
                                 std::span<const ParameterChange> changes, BackupRequest backup,
                                 JobSink& sink, WriteMode mode) {
  DeviceLink& link = service.link();
  const LinkBracket bracket(link);
  if (!bracket.ok()) return LinkError(link, bracket.result());
  const DeviceOutcome<ParameterImage> read = service.ReadArea();
  if (!read.ok()) return DeviceError(link, read, FailedStep::kRead);
  WriteRequest write;
  write.image = read.value;
  write.backup = std::move(backup);
  write.mode = mode;
  write.backup.area = &read.value;
  // Only the named entries change; every other byte goes back exactly as read (a switch byte
  // of 2, the display code beside the mode bit).
  for (const ParameterChange& change : changes)
    EncodeEntry(*change.entry, change.value, write.image);
  return WriteParameters(service, write, sink);
}

Result<Written> ApplyUserSettings(ControllerService service, const ApplyRequest& request,
                                  JobSink& sink) {
  if (std::string invalid = ValidateChange(request.change); !invalid.empty()) {
    return Error{ErrorKind::kBadInput, invalid};
  }
  DeviceLink& link = service.link();
  // The area read and the write are one hold on the controller, so that another program's
  // write cannot come between them. A display button probes other ids first and holds the
  // controller it finds for its write.
  std::optional<LinkBracket> bracket;
  if (!request.change.display) {
    bracket.emplace(link);
    if (!bracket->ok()) return LinkError(link, bracket->result());
  }
  ParameterImage area{};
  bool read = request.area != nullptr;
  if (read) {
    area = *request.area;
  } else {
    const DeviceOutcome<ParameterImage> held = service.ReadArea();
    // A display button's probe decides which controller is written, and says why when none
    // answers: a controller that could not be opened for this read is left to it.
    if (!held.ok() && (!request.change.display || held.linked())) {
      return DeviceError(link, held, FailedStep::kRead);
    }
    read = held.ok();
    area = held.value;
    if (read && request.mayWrite && !request.mayWrite(area)) return Error{ErrorKind::kDeclined, {}};
  }
  WriteRequest write{.image = AppliedImage(area, request.change, request.view),
                     .backup = request.backup,
                     .afterBurn = kApplySettleTime,
                     .mode = request.mode};
  write.backup.area = &area;
  if (request.change.display) {
    write.afterBurn = std::chrono::milliseconds(0);
    const uint32_t vendorId = link.LinkVendorId;
    const uint32_t productId = link.LinkProductId;
    if (const Result<ProbeOutcome> probe = ProbeSecondDisplay(service); !probe) {
      return probe.error();
    }
    // Another controller than the one read (or none was read): the image is made from the
    // area of the one that answered, which is also what the backup keeps.
    if (!read || link.LinkVendorId != vendorId || link.LinkProductId != productId) {
      const DeviceOutcome<ParameterImage> held = service.ReadArea();
      if (!held.ok()) return DeviceError(link, held, FailedStep::kRead);
      area = held.value;
      write.image = AppliedImage(area, request.change, request.view);
    }
  }
  return WriteParameters(service, write, sink);
}

}  // namespace touch
