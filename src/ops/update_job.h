// One firmware update, step by step, as both the window's Connect / Update Firmware and
// touchctl update run it: check the image, back up the parameter area, enter the boot loader
// (or find the controller already there), wait for its disk, copy, give the controller its
// restart time, then see that it came back with the image's firmware.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "device/link.h"
#include "device/waiter.h"
#include "firmware/boot_disk.h"
#include "firmware/clock.h"
#include "firmware/firmware_copy.h"
#include "firmware/image_check.h"
#include "ops/jobs.h"

namespace touch {

inline constexpr std::chrono::seconds kDefaultDiskWait{20};
inline constexpr std::chrono::seconds kDefaultVerifyWait{20};
enum class Entry { kEntered, kAlreadyInBootLoader };

struct DiskCopyReport {
  bool found = false;              // at least one boot-loader disk was there
  bool copied = false;             // every boot-loader disk found took the image
  std::vector<Error> problems;     // disks that could not be mounted
  std::optional<Error> failure{};  // the first failed copy's error
};
// Every volume looked at, in order; copied is set for the boot-loader disks only.
using VolumeSeen = std::function<void(const Volume& volume, const Result<CopiedImage>* copied)>;

// kNotTaken: the version matches, but the checksum words or the parameter area are not the
// image's (a parameter-only image the boot loader did not take).
enum class Verdict { kUpdated, kNotBack, kUnreadable, kChecksumFails, kOtherVersion, kNotTaken };
struct VerifyResult {
  Verdict verdict = Verdict::kNotBack;
  std::string version;                         // what the controller reports now, as shown
  std::optional<std::string> versionBefore{};  // what it reported before the update, if read
  // What the check read from the controller that came back: its checksum words, and its
  // parameter area when the check compared it with the image.
  std::optional<ChecksumResult> checksum{};
  std::optional<ParameterImage> area{};
  // Unless kUpdated: what is wrong, as the run's error (kind, detail and facts).
  std::optional<Error> failure{};
  bool ok() const { return verdict == Verdict::kUpdated; }
};

// The update, declared once: its steps in the order they run, each with its share of the whole
// (of kUpdateWeight, by how long it usually takes). Both front ends run this list: touchctl
// update in one go, the window in two presses (Connect up to kEnter, Update Firmware the rest).
enum class UpdateStep {
  kCheck,              // the image's checks
  kBackUp,             // the parameter area saved as a backup
  kEnter,              // the entry report, or the controller found in its boot loader
  kWaitForDisk,        // the boot loader's disk appears
  kCopy,               // the image copied to every boot-loader disk
  kSettle,             // the controller's restart time
  kWaitForController,  // the controller back on the bus
  kVerify,             // its checksum, version and parameters compared with the image
};
struct UpdateStepInfo {
  UpdateStep step;
  int weight;
  std::string_view title;
};
inline constexpr std::array<UpdateStepInfo, 8> kUpdateSteps{{
    {UpdateStep::kCheck, 2, "Checking the image"},
    {UpdateStep::kBackUp, 8, "Saving the parameters as a backup"},
    {UpdateStep::kEnter, 5, "Entering the boot loader"},
    {UpdateStep::kWaitForDisk, 15, "Waiting for the boot-loader disk"},
    {UpdateStep::kCopy, 15, "Copying the image"},
    {UpdateStep::kSettle, 35, "The controller restarts with the new firmware"},
    {UpdateStep::kWaitForController, 15, "Waiting for the controller to come back"},
    {UpdateStep::kVerify, 5, "Checking what the controller runs"},
}};
inline constexpr int kUpdateWeight = [] {
  int total = 0;
  for (const UpdateStepInfo& info : kUpdateSteps) total += info.weight;
  return total;
}();

// What an update tells as it goes, for the front ends to word (touchctl prints a line each).
enum class UpdateNote {
  kForced,                // the image failed a check (checked) and is used all the same
  kImageSize,             // the image at path holds count bytes
  kNothingToBackUp,       // the controller is in its boot loader: nothing to read, no backup
  kBackedUp,              // the parameters were saved as a backup at path
  kAlreadyInBootLoader,   // no entry report: the controller waits in its boot loader already
  kEntering,              // the entry report goes out
  kWaitingForDisk,        // for at most count seconds
  kDiskNotMounted,        // a boot-loader disk is there but not mounted yet
  kMounted,               // volume was mounted (at its mountPoint)
  kBootDisk,              // volume is a boot-loader disk; the image goes there
  kWritten,               // the image was written to path and flushed
  kDiskLeft,              // the disk left right after the write: the controller restarts
  kSettling,              // the controller is given count seconds to restart
  kFinished,              // the copy and the restart time are over
  kWaitingForController,  // for at most count seconds
  kUpdated,               // verified: the controller runs the image
};
struct UpdateEvent {
  UpdateNote note;
  std::string path{};
  uint64_t count = 0;
  Volume volume{};
  const ImageCheckResult* checked = nullptr;
  const VerifyResult* verified = nullptr;
};

// Where an update reports as it goes and whom it asks: a job's sink (every pause) that also
// hears what happens (Tell), which step begins, how long a wait may still last, the volumes the
// copy looked at and the verdict, and answers the update's own questions.
class UpdateSink : public JobSink {
 public:
  virtual void Tell(const UpdateEvent& event) { (void)event; }
  // A step of kUpdateSteps begins; done is the weight of the steps before it in the list.
  virtual void Begins(const UpdateStepInfo& step, int done) {
    (void)step;
    (void)done;
  }
  // Polling towards a deadline: what is awaited and how long is left at most.
  virtual void Remaining(std::string_view what, std::chrono::milliseconds left) {
    (void)what;
    (void)left;
  }
  // The image failed a check: true to update with it all the same (touchctl's --force, the
  // window's "Update anyway"). No, the default, sends nothing.
  [[nodiscard]] virtual bool UseFailedImage(const ImageCheckResult& checked) {
    (void)checked;
    return false;
  }
  // No backup could be made (why: kFile when the area was read but could not be saved, else
  // the read's kind): true to enter the boot loader without one. No, the default, sends nothing.
  [[nodiscard]] virtual bool GoOnWithoutBackup(const Error& why) {
    (void)why;
    return false;
  }
  // Every volume the copy looked at (copied: a boot-loader disk's outcome), then its report.
  virtual void Seen(const Volume& volume, const Result<CopiedImage>* copied) {
    (void)volume;
    (void)copied;
  }
  virtual void Copied(const DiskCopyReport& report) { (void)report; }
  // What the check after the restart found, whether or not the update went through.
  virtual void Verified(const VerifyResult& result) { (void)result; }
};

class FirmwareUpdate {
 public:
  // target: the controller's address behind the bridge (Session::controllerTarget).
  FirmwareUpdate(DeviceLink& link, BootDiskFinder& finder, Clock& clock, UpdateSink& sink,
                 uint8_t target = 0)
      : link_(link), finder_(finder), clock_(clock), sink_(sink), target_(target) {}

  // Forgets what an earlier update left (entry time, versions).
  void Start();

  // The image's checks; the image's version is kept for Verify.
  ImageCheckResult CheckImage(const std::string& path);

  // Saves the parameter area as a backup (when takeBackup) and keeps the version text as it is
  // now for Verify's "was" (read on its own when readVersion and there is no backup). A
  // controller in its boot loader has nothing to read: told, and ok; so is one that cannot be
  // opened (entering the boot loader says why). folder: where backups go (empty:
  // BackupFolder()). The backup's path ("" when none was made), or why none could be: kFile
  // when the area was read but not saved, else the read's kind.
  Result<std::string> BackUp(bool takeBackup, bool readVersion,
                             const std::filesystem::path& folder = {});

  // The entry report and the pause after it, or, when no controller answers but a boot-loader
  // disk is present, nothing (the copy is what the boot loader waits for).
  // Fails as EnterBootLoader does.
  Result<Entry> Enter();

  // Polls for a boot-loader disk, mounted or not, for at most wait from the entry.
  bool WaitForDisk(std::chrono::seconds wait);

  // Gives an unmounted boot-loader disk its time to be mounted, then copies the image to every
  // boot-loader disk among the mounted volumes.
  DiskCopyReport CopyToBootDisks(const std::string& imagePath, CopyMethod method,
                                 const VolumeSeen& seen = {});

  // Waits until kUpdateSettleTime has passed since the entry (the full time without one).
  void Settle();

  // Waits (at most wait) for the controller to come back on the bus, then reads its checksum
  // words, version text and parameter area and compares them with the checked image.
  VerifyResult Verify(std::chrono::seconds wait);
  // Verify's two halves: the wait (kNotBack when it did not come back), then the comparison.
  std::optional<VerifyResult> WaitForController(std::chrono::seconds wait);
  VerifyResult CheckController();

  UpdateSink& sink() { return sink_; }

 private:
  DeviceLink& link_;
  BootDiskFinder& finder_;
  Clock& clock_;
  UpdateSink& sink_;
  uint8_t target_;
  std::optional<std::chrono::steady_clock::time_point> entry_;
  std::optional<std::string> versionBefore_;
  std::optional<std::string> imageVersion_;
  std::vector<uint8_t> imageBytes_;  // the checked image, compared with what came back
};

struct UpdatePlan {
  std::string imagePath;
  bool backup = true;                  // save the parameter area first
  std::filesystem::path backupFolder;  // empty: BackupFolder()
  std::chrono::seconds diskWait = kDefaultDiskWait;
  CopyMethod method = CopyMethod::kDeleteAndCopy;
  bool verify = true;  // wait for the controller and check what came back
  std::chrono::seconds verifyWait = kDefaultVerifyWait;
};
struct UpdateDone {
  std::string backupPath;                // "" for none
  std::optional<Entry> entry;            // when kEnter ran
  std::optional<VerifyResult> verified;  // when kVerify ran
};
// Runs the steps of kUpdateSteps from first to last, in the list's order, on the update's sink
// (Begins before each). A step that fails ends the run with its error: kBadInput for an image
// the sink would not use, kFile or the read's kind for a backup it would not go without, the
// entry's kind, kTimedOut for a disk or a controller that did not appear in time, kNoDevice for a
// disk gone before the copy, kFile for a copy that failed, kMismatch or kTransfer for what the
// controller holds afterwards. Without plan.verify the run ends after kSettle.
[[nodiscard]] Result<UpdateDone> RunUpdateSteps(FirmwareUpdate& update, const UpdatePlan& plan,
                                                UpdateStep first = UpdateStep::kCheck,
                                                UpdateStep last = UpdateStep::kVerify);

// touchctl update: the whole list in one go.
struct UpdateOptions {
  std::string imagePath;
  std::chrono::seconds diskWait = kDefaultDiskWait;
  CopyMethod method = CopyMethod::kDeleteAndCopy;
  bool force = false;  // go on with an image that fails its checks (CheckFirmwareImage)
  bool backup = true;  // save the parameter area first
  bool verify = true;  // wait for the controller and check what came back
  std::chrono::seconds verifyWait = kDefaultVerifyWait;
};
// The value: the backup's path and, with options.verify, what the check found. A failure's
// kind says what touchctl does: kBadInput for an image that cannot be used or fails a check
// (nothing was sent), kDeclined for a backup that could not be written (nothing was sent), else
// the failing step's kind as RunUpdateSteps gives it; the sink's Begins names the step. The
// check after the restart reaches sink.Verified whether or not the update went through.
[[nodiscard]] Result<UpdateDone> RunFirmwareUpdate(DeviceLink& link, BootDiskFinder& finder,
                                                   Clock& clock, UpdateSink& sink,
                                                   const UpdateOptions& options);

}  // namespace touch
