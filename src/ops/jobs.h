// The jobs both front ends run, each written once: they take typed values and a sink, and
// answer with a Result. The window's handlers and touchctl's commands only turn controls or
// options into these values and the results into words.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "device/controller.h"
#include "device/link.h"
#include "device/waiter.h"
#include "model/catalogue.h"
#include "model/general_settings.h"
#include "ops/controller_service.h"
#include "ops/user_settings_change.h"

namespace touch {

// The steps of a write that went through, in order.
enum class WriteStep { kBackedUp, kErased, kSet, kBurnt, kReadBack };

// The questions a job asks its user, each about the error that raised it.
enum class QuestionKind {
  kWriteWithoutBackup,  // the backup before a write could not be saved: write anyway?
  // The controller holds other parameters than the pages were made from (another program
  // changed it since): write the pages' values over them? Only the window asks it.
  kWriteOverChanges,
};
struct Question {
  QuestionKind kind;
  Error about;
};

// Where a job reports as it goes and whom it asks. Wait is every pause (the window's progress
// dialog, touchctl's sleep, an instant one in tests).
class JobSink : public Waiter {
 public:
  // A step of a write went through (the window undoes a choice that never reached the
  // controller).
  virtual void Reached(WriteStep step) { (void)step; }
  // A backup was written before the controller's parameters were touched.
  virtual void BackedUp(const std::string& path) { (void)path; }
  // A yes/no question for the user, with No the safe answer: the window's dialog (worded by
  // the front end), touchctl's --force/--yes, a scripted answer in tests.
  [[nodiscard]] virtual bool Ask(const Question& question) {
    (void)question;
    return false;
  }
};

// A sink over a Waiter that answers every question with a fixed answer.
class WaiterSink final : public JobSink {
 public:
  explicit WaiterSink(Waiter& waiter, bool answer = false) : waiter_(waiter), answer_(answer) {}
  void Wait(std::chrono::milliseconds duration, std::string_view what) override {
    waiter_.Wait(duration, what);
  }
  bool Ask(const Question& question) override {
    (void)question;
    return answer_;
  }

 private:
  Waiter& waiter_;
  bool answer_;
};

// The one place where the device layer's result codes become kinds: a link that could not be
// opened (status.linked() false) as LinkError says it, else the step that failed and the
// controller's result code, for the front ends to word.
[[nodiscard]] Error DeviceError(DeviceLink& link, const DeviceStatus& status, FailedStep step);
// The kind alone.
[[nodiscard]] ErrorKind DeviceErrorKind(DeviceLink& link, const DeviceStatus& status);
// A link that could not be opened.
[[nodiscard]] Error LinkError(DeviceLink& link, ConnectResult result);

// Asked inside a write's job, once it has read the area the controller holds now and before
// anything is written: false declines the write (kDeclined, nothing sent). The window asks its
// user here when the controller no longer holds the area its pages were made from.
using HeldCheck = std::function<bool(const ParameterImage& held)>;

// The backup taken before the controller's parameters are erased or rewritten.
struct BackupRequest {
  bool take = true;                      // false: the user chose to go on without one
  std::filesystem::path folder;          // empty: BackupFolder()
  const ParameterImage* area = nullptr;  // the area as it stands, when it was just read
};
// Saves the area (request.area, else read now) as a backup and hands back its path ("" when
// none was taken). A backup that cannot be written is a question (kWriteWithoutBackup); No
// fails with kDeclined, step kSaveBackup and the failed save's facts. A controller that cannot be
// read fails with the device's kind.
[[nodiscard]] Result<std::string> BackUpParameters(ControllerService service,
                                                   const BackupRequest& request, JobSink& sink);

// How a write treats a controller that may already hold the image. A requested write always
// writes: only on request does it leave alone a controller whose values read as the image's.
// Such a read shows the controller's working copy, not what it has stored: after an Erase
// whose Burn never came, the values read back may be gone at the next power cycle, and a
// write that looks first would leave them so.
struct WriteMode {
  bool ifChanged = false;  // write only when the values read differ from the image
  bool dryRun = false;     // read and compare only: nothing that writes is sent
};

struct WriteRequest {
  ParameterImage image{};  // the first kSetBlockBytes are written
  BackupRequest backup;
  // A pause after Burn before the parameters are read back (Apply's kApplySettleTime).
  std::chrono::milliseconds afterBurn{0};
  WriteMode mode;
};
struct Written {
  std::string backupPath;  // "" when no backup was taken
  // The controller already held the image: nothing was backed up, erased, set or burnt.
  bool unchanged = false;
  // A dry run: what the controller holds now and the reports the write would have sent.
  bool dryRun = false;
  ParameterImage held{};
  ParameterImage meant{};  // with dryRun: the image the write would have made
  std::vector<std::vector<uint8_t>> plannedReports;
  // What the controller holds after the job, as it was read: the area read before the write
  // with the Set block as it was read back (or, when nothing was written, the area as read).
  // Empty when the job did not read the whole area.
  std::optional<ParameterImage> after{};
};

// Writes an image as the controller keeps it: backup, Erase, Set (Set Pointer, 16 Write Data,
// the settle time), Burn only after every block was accepted, then reads the written bytes
// back and compares them with the image (kMismatch names the first parameter that differs).
// One link is held for all of it. Nothing is sent when the link cannot be opened or the user
// declines to go on without a backup.
// With request.mode.ifChanged it looks first: a controller whose Set block reads as the
// image's is left alone (Written::unchanged). A dry run stops after the look, with what the
// controller holds and the reports the write would send.
[[nodiscard]] Result<Written> WriteParameters(ControllerService service,
                                              const WriteRequest& request, JobSink& sink);

// One catalogue entry's new value (already checked against its range).
struct ParameterChange {
  const CatalogueEntry* entry;
  int32_t value;
};
// touchctl set: the area read, the named entries encoded into it (every other byte as read),
// written by WriteParameters with that read as the backup.
[[nodiscard]] Result<Written> ChangeParameters(ControllerService service,
                                               std::span<const ParameterChange> changes,
                                               BackupRequest backup, JobSink& sink,
                                               WriteMode mode = {});

// Apply (settings and mode) or a display button (change.display).
struct ApplyRequest {
  UserSettingsChange change;
  View view = View::kStandard;           // the end-user view whose bytes the image follows
  const ParameterImage* area = nullptr;  // the area as Auto Detect read it; nullptr: read now
  BackupRequest backup;                  // its area is the job's to fill in
  WriteMode mode;
  // With the area read inside the job (not request.area): may the write go on? Empty: yes.
  HeldCheck mayWrite{};
};
// The image AppliedImage makes from the area, written by WriteParameters: Apply waits
// kApplySettleTime after Burn. A display button first probes for the second display's
// controller and writes there (nothing answering: ProbeSecondDisplay's error,
// the link's ids as they were); when that is another controller than the one read, its own
// area is read for the backup. An invalid change is kBadInput and sends nothing.
[[nodiscard]] Result<Written> ApplyUserSettings(ControllerService service,
                                                const ApplyRequest& request, JobSink& sink);

}  // namespace touch
