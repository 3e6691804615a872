#include "ops/update_job.h"

#include "model/codec.h"
#include "model/version_text.h"
#include "ops/backups.h"
#include "ops/controller_service.h"
#include "ops/jobs.h"
#include "ops/update_verify.h"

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
  entry_.reset();
  versionBefore_.reset();
  imageVersion_.reset();
  imageBytes_.clear();
}

ImageCheckResult FirmwareUpdate::CheckImage(const std::string& path) {
  ImageCheckResult checked = CheckFirmwareImage(path);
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
  if (!takeBackup && !readVersion) return std::string();
  if (!ControllerOnBus(link_)) {
    if (BootDiskPresent(finder_)) sink_.Step(kNothingToBackUp);
    return std::string();
  }
  ControllerService service(link_, target_);
  if (!takeBackup) {
    const DeviceOutcome<VersionField> field = service.ReadVersionField();
    if (field.ok()) versionBefore_ = ShownVersionText(field.value, field.value.size());
    return std::string();
  }
  const ControllerBackup backup = BackUpController(service, folder);
  // No link, no backup to take; but a controller another program holds is there, and the
  // update must not go on without its backup once that program lets go.
  if (!backup.read.linked() && backup.read.connect != ConnectResult::kBusy) return std::string();
  if (!backup.read.ok()) {
    return DeviceError(link_, backup.read, FailedStep::kUpdateBackUp);
  }
  versionBefore_ = FirmwareVersion(backup.area, View::kEngineering);
  if (!backup.saved) return Error{ErrorKind::kFile, backup.saved.message()};
  sink_.Step("Saved the parameters as a backup (touchctl backups lists it).");
  return *backup.saved;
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
  const CollectedVolumes collected =
      CollectVolumes(finder_, clock_, sink_, [this](std::string_view line) { sink_.Step(line); });
  report.problems = collected.problems;
  bool allCopied = true;
  for (const Volume& volume : collected.volumes) {
    if (!IsBootLoaderLabel(volume.label)) {
      if (seen) seen(volume, nullptr);
      continue;
    }
    report.found = true;
    sink_.Step("Boot-loader disk " + volume.device + " at " + volume.mountPoint + " (" +
               volume.label + ").");
    const Result<CopiedImage> copied = CopyImageToDisk(imagePath, volume.mountPoint, method);
    if (seen) seen(volume, &copied);
    if (!copied.ok()) {
      allCopied = false;
      if (report.failure.empty()) report.failure = copied.message();
      continue;
    }
    sink_.Step("Wrote and flushed " + copied->targetPath + ".");
    if (!copied->note.empty()) sink_.Step(copied->note);
    finder_.AfterCopy(volume);
  }
  report.copied = report.found && allCopied;
  return report;
}

void FirmwareUpdate::Settle() {
  // Without a recorded entry (the controller was found in its boot loader some other way) the
  // controller gets the full time.
  const auto now = clock_.Now();
  const auto rest = RemainingSettleTime(entry_.value_or(now), now);
  if (rest.count() <= 0) return;
  sink_.Step("Giving the controller " + std::to_string((rest.count() + 999) / 1000) +
             " s to restart.");
  sink_.Wait(rest, "The controller restarts with the new firmware");
}

VerifyResult FirmwareUpdate::Verify(std::chrono::seconds wait) {
  if (std::optional<VerifyResult> notBack = WaitForController(wait)) return *notBack;
  return CheckController();
}

std::optional<VerifyResult> FirmwareUpdate::WaitForController(std::chrono::seconds wait) {
  sink_.Step("Waiting up to " + Seconds(wait) + " for the controller to come back.");
  const auto deadline = clock_.Now() + wait;
  for (auto polls = wait / kDiskPollInterval + 1;; --polls) {
    if (ControllerOnBus(link_)) break;
    const auto now = clock_.Now();
    if (polls <= 0 || now >= deadline) {
      return VerifyResult{
          .verdict = Verdict::kNotBack,
          .message = "The controller did not come back on the bus within " + Seconds(wait) +
                     " of the update: unplug it and plug it in again; if it stays away, it is "
                     "in its boot loader and the update can be run again.",
          .version = {}};
    }
    constexpr const char* kWhat = "Waiting for the controller to come back";
    sink_.Remaining(kWhat, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    sink_.Wait(kDiskPollInterval, kWhat);
  }
  return std::nullopt;
}

VerifyResult FirmwareUpdate::CheckController() {
  VerifyResult result;
  ControllerService service(link_, target_);
  const DeviceOutcome<ChecksumResult> checksum = service.ReadChecksum();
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
  result.checksum = checksum.value;
  if (!checksum.value.pass) {
    result.verdict = Verdict::kChecksumFails;
    result.message = "The controller came back with version " + InSentence(result.version) +
                     ", but its checksum fails (" + FormatChecksum(checksum.value).text +
                     "): the firmware it holds is not whole. Run the update again with a good "
                     "image.";
    return result;
  }
  if (imageVersion_ && result.version != *imageVersion_) {
    result.verdict = Verdict::kOtherVersion;
    result.message = "The controller came back with version " + InSentence(result.version) +
                     ", not the image's " + InSentence(*imageVersion_) +
                     ": it did not take the image. Run the update again.";
    return result;
  }
  if (!imageBytes_.empty()) {
    const DeviceOutcome<ParameterImage> area = service.ReadArea();
    if (!area.ok()) {
      result.verdict = Verdict::kUnreadable;
      result.message =
          DeviceFailureText(link_, area, "The controller came back, but reading its parameters");
      return result;
    }
    result.area = area.value;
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

namespace {

Status CheckStep(FirmwareUpdate& update, const UpdatePlan& plan) {
  UpdateSink& sink = update.sink();
  const ImageCheckResult checked = update.CheckImage(plan.imagePath);
  if (!checked.ok()) {
    if (!sink.UseFailedImage(checked)) return Error{ErrorKind::kBadInput, checked.reason};
    sink.Step(checked.reason + " Going on as forced.");
  }
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(plan.imagePath, error);
  if (!error) sink.Step("Image " + plan.imagePath + ": " + std::to_string(size) + " bytes.");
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
    return Error{ErrorKind::kNoDevice,
                 copied.problems.empty()
                     ? std::string("The boot-loader disk went away before it could be written.")
                     : copied.problems.front()};
  }
  if (!copied.copied) return Error{ErrorKind::kFile, "NG: " + copied.failure};
  return {};
}

Status VerifyStep(FirmwareUpdate& update, UpdateDone& done) {
  UpdateSink& sink = update.sink();
  VerifyResult verified = update.CheckController();
  sink.Verified(verified);
  if (!verified.ok()) {
    return Error{
        verified.verdict == Verdict::kUnreadable ? ErrorKind::kTransfer : ErrorKind::kMismatch,
        verified.message};
  }
  sink.Step(verified.message);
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
      done.entry = *entry;
      return {};
    }
    case UpdateStep::kWaitForDisk:
      if (update.WaitForDisk(plan.diskWait)) return {};
      return Error{ErrorKind::kTimedOut, "No boot-loader disk (label \"" +
                                             std::string(kBootLoaderLabel) +
                                             "\") appeared within " + Seconds(plan.diskWait) +
                                             ": check that the controller restarted."};
    case UpdateStep::kCopy:
      return CopyStep(update, plan);
    case UpdateStep::kSettle:
      update.Settle();
      sink.Step("Update firmware finish !");
      stop = !plan.verify;
      return {};
    case UpdateStep::kWaitForController:
      if (std::optional<VerifyResult> notBack = update.WaitForController(plan.verifyWait)) {
        sink.Verified(*notBack);
        return Error{ErrorKind::kTimedOut, notBack->message};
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
    weightDone += info.weight;
    if (info.step < first || info.step > last) continue;
    update.sink().Begins(info, before);
    bool stop = false;
    if (Status ran = RunStep(info.step, update, plan, done, stop); !ran) return ran.error();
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
  void Step(std::string_view line) override { out_.Step(line); }
  void Wait(std::chrono::milliseconds duration, std::string_view what) override {
    out_.Wait(duration, what);
  }
  void Begins(const UpdateStepInfo& info, int done) override {
    step = info.step;
    out_.Begins(info, done);
  }
  void Remaining(std::string_view what, std::chrono::milliseconds left) override {
    out_.Remaining(what, left);
  }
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
  if (const Result<std::vector<uint8_t>> image = LoadImageForCopy(options.imagePath); !image) {
    return image.error();
  }
  CommandLineAnswers answers(sink, options.force);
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
