#include "ops/restore.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "device/result_codes.h"
#include "model/image_layout.h"
#include "ops/backups.h"
#include "ops/jobs.h"
#include "ops/write_plan.h"

namespace touch {
namespace {

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// A step after Erase failed: the stored parameters may be gone, the backup brings them back.
Error AfterErase(const DeviceStatus& status, FailedStep step, const std::string& backup) {
  return Error{.kind = status.linked() ? ErrorKind::kTransfer : ErrorKind::kLeftBus,
               .message = {},
               .detail = ErrorDetail::kMayBeErased,
               .path = backup,
               .step = step,
               .result = status.code};
}

}  // namespace

bool RestoreWritesByte(size_t offset) {
  return offset < kParameterSetBytes ||
         (offset >= image::kBankOffset && offset < image::kBankOffset + image::kBankBytes);
}

std::vector<ByteDifference> DifferingBytes(const ParameterImage& wanted,
                                           const ParameterImage& found) {
  std::vector<ByteDifference> differences;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] != found[i]) differences.push_back({i, wanted[i], found[i]});
  }
  return differences;
}

std::string DifferencesText(const std::vector<ByteDifference>& differences, size_t limit) {
  std::string text;
  for (size_t i = 0; i < differences.size() && i < limit; ++i) {
    const ByteDifference& d = differences[i];
    if (!text.empty()) text += "; ";
    text += "byte " + std::to_string(d.offset) + " (0x" + Hex(static_cast<unsigned>(d.offset), 3) +
            ") is " + Hex(d.found, 2) + ", not " + Hex(d.wanted, 2);
  }
  if (differences.size() > limit) {
    // Formatted rather than appended: the compiler would store a short literal appended on its
    // own as immediates, splitting " more" into " mor" and "e" in the program's strings.
    std::array<char, 48> rest{};
    if (std::snprintf(rest.data(), rest.size(), "; and %zu more", differences.size() - limit) > 0) {
      text += rest.data();
    }
  }
  return text;
}

namespace {

// RestoreArea, answering the area as read back.
Result<ParameterImage> WriteAndReadBack(ControllerService service, const ParameterImage& wanted,
                                        const std::string& source, const std::string& backupPath,
                                        Waiter& sink) {
  LinkBracket bracket(service.link());
  if (!bracket.ok()) return LinkError(service.link(), bracket.result());

  if (const DeviceStatus erased = service.Erase(); !erased.ok()) {
    return DeviceError(service.link(), erased, FailedStep::kRestoreErase);
  }
  if (const DeviceStatus set = service.WriteImage(wanted, sink); !set.ok()) {
    return AfterErase(set, FailedStep::kRestoreSet, backupPath);
  }
  // The register bank is written register by register, and only where it differs: its
  // registers are live, and one rewritten with its own value gains nothing.
  const DeviceOutcome<RegisterBank> bank = service.ReadBank();
  if (!bank.ok()) return AfterErase(bank, FailedStep::kRestoreReadBank, backupPath);
  for (size_t i = 0; i < bank.value.size(); ++i) {
    const uint8_t meant = wanted[image::kBankOffset + i];
    if (bank.value[i] == meant) continue;
    const DeviceStatus written =
        service.WriteRegister(static_cast<uint16_t>(kRegisterBank + i), meant);
    if (!written.ok()) return AfterErase(written, FailedStep::kRestoreWriteBank, backupPath);
  }
  if (const DeviceStatus burnt = service.Burn(); !burnt.ok()) {
    return AfterErase(burnt, FailedStep::kRestoreBurn, backupPath);
  }

  const DeviceOutcome<ParameterImage> back = service.ReadArea();
  if (!back.ok()) return DeviceError(service.link(), back, FailedStep::kRestoreReadBack);
  const Status same =
      CompareWithRestored(wanted, back.value, source, "After the restore the controller");
  if (!same.ok()) return same.error();
  return back.value;
}

}  // namespace

Status CompareWithRestored(const ParameterImage& wanted, const ParameterImage& found,
                           const std::string& source, const std::string& who) {
  const std::vector<ByteDifference> left = DifferingBytes(wanted, found);
  if (left.empty()) return {};
  const bool unwritable = std::any_of(left.begin(), left.end(), [](const ByteDifference& d) {
    return !RestoreWritesByte(d.offset);
  });
  return Error{ErrorKind::kMismatch,
               who + " holds " + std::to_string(left.size()) +
                   (left.size() == 1 ? " byte" : " bytes") + " other than " + source + ": " +
                   DifferencesText(left) +
                   (unwritable ? ". The controller lets only bytes 0 to 511 and the register "
                                 "bank (1024 to 1279) be written; the others stay as it keeps them."
                               : ". The controller did not keep what was written: check its "
                                 "cable and restore again.")};
}

Status RestoreArea(ControllerService service, const ParameterImage& wanted,
                   const std::string& source, const std::string& backupPath, Waiter& sink) {
  const Result<ParameterImage> back = WriteAndReadBack(service, wanted, source, backupPath, sink);
  if (!back) return back.error();
  return {};
}

Result<Restored> RestoreBackup(ControllerService service, const RestoreRequest& request,
                               JobSink& sink) {
  DeviceLink& link = service.link();
  const LinkBracket bracket(link);
  if (!bracket.ok()) return LinkError(link, bracket.result());
  const DeviceOutcome<ParameterImage> held = service.ReadArea();
  if (!held.ok()) return DeviceError(link, held, FailedStep::kRead);
  Restored restored;
  restored.held = held.value;
  restored.after = held.value;
  // What the restore writes: the source's bytes. Of a source cut short (fileBytes), only the
  // Set block's missing bytes are the zeros the caller padded it with; the register bank's
  // registers and the bytes beyond the source stay as the controller holds them, since zeros
  // there would stop the panel rather than bring anything back.
  ParameterImage meant = request.wanted;
  for (size_t i = std::max(request.fileBytes, kParameterSetBytes); i < meant.size(); ++i) {
    meant[i] = held.value[i];
  }
  // Only on request is a controller that reads as the backup already left alone. Held or not
  // is judged as the read-back after a restore judges it, over every byte.
  if (request.mode.ifChanged && HoldsRestorable(meant, held.value)) {
    const Status same = CompareWithRestored(meant, held.value, request.source, "The controller");
    if (!same.ok()) {
      // Every byte restore writes is as saved already; the others cannot be written.
      return Error{ErrorKind::kMismatch,
                   same.message() + " Nothing was written: a restore could not change them."};
    }
    restored.unchanged = true;
    return restored;
  }
  if (request.mode.dryRun) {
    restored.dryRun = true;
    restored.meant = held.value;
    for (size_t i = 0; i < restored.meant.size(); ++i) {
      if (RestoreWritesByte(i)) restored.meant[i] = meant[i];
    }
    restored.plannedReports =
        PlannedRestore(meant, held.value, service.target(), link.LinkVendorId, link.LinkProductId);
    return restored;
  }
  BackupRequest backup = request.backup;
  backup.area = &restored.held;
  const Result<std::string> saved = BackUpParameters(service, backup, sink);
  if (!saved) return saved.error();
  restored.backupPath = *saved;
  if (!restored.backupPath.empty()) sink.BackedUp(restored.backupPath);
  sink.Reached(WriteStep::kBackedUp);
  const Result<ParameterImage> back =
      WriteAndReadBack(service, meant, request.source, restored.backupPath, sink);
  if (!back) return back.error();
  restored.after = *back;
  sink.Reached(WriteStep::kReadBack);
  return restored;
}

}  // namespace touch
