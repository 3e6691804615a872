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

// The catalogue's name for the parameter that holds an image byte, "" when none does.
std::string ParameterAt(size_t offset) {
  for (const View view : {View::kEngineering, View::kStandard}) {
    for (const CatalogueEntry& entry : Catalogue()) {
      if (!InView(entry, view)) continue;
      const size_t width = static_cast<size_t>(ValueWidth(entry.type));
      if (offset >= entry.offset && offset < entry.offset + width) {
        return std::string(TrimmedCaption(entry));
      }
    }
  }
  return {};
}

// "byte 7 (Sensitivity): 55 was written, 20 came back", for the first of the differing bytes.
std::string MismatchText(const ParameterImage& meant, std::span<const uint8_t> held) {
  size_t first = held.size();
  size_t count = 0;
  for (size_t i = 0; i < held.size(); ++i) {
    if (held[i] == meant[i]) continue;
    if (first == held.size()) first = i;
    ++count;
  }
  std::string text =
      "The controller holds other parameters than were written: " + std::to_string(count) +
      (count == 1 ? " byte differs" : " bytes differ") + ", the first byte " +
      std::to_string(first);
  if (const std::string name = ParameterAt(first); !name.empty()) text += " (" + name + ")";
  text += ": " + std::to_string(meant[first]) + " was written, " + std::to_string(held[first]) +
          " came back. Check the USB connection and write them again.";
  return text;
}

Error NotWritten(DeviceLink& link, const DeviceStatus& failed, std::string_view step, bool erased,
                 const std::string& backup) {
  if (!failed.linked()) return LinkError(link, failed.connect);
  std::string text = "The parameters were not written: ";
  text += step;
  text += " failed (";
  text += ResultText(failed.code);
  text += ").";
  if (erased) {
    return Error{.kind = DeviceErrorKind(link, failed),
                 .message = text + " Nothing was burned.",
                 .detail = ErrorDetail::kMayBeErased,
                 .path = backup};
  }
  text += " Nothing was burned; check the USB connection and try again.";
  return Error{DeviceErrorKind(link, failed), text};
}

}  // namespace

ErrorKind DeviceErrorKind(DeviceLink& link, const DeviceStatus& status) {
  if (!status.linked()) {
    if (link.notChosen()) return ErrorKind::kDeclined;
    if (status.connect == ConnectResult::kBusy) return ErrorKind::kBusy;
    if (link.device().PermissionDenied()) return ErrorKind::kNoPermission;
    return status.connect == ConnectResult::kNoDevice ? ErrorKind::kNoDevice
                                                      : ErrorKind::kNotOpened;
  }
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

Error LinkError(DeviceLink& link, ConnectResult result) {
  Error error{DeviceErrorKind(link, DeviceStatus{.connect = result}),
              link.ConnectFailureText(result)};
  if (error.kind == ErrorKind::kNoDevice) {
    error.step = FailedStep::kFind;
    error.vendorId = link.LinkVendorId & 0xFFFF;
    error.productId = link.LinkProductId & 0xFFFF;
  }
  return error;
}

Error DeviceError(DeviceLink& link, const DeviceStatus& status, std::string_view what,
                  std::string_view advice) {
  if (!status.linked()) return LinkError(link, status.connect);
  std::string text = std::string(what) + " failed (" + ResultText(status.code) + ")";
  text += advice.empty() ? std::string(": check the controller's cable and try again.")
                         : std::string(advice);
  return Error{DeviceErrorKind(link, status), text};
}

Error DeviceStepError(DeviceLink& link, const DeviceStatus& status, FailedStep step,
                      std::string_view what) {
  Error error = DeviceError(link, status, what);
  if (status.linked()) {
    error.step = step;
    error.result = status.code;
  }
  return error;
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
      return DeviceError(link, backup.read, "Reading the parameters for a backup",
                         "; nothing was written to the controller.");
    }
    saved = backup.saved;
  }
  if (saved) return *saved;
  std::string reason = saved.message();
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  if (!sink.Ask(reason + ", so there is no copy of the controller's parameters to go back to.\n"
                         "Write anyway?")) {
    return Error{ErrorKind::kDeclined, reason + "; nothing was written to the controller."};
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
      return DeviceError(link, area, "Reading the parameters for a backup",
                         "; nothing was written to the controller.");
    }
    written.held = area.value;
  } else {
    const DeviceOutcome<ParameterSet> set = service.ReadParameterSet();
    if (!set.ok()) {
      return DeviceError(link, set, "Reading the parameters",
                         "; nothing was written to the controller.");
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
    return NotWritten(link, erased, "erasing the stored parameters", false, {});
  }
  sink.Reached(WriteStep::kErased);
  // Burning a half-written block would leave the controller with broken parameters, so Burn
  // follows only a Set whose every Write Data was accepted.
  if (const DeviceStatus set = service.WriteImage(request.image, sink); !set.ok()) {
    return NotWritten(link, set, "writing the parameter block", true, written.backupPath);
  }
  sink.Reached(WriteStep::kSet);
  if (const DeviceStatus burnt = service.Burn(); !burnt.ok()) {
    if (!burnt.linked()) return LinkError(link, burnt.connect);
    return Error{.kind = DeviceErrorKind(link, burnt),
                 .message = std::string("The controller did not receive the Burn command (") +
                            ResultText(burnt.code) +
                            "): the parameters were written but are not stored in the controller.",
                 .detail = ErrorDetail::kMayBeErased,
                 .path = written.backupPath};
  }
  sink.Reached(WriteStep::kBurnt);
  if (request.afterBurn.count() > 0) {
    sink.Wait(request.afterBurn, "Storing the parameters in the controller");
  }

  const DeviceOutcome<ParameterSet> held = service.ReadParameterSet();
  if (!held.ok()) {
    return DeviceError(link, held, "Reading the parameters back after writing them",
                       ": they were written, but whether the controller holds them is not "
                       "known; check the USB connection and read them.");
  }
  if (!std::equal(held.value.begin(), held.value.end(), request.image.begin())) {
    return Error{ErrorKind::kMismatch, MismatchText(request.image, held.value)};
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
  if (!read.ok()) return DeviceError(link, read, "Reading the parameters");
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
      return DeviceError(link, held, "Reading the parameters");
    }
    read = held.ok();
    area = held.value;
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
      if (!held.ok()) return DeviceError(link, held, "Reading the parameters");
      area = held.value;
      write.image = AppliedImage(area, request.change, request.view);
    }
  }
  return WriteParameters(service, write, sink);
}

}  // namespace touch
