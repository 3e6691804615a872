/*
 * Carries out a firmware update through a FirmwareUpdate whose methods share the entry time, the
 * version read before, and the checked image's version and bytes. RunUpdateSteps walks
 * kUpdateSteps in order, accumulating weights for progress. It dispatches each step through
 * RunStep to small step functions that turn outcomes into Errors and ask the sink whether to go
 * on. Start clears the shared state, so an earlier run's entry time or image cannot shape Settle
 * or CheckController. RunFirmwareUpdate wraps the caller's sink to answer its questions from
 * command-line options, and remaps a failed backup save to kDeclined.
 */
#include "ops/update_job.h"

#include "model/codec.h"
#include "model/version_text.h"
#include "ops/backups.h"
#include "ops/controller_service.h"
#include "ops/jobs.h"
#include "ops/update_verify.h"

namespace touch {

namespace {

uint64_t Count(std::chrono::seconds s) { return static_cast<uint64_t>(s.count()); }

// Leaves the message empty; callers fill in numbers, subject, names or size afterwards.
Error Fault(ErrorKind kind, ErrorDetail detail) {
  return Error{.kind = kind, .message = {}, .detail = detail};
}

// A controller that came back but could not be read: the link's error when it did not open.
Error Unreadable(DeviceLink& link, const DeviceStatus& status, ErrorDetail detail) {
  // DeviceError gives the link's own error; the detail is replaced only when the link was up, so a
  // link that never opened keeps its connect detail.
  Error error = DeviceError(link, status, FailedStep::kNone);
  if (status.linked()) error.detail = detail;
  return error;
}

// What differs from the image: the words, or the first few bytes (offset, image's, held).
Error NotTaken(const ImageComparison& compared) {
  if (compared.differs == ImageComparison::Differs::kChecksumWords) {
    // Four numbers in this order: held hardware word, held software word, image hardware word,
    // image software word.
    Error error = Fault(ErrorKind::kMismatch, ErrorDetail::kBackOtherWords);
    error.numbers = {compared.heldHardware, compared.heldSoftware, compared.imageHardware,
                     compared.imageSoftware};
    return error;
  }
  Error error = Fault(ErrorKind::kMismatch, ErrorDetail::kBackOtherParameters);
  // differing counts every differing byte, while numbers holds at most kDifferencesListed triples
  // of offset, wanted, found; for example, 10 differences with a limit of 3 give differing 10 and
  // nine numbers.
  error.differing = static_cast<int>(compared.bytes.size());
  for (size_t i = 0; i < compared.bytes.size() && i < kDifferencesListed; ++i) {
    const ByteDifference& d = compared.bytes[i];
    error.numbers.insert(error.numbers.end(), {static_cast<uint32_t>(d.offset), d.wanted, d.found});
  }
  return error;
}

}  // namespace

void FirmwareUpdate::Start() {
  entry_.reset();
  versionBefore_.reset();
  imageVersion_.reset();
  imageBytes_.clear();
}

ImageCheckResult FirmwareUpdate::CheckImage(const std::string& path) {
  ImageCheckResult checked = CheckFirmwareImage(path);
  // Cleared before looking at the result, so an image that is not sized leaves nothing behind, and
  // CheckController then skips both the version and the area comparisons.
  imageVersion_.reset();
  imageBytes_.clear();
  if (checked.sized) {
    imageVersion_ = checked.version;
    imageBytes_ = checked.bytes;
  }
  return checked;
}

Result<std::string> FirmwareUpdate::BackUp(bool takeBackup, bool readVersion,
                                           const std::filesystem::path& folder) {
  // Neither a backup nor a version is wanted: success with no path and no device traffic.
  if (!takeBackup && !readVersion) return std::string();
  // A controller off the bus is not an error here; the note is told only when its boot disk is
  // visible, otherwise Enter is left to report the trouble.
  if (!ControllerOnBus(link_)) {
    if (BootDiskPresent(finder_)) sink_.Tell({.note = UpdateNote::kNothingToBackUp});
    return std::string();
  }
  ControllerService service(link_, target_);
  if (!takeBackup) {
    const DeviceOutcome<VersionField> field = service.ReadVersionField();
    // A failed version read is ignored and versionBefore_ stays empty.
    if (field.ok()) versionBefore_ = ShownVersionText(field.value, field.value.size());
    return std::string();
  }
  const ControllerBackup backup = BackUpController(service, folder);
  // No link, no backup to take; but a controller another program holds is there, and the
  // update must not go on without its backup once that program lets go.
  if (!backup.read.linked() && backup.read.connect != ConnectResult::kBusy) return std::string();
  // A read that failed with the link up, or on a busy controller, becomes an error tagged
  // kUpdateBackUp, which the sink may still let the run go past.
  if (!backup.read.ok()) {
    return DeviceError(link_, backup.read, FailedStep::kUpdateBackUp);
  }
  // Set before the save result is looked at, so Verify's earlier version is known even when saving
  // fails.
  versionBefore_ = FirmwareVersion(backup.area, View::kEngineering);
  if (!backup.saved) return backup.saved.error();
  sink_.Tell({.note = UpdateNote::kBackedUp, .path = *backup.saved});
  return *backup.saved;
}

Result<Entry> FirmwareUpdate::Enter() {
  // A controller left in its boot loader (an interrupted update, a power cut) is not on the
  // bus, but its disk is: the copy is what it waits for.
  if (!ControllerOnBus(link_) && BootDiskPresent(finder_)) {
    // Stamped here too, so WaitForDisk and Settle count from finding the controller in its boot
    // loader.
    entry_ = clock_.Now();
    sink_.Tell({.note = UpdateNote::kAlreadyInBootLoader});
    return Entry::kAlreadyInBootLoader;
  }
  sink_.Tell({.note = UpdateNote::kEntering});
  Status entered = EnterBootLoader(
      link_,
      [this] {
        // Stamped inside the callback before its pause, so the disk deadline and the settle time
        // measure from this moment rather than from when the call began.
        entry_ = clock_.Now();
        sink_.Wait(kAfterEntryWait, "The controller restarts into its boot loader");
      },
      &sink_);
  if (!entered) return entered.error();
  return Entry::kEntered;
}

bool FirmwareUpdate::WaitForDisk(std::chrono::seconds wait) {
  sink_.Tell({.note = UpdateNote::kWaitingForDisk, .count = Count(wait)});
  // With an entry, time already spent entering uses up part of the wait; without one, the full
  // wait starts now.
  const auto deadline = entry_.value_or(clock_.Now()) + wait;
  // Bounded by the clock and by a count, so a clock that stands still cannot hang us.
  for (auto polls = wait / kDiskPollInterval + 1;; --polls) {
    // The disk is checked before the deadline test, so a disk already present succeeds even with a
    // zero wait. For example, a 20 s wait over a 1 s interval starts polls at 21, allowing at most
    // 22 checks and 21 waits even if the clock never moves.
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
  const CollectedVolumes collected =
      CollectVolumes(finder_, clock_, sink_, [this](const Volume& disk, bool mounted) {
        sink_.Tell(
            {.note = mounted ? UpdateNote::kMounted : UpdateNote::kDiskNotMounted, .volume = disk});
      });
  report.problems = collected.problems;
  bool allCopied = true;
  for (const Volume& volume : collected.volumes) {
    // Volumes that are not boot disks reach seen with no outcome and are otherwise skipped.
    if (!IsBootLoaderLabel(volume.label)) {
      if (seen) seen(volume, nullptr);
      continue;
    }
    report.found = true;
    sink_.Tell({.note = UpdateNote::kBootDisk, .volume = volume});
    const Result<CopiedImage> copied = CopyImageToDisk(imagePath, volume.mountPoint, method);
    if (seen) seen(volume, &copied);
    if (!copied.ok()) {
      allCopied = false;
      // Only the first failure is kept; later disks are still tried.
      if (!report.failure) report.failure = copied.error();
      continue;
    }
    sink_.Tell({.note = UpdateNote::kWritten, .path = copied->targetPath});
    if (copied->diskLeft) sink_.Tell({.note = UpdateNote::kDiskLeft});
    finder_.AfterCopy(volume);
  }
  // With no boot disk at all, allCopied stays true but copied is false.
  report.copied = report.found && allCopied;
  return report;
}

void FirmwareUpdate::Settle() {
  // Without a recorded entry (the controller was found in its boot loader some other way) the
  // controller gets the full time.
  const auto now = clock_.Now();
  const auto rest = RemainingSettleTime(entry_.value_or(now), now);
  if (rest.count() <= 0) return;
  // The remaining milliseconds are rounded up to whole seconds by (count + 999) / 1000, so 1500 ms
  // is told as 2.
  sink_.Tell(
      {.note = UpdateNote::kSettling, .count = static_cast<uint64_t>((rest.count() + 999) / 1000)});
  sink_.Wait(rest, "The controller restarts with the new firmware");
}

VerifyResult FirmwareUpdate::Verify(std::chrono::seconds wait) {
  // A controller that is not back skips every read.
  if (std::optional<VerifyResult> notBack = WaitForController(wait)) return *notBack;
  return CheckController();
}

std::optional<VerifyResult> FirmwareUpdate::WaitForController(std::chrono::seconds wait) {
  sink_.Tell({.note = UpdateNote::kWaitingForController, .count = Count(wait)});
  // Unlike WaitForDisk, this deadline counts from the call, not from the entry; the poll bound
  // works the same way.
  const auto deadline = clock_.Now() + wait;
  for (auto polls = wait / kDiskPollInterval + 1;; --polls) {
    if (ControllerOnBus(link_)) break;
    const auto now = clock_.Now();
    if (polls <= 0 || now >= deadline) {
      VerifyResult notBack;
      notBack.verdict = Verdict::kNotBack;
      notBack.failure = Fault(ErrorKind::kTimedOut, ErrorDetail::kNotBack);
      // size carries the wait in seconds for the error's wording.
      notBack.failure->size = Count(wait);
      return notBack;
    }
    constexpr const char* kWhat = "Waiting for the controller to come back";
    sink_.Remaining(kWhat, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    sink_.Wait(kDiskPollInterval, kWhat);
  }
  return std::nullopt;
}

VerifyResult FirmwareUpdate::CheckController() {
  VerifyResult result;
  // Copied in first, so every verdict, failing or not, carries the version before.
  result.versionBefore = versionBefore_;
  ControllerService service(link_, target_);
  const DeviceOutcome<ChecksumResult> checksum = service.ReadChecksum();
  // The version is read only after a good checksum read, so a failed checksum read is the status
  // that gets reported.
  const DeviceOutcome<VersionField> field =
      checksum.ok() ? service.ReadVersionField() : DeviceOutcome<VersionField>{};
  const auto fails = [&result](Verdict verdict, Error error) {
    result.verdict = verdict;
    result.failure = std::move(error);
    return result;
  };
  if (!checksum.ok() || !field.ok()) {
    // Whichever read failed supplies the status: the checksum's, or the version field's when the
    // checksum was read.
    return fails(
        Verdict::kUnreadable,
        Unreadable(link_, checksum.ok() ? static_cast<const DeviceStatus&>(field) : checksum,
                   ErrorDetail::kBackUnreadable));
  }
  result.version = ShownVersionText(field.value, field.value.size());
  result.checksum = checksum.value;
  // Checks run in a fixed order (checksum, version, parameter area), and the first that fails
  // decides the verdict.
  if (!checksum.value.pass) {
    Error error = Fault(ErrorKind::kMismatch, ErrorDetail::kBackChecksumFails);
    error.subject = result.version;
    error.numbers = {checksum.value.HardwareWord(), checksum.value.SoftwareWord()};
    return fails(Verdict::kChecksumFails, std::move(error));
  }
  // Without an image version, the version comparison is skipped.
  if (imageVersion_ && result.version != *imageVersion_) {
    Error error = Fault(ErrorKind::kMismatch, ErrorDetail::kBackOtherVersion);
    error.subject = result.version;
    error.names = {*imageVersion_};
    return fails(Verdict::kOtherVersion, std::move(error));
  }
  // The area is read and compared only when the image's bytes were kept by CheckImage.
  if (!imageBytes_.empty()) {
    const DeviceOutcome<ParameterImage> area = service.ReadArea();
    if (!area.ok()) {
      return fails(Verdict::kUnreadable, Unreadable(link_, area, ErrorDetail::kBackAreaUnreadable));
    }
    result.area = area.value;
    if (const ImageComparison compared = CompareWithImage(imageBytes_, checksum.value, area.value);
        !compared.same()) {
      return fails(Verdict::kNotTaken, NotTaken(compared));
    }
  }
  result.verdict = Verdict::kUpdated;
  return result;
}

namespace {

Status CheckStep(FirmwareUpdate& update, const UpdatePlan& plan) {
  UpdateSink& sink = update.sink();
  const ImageCheckResult checked = update.CheckImage(plan.imagePath);
  if (!checked.ok()) {
    // A failed check stops the run unless the sink accepts the image; then kForced is told and the
    // run goes on.
    if (!sink.UseFailedImage(checked)) return ImageCheckError(checked);
    sink.Tell({.note = UpdateNote::kForced, .checked = &checked});
  }
  std::error_code error;
  // The size note is best effort; a size that cannot be read is not an error.
  const uintmax_t size = std::filesystem::file_size(plan.imagePath, error);
  if (!error) sink.Tell({.note = UpdateNote::kImageSize, .path = plan.imagePath, .count = size});
  return {};
}

Status CopyStep(FirmwareUpdate& update, const UpdatePlan& plan) {
  UpdateSink& sink = update.sink();
  const DiskCopyReport copied =
      update.CopyToBootDisks(plan.imagePath, plan.method,
                             [&sink](const Volume& volume, const Result<CopiedImage>* outcome) {
                               sink.Seen(volume, outcome);
                             });
  sink.Copied(copied);
  if (!copied.found) {
    // No boot disk: the first mount problem if there was one, else kBootDiskGone.
    return copied.problems.empty() ? Fault(ErrorKind::kNoDevice, ErrorDetail::kBootDiskGone)
                                   : copied.problems.front();
  }
  if (!copied.copied) {
    // A copy that failed, whatever the reason, is the disk's: the image was checked before.
    Error failed = copied.failure.value_or(Fault(ErrorKind::kFile, ErrorDetail::kNone));
    failed.kind = ErrorKind::kFile;
    return failed;
  }
  return {};
}

Status VerifyStep(FirmwareUpdate& update, UpdateDone& done) {
  UpdateSink& sink = update.sink();
  VerifyResult verified = update.CheckController();
  sink.Verified(verified);
  if (!verified.ok()) {
    Error failed = verified.failure.value_or(Fault(ErrorKind::kMismatch, ErrorDetail::kNone));
    // A controller that came back but could not be read: the transfer failed, whatever the link.
    if (verified.verdict == Verdict::kUnreadable) failed.kind = ErrorKind::kTransfer;
    return failed;
  }
  sink.Tell({.note = UpdateNote::kUpdated, .verified = &verified});
  done.verified = std::move(verified);
  return {};
}

// One step of the list; stop is set when the run ends early with success (no verification).
Status RunStep(UpdateStep step, FirmwareUpdate& update, const UpdatePlan& plan, UpdateDone& done,
               bool& stop) {
  UpdateSink& sink = update.sink();
  switch (step) {
    case UpdateStep::kCheck:
      return CheckStep(update, plan);
    case UpdateStep::kBackUp: {
      const Result<std::string> backup = update.BackUp(plan.backup, plan.verify, plan.backupFolder);
      // When the sink agrees to go on after a failure, backupPath stays empty.
      if (backup) {
        done.backupPath = *backup;
      } else if (!sink.GoOnWithoutBackup(backup.error())) {
        return backup.error();
      }
      return {};
    }
    case UpdateStep::kEnter: {
      Result<Entry> entry = update.Enter();
      if (!entry) return entry.error();
      // Recorded only on success, so entry stays empty when kEnter fails or did not run.
      done.entry = *entry;
      return {};
    }
    case UpdateStep::kWaitForDisk:
      if (update.WaitForDisk(plan.diskWait)) return {};
      {
        Error error = Fault(ErrorKind::kTimedOut, ErrorDetail::kNoBootDisk);
        error.size = Count(plan.diskWait);
        return error;
      }
    case UpdateStep::kCopy:
      return CopyStep(update, plan);
    case UpdateStep::kSettle:
      update.Settle();
      sink.Tell({.note = UpdateNote::kFinished});
      // Without verify, stop ends the loop here, so WaitForController and Verify never run.
      stop = !plan.verify;
      return {};
    case UpdateStep::kWaitForController:
      if (std::optional<VerifyResult> notBack = update.WaitForController(plan.verifyWait)) {
        // The not-back result reaches the sink before the run fails, as it does after a real
        // check.
        sink.Verified(*notBack);
        return notBack->failure.value_or(Fault(ErrorKind::kTimedOut, ErrorDetail::kNotBack));
      }
      return {};
    case UpdateStep::kVerify:
      return VerifyStep(update, done);
  }
  return {};
}

}  // namespace

Result<UpdateDone> RunUpdateSteps(FirmwareUpdate& update, const UpdatePlan& plan, UpdateStep first,
                                  UpdateStep last) {
  UpdateDone done;
  int weightDone = 0;
  for (const UpdateStepInfo& info : kUpdateSteps) {
    const int before = weightDone;
    // Weight is added before the range check, so before sums all earlier steps in the list,
    // including skipped ones; for example, starting at kEnter reports before = 10 (2 + 8).
    weightDone += info.weight;
    if (info.step < first || info.step > last) continue;
    update.sink().Begins(info, before);
    bool stop = false;
    if (Status ran = RunStep(info.step, update, plan, done, stop); !ran) return ran.error();
    // stop is set only by kSettle, and only without verify.
    if (stop) break;
  }
  return done;
}

namespace {

// touchctl's side of the update: the caller's sink for everything it hears, the options for
// its answers (--force uses an image that fails its checks; a backup is never gone without),
// and the step that ran last.
class CommandLineAnswers final : public UpdateSink {
 public:
  CommandLineAnswers(UpdateSink& out, bool force) : out_(out), force_(force) {}
  void Tell(const UpdateEvent& event) override { out_.Tell(event); }
  void Wait(std::chrono::milliseconds duration, std::string_view what) override {
    out_.Wait(duration, what);
  }
  void Begins(const UpdateStepInfo& info, int done) override {
    // Records the last step begun, which RunFirmwareUpdate reads after a failure.
    step = info.step;
    out_.Begins(info, done);
  }
  void Remaining(std::string_view what, std::chrono::milliseconds left) override {
    out_.Remaining(what, left);
  }
  // Only the image question is answered from options. GoOnWithoutBackup, Seen and Copied are not
  // overridden, so they keep UpdateSink's defaults (no, and nothing heard) and never reach out_.
  bool UseFailedImage(const ImageCheckResult& checked) override {
    (void)checked;
    return force_;
  }
  void Verified(const VerifyResult& result) override { out_.Verified(result); }

  UpdateStep step = UpdateStep::kCheck;

 private:
  UpdateSink& out_;
  bool force_;
};

}  // namespace

Result<UpdateDone> RunFirmwareUpdate(DeviceLink& link, BootDiskFinder& finder, Clock& clock,
                                     UpdateSink& sink, const UpdateOptions& options) {
  // Loaded only to fail early on an unusable file; the bytes are dropped, and CheckStep checks the
  // image again by its path.
  if (const Result<std::vector<uint8_t>> image = LoadImageForCopy(options.imagePath); !image) {
    return image.error();
  }
  CommandLineAnswers answers(sink, options.force);
  // target is left at its default of 0.
  FirmwareUpdate update(link, finder, clock, answers);
  update.Start();
  const UpdatePlan plan{.imagePath = options.imagePath,
                        .backup = options.backup,
                        .backupFolder = {},
                        .diskWait = options.diskWait,
                        .method = options.method,
                        .verify = options.verify,
                        .verifyWait = options.verifyWait};
  Result<UpdateDone> done = RunUpdateSteps(update, plan);
  // Saving the backup failed, and touchctl never goes on without one unless told to.
  if (!done && answers.step == UpdateStep::kBackUp && done.kind() == ErrorKind::kFile) {
    Error declined = done.error();
    declined.kind = ErrorKind::kDeclined;
    return declined;
  }
  return done;
}

}  // namespace touch
