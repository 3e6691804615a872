// One firmware update, step by step, as both the window's Connect / Update Firmware and
// touchctl update run it: check the image, back up the parameter area, enter the boot loader
// (or find the controller already there), wait for its disk, copy, give the controller its
// restart time, then see that it came back with the image's firmware.
#pragma once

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

// Where an update reports as it goes: a job's sink (every pause, each step as a sentence,
// the questions) that also hears how long a wait may still last.
class UpdateSink : public JobSink {
 public:
  // Polling towards a deadline: what is awaited and how long is left at most.
  virtual void Remaining(std::string_view what, std::chrono::milliseconds left) {
    (void)what;
    (void)left;
  }
};

inline constexpr std::chrono::seconds kDefaultDiskWait{20};
inline constexpr std::chrono::seconds kDefaultVerifyWait{20};
inline constexpr const char* kNothingToBackUp =
    "The controller is in its boot loader: it has no parameters to read, so there is no backup.";

struct BackupStep {
  bool ok = true;           // false: the backup could not be made (reason); nothing was sent
  bool readFailed = false;  // with !ok: the controller's area could not be read, not saved
  bool noDevice = false;    // nothing could be read because no controller opened (entry says why)
  std::string reason;
  std::string path;  // the backup written, "" for none
};

enum class Entry { kEntered, kAlreadyInBootLoader };

struct DiskCopyReport {
  bool found = false;                 // at least one boot-loader disk was there
  bool copied = false;                // every boot-loader disk found took the image
  std::vector<std::string> problems;  // disks that could not be mounted
  std::string failure;                // the first failed copy's reason
};
// Every volume looked at, in order; copied is set for the boot-loader disks only.
using VolumeSeen = std::function<void(const Volume& volume, const CopyOutcome* copied)>;

// kNotTaken: the version matches, but the checksum words or the parameter area are not the
// image's (a parameter-only image the boot loader did not take).
enum class Verdict { kUpdated, kNotBack, kUnreadable, kChecksumFails, kOtherVersion, kNotTaken };
struct VerifyResult {
  Verdict verdict = Verdict::kNotBack;
  std::string message;  // "Firmware updated: version X (was Y), checksum PASS", or what is wrong
  std::string version;  // what the controller reports now, as shown
  bool ok() const { return verdict == Verdict::kUpdated; }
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
  // controller in its boot loader has nothing to read: said, and ok.
  // folder: where backups go (empty: BackupFolder()).
  BackupStep BackUp(bool takeBackup, bool readVersion, const std::filesystem::path& folder = {});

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

// touchctl update: the whole sequence in one go.
struct UpdateOptions {
  std::string imagePath;
  std::chrono::seconds diskWait = kDefaultDiskWait;
  CopyMethod method = CopyMethod::kDeleteAndCopy;
  bool force = false;  // go on with an image that fails its checks (CheckFirmwareImage)
  bool backup = true;  // save the parameter area first
  bool verify = true;  // wait for the controller and check what came back
  std::chrono::seconds verifyWait = kDefaultVerifyWait;
};
struct UpdateResult {
  bool ok = false;
  std::string reason;          // on failure, one sentence
  bool imageRejected = false;  // the image failed a check; nothing was sent
  bool backupFailed = false;   // the backup could not be written; nothing was sent
  std::string backupPath;
  std::optional<VerifyResult> verified;  // with options.verify, once the copy went through
};
[[nodiscard]] UpdateResult RunFirmwareUpdate(DeviceLink& link, BootDiskFinder& finder, Clock& clock,
                                             UpdateSink& sink, const UpdateOptions& options);

}  // namespace touch
