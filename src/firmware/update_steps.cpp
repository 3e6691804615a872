/*
 * Runs a firmware update as ordered FirmwareUpdate steps: Start, CheckImage, BackUp, Enter,
 * WaitForDisk, CopyToBootDisks, Settle and optionally Verify. RunFirmwareUpdate drives them and
 * stops at the first failure with a sentence in UpdateResult. The steps share state: entry_ is the
 * boot-loader entry time that WaitForDisk's deadline and Settle's remaining time are measured
 * from; versionBefore_ comes from the backup or version read; imageVersion_ and imageBytes_ from
 * the image check feed Verify's comparisons. Progress and waits go through sink_, and both poll
 * loops are bounded by the clock and by a count.
 */
#include "firmware/update_steps.h"

#include "firmware/update_verify.h"
#include "model/codec.h"
#include "model/version_text.h"
#include "ops/backups.h"
#include "ops/controller_service.h"

namespace touch {

namespace {

std::string Seconds(std::chrono::seconds s) { return std::to_string(s.count()) + " s"; }

// A version text in a sentence: the blanks it is padded with to its field's length left out.
std::string InSentence(std::string version) {
  while (!version.empty() && version.back() == ' ') version.pop_back();
  return version;
}

}  // namespace

void FirmwareUpdate::Start() {
  // Clears what an earlier run left, so a reused FirmwareUpdate never measures from an old entry
  // or compares against an old image.
  entry_.reset();
  versionBefore_.reset();
  imageVersion_.reset();
  imageBytes_.clear();
}

ImageCheckResult FirmwareUpdate::CheckImage(const std::string& path) {
  ImageCheckResult checked = CheckFirmwareImage(path);
  // Cleared first and kept only for a correctly sized image, even one that fails its checksum or
  // version; an unreadable or wrongly sized image leaves Verify nothing to compare.
  imageVersion_.reset();
  imageBytes_.clear();
  if (checked.sized) {
    imageVersion_ = checked.version;
    imageBytes_ = checked.bytes;
  }
  return checked;
}

BackupStep FirmwareUpdate::BackUp(bool takeBackup, bool readVersion,
                                  const std::filesystem::path& folder) {
  BackupStep step;
  // With neither a backup nor a version wanted, the controller is not touched at all.
  if (!takeBackup && !readVersion) return step;
  if (!ControllerOnBus(link_)) {
    // A controller off the bus with its boot-loader disk present has nothing readable to back up
    // and the step goes on; with neither present, only noDevice is set.
    if (BootDiskPresent(finder_)) {
      sink_.Step(kNothingToBackUp);
    } else {
      step.noDevice = true;
    }
    return step;
  }
  ControllerService service(link_, target_);
  if (!takeBackup) {
    const DeviceOutcome<VersionField> field = service.ReadVersionField();
    // A failed version read leaves versionBefore_ empty, and the final message then simply leaves
    // out the "was" part.
    if (field.ok()) versionBefore_ = ShownVersionText(field.value, field.value.size());
    return step;
  }
  const ControllerBackup backup = BackUpController(service, folder);
  if (!backup.read.ok()) {
    // A read that never linked counts as no device; a linked read that failed stops the update,
    // and readFailed tells RunFirmwareUpdate this is not a failure to save.
    if (!backup.read.linked) {
      step.noDevice = true;
    } else {
      step.ok = false;
      step.readFailed = true;
      step.reason = DeviceFailureText(link_, backup.read, "Reading the parameters for the backup");
    }
    return step;
  }
  // Taken from the read parameters, so the version is known even when saving the backup then
  // fails.
  versionBefore_ = FirmwareVersion(backup.area, View::kEngineering);
  if (!backup.saved.ok) {
    step.ok = false;
    step.reason = backup.saved.error;
    return step;
  }
  step.path = backup.saved.path;
  sink_.Step("Saved the parameters as a backup (touchctl backups lists it).");
  return step;
}

Result<Entry> FirmwareUpdate::Enter() {
  // A controller left in its boot loader (an interrupted update, a power cut) is not on the
  // bus, but its disk is: the copy is what it waits for.
  if (!ControllerOnBus(link_) && BootDiskPresent(finder_)) {
    entry_ = clock_.Now();
    sink_.Step(kAlreadyInBootLoader);
    return Entry::kAlreadyInBootLoader;
  }
  sink_.Step("Entering the boot loader.");
  // The callback runs only once the controller counts as entered, so entry_ is stamped after the
  // report and before the post-entry wait; sink_ also serves as the waiter that watches a failed
  // report's departure.
  Status entered = EnterBootLoader(
      link_,
      [this] {
        entry_ = clock_.Now();
        sink_.Wait(kAfterEntryWait, "The controller restarts into its boot loader");
      },
      &sink_);
  if (!entered) return entered.error();
  return Entry::kEntered;
}

bool FirmwareUpdate::WaitForDisk(std::chrono::seconds wait) {
  sink_.Step("Waiting up to " + Seconds(wait) + " for the boot-loader disk.");
  // Measured from entry when there is one, so the post-entry wait counts against it: a 10 s wait
  // begun 1.5 s after entry leaves 8.5 s.
  const auto deadline = entry_.value_or(clock_.Now()) + wait;
  // Bounded by the clock and by a count, so a clock that stands still cannot hang us.
  for (auto polls = wait / kDiskPollInterval + 1;; --polls) {
    if (BootDiskPresent(finder_)) return true;
    const auto now = clock_.Now();
    if (polls <= 0 || now >= deadline) return false;
    constexpr const char* kWhat = "Waiting for the boot-loader disk";
    sink_.Remaining(kWhat, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    sink_.Wait(kDiskPollInterval, kWhat);
  }
}

DiskCopyReport FirmwareUpdate::CopyToBootDisks(const std::string& imagePath, CopyMethod method,
                                               const VolumeSeen& seen) {
  DiskCopyReport report;
  // Collection may wait for an unmounted disk to be automounted and then mount it; disks it could
  // not mount land in problems instead of stopping the copy.
  const CollectedVolumes collected =
      CollectVolumes(finder_, clock_, sink_, [this](std::string_view line) { sink_.Step(line); });
  report.problems = collected.problems;
  bool allCopied = true;
  for (const Volume& volume : collected.volumes) {
    if (!IsBootLoaderLabel(volume.label)) {
      // Other volumes go to seen with no outcome, so a caller can show what was skipped.
      if (seen) seen(volume, nullptr);
      continue;
    }
    report.found = true;
    sink_.Step("Boot-loader disk " + volume.device + " at " + volume.mountPoint + " (" +
               volume.label + ").");
    const CopyOutcome copied = CopyImageToDisk(imagePath, volume.mountPoint, method);
    if (seen) seen(volume, &copied);
    // A failed disk does not stop the copies to the others; only the first failure's reason is
    // kept.
    if (!copied.ok) {
      allCopied = false;
      if (report.failure.empty()) report.failure = copied.reason;
      continue;
    }
    sink_.Step("Wrote and flushed " + copied.targetPath + ".");
    if (!copied.reason.empty()) sink_.Step(copied.reason);
    // Runs only after a successful copy; for the simulator this is where the controller takes the
    // image.
    finder_.AfterCopy(volume);
  }
  // Needs at least one boot-loader disk and no failed copy on any of them.
  report.copied = report.found && allCopied;
  return report;
}

void FirmwareUpdate::Settle() {
  // Without a recorded entry (the controller was found in its boot loader some other way) the
  // controller gets the full time.
  const auto now = clock_.Now();
  const auto rest = RemainingSettleTime(entry_.value_or(now), now);
  if (rest.count() <= 0) return;
  // Rounded up to whole seconds: 5000 ms remaining shows as 5 s, and so does 4001 ms.
  sink_.Step("Giving the controller " + std::to_string((rest.count() + 999) / 1000) +
             " s to restart.");
  sink_.Wait(rest, "The controller restarts with the new firmware");
}

VerifyResult FirmwareUpdate::Verify(std::chrono::seconds wait) {
  VerifyResult result;
  sink_.Step("Waiting up to " + Seconds(wait) + " for the controller to come back.");
  // Unlike WaitForDisk, the deadline counts from now; the poll count bounds it in the same way.
  const auto deadline = clock_.Now() + wait;
  for (auto polls = wait / kDiskPollInterval + 1;; --polls) {
    if (ControllerOnBus(link_)) break;
    const auto now = clock_.Now();
    if (polls <= 0 || now >= deadline) {
      result.verdict = Verdict::kNotBack;
      result.message = "The controller did not come back on the bus within " + Seconds(wait) +
                       " of the update: unplug it and plug it in again; if it stays away, it is "
                       "in its boot loader and the update can be run again.";
      return result;
    }
    constexpr const char* kWhat = "Waiting for the controller to come back";
    sink_.Remaining(kWhat, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    sink_.Wait(kDiskPollInterval, kWhat);
  }

  ControllerService service(link_, target_);
  const DeviceOutcome<ChecksumResult> checksum = service.ReadChecksum();
  // The version is read only after the checksum read succeeds, so the message reports the first
  // read that failed.
  const DeviceOutcome<VersionField> field =
      checksum.ok() ? service.ReadVersionField() : DeviceOutcome<VersionField>{};
  if (!checksum.ok() || !field.ok()) {
    result.verdict = Verdict::kUnreadable;
    result.message =
        DeviceFailureText(link_, checksum.ok() ? static_cast<const DeviceStatus&>(field) : checksum,
                          "The controller came back, but reading its checksum and version");
    return result;
  }
  result.version = ShownVersionText(field.value, field.value.size());
  // A failing checksum is reported before any version mismatch, since a firmware that is not whole
  // says more than its version.
  if (!checksum.value.pass) {
    result.verdict = Verdict::kChecksumFails;
    result.message = "The controller came back with version " + InSentence(result.version) +
                     ", but its checksum fails (" + FormatChecksum(checksum.value).text +
                     "): the firmware it holds is not whole. Run the update again with a good "
                     "image.";
    return result;
  }
  // Skipped when no version was kept from the image check.
  if (imageVersion_ && result.version != *imageVersion_) {
    result.verdict = Verdict::kOtherVersion;
    result.message = "The controller came back with version " + InSentence(result.version) +
                     ", not the image's " + InSentence(*imageVersion_) +
                     ": it did not take the image. Run the update again.";
    return result;
  }
  // The parameters are compared only when the image bytes were kept, that is, for a correctly
  // sized image.
  if (!imageBytes_.empty()) {
    const DeviceOutcome<ParameterImage> area = service.ReadArea();
    if (!area.ok()) {
      result.verdict = Verdict::kUnreadable;
      result.message =
          DeviceFailureText(link_, area, "The controller came back, but reading its parameters");
      return result;
    }
    if (std::string differs = CompareWithImage(imageBytes_, checksum.value, area.value);
        !differs.empty()) {
      result.verdict = Verdict::kNotTaken;
      result.message = std::move(differs);
      return result;
    }
  }
  result.verdict = Verdict::kUpdated;
  result.message = "Firmware updated: version " + InSentence(result.version) +
                   (versionBefore_ ? " (was " + InSentence(*versionBefore_) + ")" : std::string()) +
                   ", checksum PASS";
  return result;
}

UpdateResult RunFirmwareUpdate(DeviceLink& link, BootDiskFinder& finder, Clock& clock,
                               UpdateSink& sink, const UpdateOptions& options) {
  UpdateResult result;
  std::vector<uint8_t> image;
  // The image has to load before anything else happens; its failure text is already in
  // result.reason.
  if (!LoadImageForCopy(options.imagePath, &image, &result.reason)) return result;
  FirmwareUpdate update(link, finder, clock, sink);
  update.Start();
  if (const ImageCheckResult checked = update.CheckImage(options.imagePath); !checked.ok()) {
    // Without --force a failed check stops the update before the controller is touched;
    // imageRejected tells this apart from later failures.
    if (!options.force) {
      result.reason = checked.reason + " Nothing was sent; --force updates with it anyway.";
      result.imageRejected = true;
      return result;
    }
    sink.Step(checked.reason + " Going on as forced.");
  }
  sink.Step("Image " + options.imagePath + ": " + std::to_string(image.size()) + " bytes.");

  // verify also asks for the version beforehand, so the final message can say what it was.
  const BackupStep backup = update.BackUp(options.backup, options.verify);
  if (!backup.ok) {
    result.reason = backup.reason;
    // backupFailed marks only a failure to save; a failed read is reported as a device problem.
    result.backupFailed = !backup.readFailed;
    return result;
  }
  result.backupPath = backup.path;

  if (const Result<Entry> entry = update.Enter(); !entry) {
    // No device and no permission share one connect-failure text; kBusy, kTransfer and any other
    // kind keep the entry's own message.
    switch (entry.kind()) {
      case ErrorKind::kNoDevice:
      case ErrorKind::kNoPermission:
        result.reason = link.ConnectFailureText(ConnectResult::kNoDevice);
        break;
      case ErrorKind::kRefused:
        result.reason = link.ConnectFailureText(ConnectResult::kOpenFailed);
        break;
      default:
        result.reason = entry.message();
        break;
    }
    return result;
  }
  if (!update.WaitForDisk(options.diskWait)) {
    result.reason = "No boot-loader disk (label \"" + std::string(kBootLoaderLabel) +
                    "\") appeared within " + Seconds(options.diskWait) +
                    ": check that the controller restarted, or give it longer with --wait.";
    return result;
  }
  const DiskCopyReport copied = update.CopyToBootDisks(options.imagePath, options.method);
  if (!copied.found) {
    // No boot-loader volume was collected: the first mount problem explains why, if there is one.
    result.reason = copied.problems.empty()
                        ? "The boot-loader disk went away before it could be written."
                        : copied.problems.front();
    return result;
  }
  if (!copied.copied) {
    result.reason = "NG: " + copied.failure;
    return result;
  }
  // Comes before the finish line and before verification, so Verify's wait starts only after the
  // full settle time.
  update.Settle();
  sink.Step("Update firmware finish !");
  if (!options.verify) {
    result.ok = true;
    return result;
  }
  result.verified = update.Verify(options.verifyWait);
  result.ok = result.verified->ok();
  if (result.ok) {
    sink.Step(result.verified->message);
  } else {
    result.reason = result.verified->message;
  }
  return result;
}

}  // namespace touch
