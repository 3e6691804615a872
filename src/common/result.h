// What every job tells its caller: a value, or an Error whose kind decides what happens next
// and whose facts (the step that failed, the result code, the backup, the ids, the byte that
// differs) are what a front end words. Callers branch on the kind, never on the words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace touch {

enum class ErrorKind {
  kBadInput,      // refused before anything was sent: a value, a file or an option is wrong
  kNoDevice,      // no matching controller is attached
  kNoPermission,  // a controller is attached but may not be opened
  kNotOpened,     // a controller is attached but opening it failed for another reason
  kAmbiguous,     // more than one controller matches and the job may not guess
  kTransfer,      // a report did not go through, or its reply was short or garbled
  kRefused,       // the controller answered and refused
  kLeftBus,       // the controller left the bus while the job ran
  kTimedOut,      // something awaited did not happen in time
  kInBootLoader,  // the controller is in its boot loader, not running its firmware
  kMismatch,      // what the controller holds afterwards differs from what was meant
  kDeclined,      // the user chose not to go on; nothing was sent
  kFile,          // a file or folder could not be read or written
  kBusy,          // another program held the controller for longer than the job waits
};

// A short name for logs, traces and --json ("bad-input", "no-device", ...).
[[nodiscard]] constexpr std::string_view ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kBadInput:
      return "bad-input";
    case ErrorKind::kNoDevice:
      return "no-device";
    case ErrorKind::kNoPermission:
      return "no-permission";
    case ErrorKind::kNotOpened:
      return "not-opened";
    case ErrorKind::kAmbiguous:
      return "ambiguous";
    case ErrorKind::kTransfer:
      return "transfer";
    case ErrorKind::kRefused:
      return "refused";
    case ErrorKind::kLeftBus:
      return "left-bus";
    case ErrorKind::kTimedOut:
      return "timed-out";
    case ErrorKind::kInBootLoader:
      return "in-boot-loader";
    case ErrorKind::kMismatch:
      return "mismatch";
    case ErrorKind::kDeclined:
      return "declined";
    case ErrorKind::kFile:
      return "file";
    case ErrorKind::kBusy:
      return "busy";
  }
  return "unknown";
}

// The few facts a caller branches on that an error's kind is too coarse to tell; never a text.
enum class ErrorDetail {
  kNone,
  // A file to be written was refused as a target (kind kBadInput), not failed to be written:
  kNotRegular,      // a directory, device, named pipe or socket is there
  kUnsafeLink,      // it is reached through a link another user left in a shared folder
  kWriteProtected,  // it is read-only to us (a forced write replaces it)
  // A raw parameter file shorter than a whole parameter set: zero-filling it would take it.
  kShortFile,
  // A step after Erase failed: the controller's stored parameters may be gone. The error's
  // path is the backup that holds them as they were ("" when none was made); each front end
  // says how its user writes it back.
  kMayBeErased,
  // What went wrong where neither the kind nor the step says it; the front ends' word tables
  // key on these, with the facts below (subject, names, osError, size). Grouped by the part
  // of the core that finds them.
  // Files read or written (parameter files, backups, recordings, images); the step says which
  // file, path names it, and subject holds the file system's or a reader's own account:
  kNoFileChosen,     // no file was named
  kEmptyFile,        // the file has no bytes
  kTooLarge,         // size: its bytes, far more than such a file has
  kNotParameterSet,  // size: its bytes, none of the forms a parameter set comes in
  kTextFault,        // line: where a text is wrong; subject: what is wrong there
  kUtf16Text,        // a text in UTF-16 where UTF-8 is read
  kNoBackupFolder,   // neither HOME nor XDG_STATE_HOME names a folder for backups
  kLinkInPath,       // path: reached through subject, a link another user left in a shared folder
  kNotRecording,     // subject: why the file is no recording this program replays
  kCutShort,         // osError: a write stopped part way; the file holds what came before
  kMayBeTorn,        // osError: a write stopped part way; the file may not be whole
  // A backup that could not be saved (path: the folder, the backup or its record):
  kBackupFolderLink,        // the folder is reached through subject, another user's link
  kBackupFolderNotMade,     // the folder could not be created (osError)
  kBackupFolderUnusable,    // the folder cannot be opened (osError)
  kBackupFolderNotPrivate,  // the folder could not be made private to its user (osError)
  kBackupNotWritten,        // the backup file could not be written (subject or osError: why)
  kBackupRecordNotWritten,  // its record could not be written (subject or osError: why)
  // The link to a controller (opening it, the ids, the path):
  kNoneChosen,       // (kDeclined) several controllers have the ids and the user chose none
  kHeldElsewhere,    // (kBusy) another program held it for all of `size` seconds
  kOpenDenied,       // (kNoPermission) found at `subject`, but this user may not open it
  kOpenFailed,       // (kNotOpened) found, but opening it failed for another reason
  kNoneAnswered,     // (kNoDevice) none of the known controllers answered the probes
  kNoSecondDisplay,  // (kNoDevice) none that drives a second display answered; the ids of
                     // one that answered without (0: none did)
  // The firmware update (the image's checks, the disk, the copy, the verdict):
  // The image's checks (path; kBadInput): none chosen, not a regular file, none there, not
  // readable (subject: why), not 32768 bytes (size), its checksum word (numbers: stored, sum),
  // its version text empty or unprintable (subject: the text as shown).
  kImageNotChosen,
  kImageNotRegular,
  kImageMissing,
  kImageUnreadable,
  kImageSize,
  kImageChecksum,
  kImageVersionEmpty,
  kImageVersionUnprintable,
  // The image as it is copied (path; kBadInput): none chosen, unreadable (subject: why), empty,
  // over the controller's limit (size: its bytes).
  kCopyNoImage,
  kCopyUnreadable,
  kCopyEmpty,
  kCopyTooLarge,
  // The copy to the disk (kFile): the disk at path cannot be reached (osError), it has no
  // firmware.bin to overwrite, the file at path does not open, its write stopped after size
  // bytes of numbers[0] (osError 0: the disk took no more), its flush, the filesystem's flush
  // or its close failed (osError).
  kDiskUnreachable,
  kNothingToOverwrite,
  kCopyNotOpened,
  kCopyStopped,
  kCopyFlush,
  kCopySync,
  kCopyClose,
  // The entry into the boot loader: no device, it would not open, another program writes it,
  // the entry report failed and the controller is still running its firmware.
  kNoUsbDevice,
  kOpenDeviceFailed,
  kUpdateBusy,
  kEntryReportFailed,
  // A boot-loader disk (subject: its device) could not be mounted (kNoDevice): this finder
  // mounts nothing, the build has no D-Bus, the system bus cannot be reached (osError), udisks2
  // is not installed, it refused (names[0]: its words, else osError), it gave no mount point.
  kMountUnsupported,
  kMountNoDBus,
  kMountNoSystemBus,
  kMountNoUDisks,
  kMountRefused,
  kMountNoMountPoint,
  // The run's steps and its verdict:
  kNoBootDisk,           // (kTimedOut) none appeared within size seconds of the entry
  kBootDiskGone,         // (kNoDevice) none was there any more when the copy began
  kNotBack,              // (kTimedOut) the controller stayed away size seconds after the update
  kBackUnreadable,       // its checksum words and version could not be read (result)
  kBackAreaUnreadable,   // its parameter area could not be read (result)
  kBackChecksumFails,    // it runs subject, its checksum words (numbers: HW, SW) do not match
  kBackOtherVersion,     // it runs subject, not the image's names[0]
  kBackOtherWords,       // numbers: its checksum words, then the image's (HW, SW each)
  kBackOtherParameters,  // differing bytes; numbers: offset, image's, held for the first few
  // The desktop (input devices, outputs, the X server, compositors, udev rules):
  kNoPanelInput,       // (kNoDevice) no touchscreen input device is attached
  kNotPanelInput,      // (kBadInput) the event node named (subject) is not the panel's
  kSeveralPanels,      // (kAmbiguous) several touchscreens, none chosen: their event nodes (names)
  kDesktopOwnMapping,  // (kRefused) a Wayland desktop (subject) keeps its own mapping: names
                       // holds the panel's name and the output
  kInputNode,          // the event node (subject) failed with osError: opening or asking it
  kBadRotation,        // (kBadInput) a rotation (subject, in degrees) that is not a right angle
  kOutputEmpty,        // (kBadInput) the output (subject) is off or has no size
  kOutputOutside,      // (kBadInput) the output (subject) reaches outside the desktop
  kNoXDisplay,         // (kNoDevice) the X display (subject; "": DISPLAY unset) cannot be opened
  kNoXInput2,          // (kNoDevice) the X server has no XInput2
  kNoRandR,            // (kNoDevice) the X server has no RandR
  kNoOutputs,          // (kNoDevice) the X server lists no outputs
  kNoSuchOutput,       // (kBadInput) no output (subject) shows a picture; names: those that do
  kNoXPointer,         // (kNoDevice) the X server has no pointer device called subject
  kNoXMatrix,          // (kTransfer) the pointer device (subject) holds no matrix
  kXRefusedProperty,   // (kRefused) the X server refused a pointer device's (subject) property
                       // with the X error code in result
  kHelperNotStarted,   // (kNotOpened) the X11 mapping helper (path) cannot be started
  kHelperUnreadable,   // (kNotOpened) the X11 mapping helper (path) answered nothing readable
};

// The step of a device job that failed, where the front ends say different things about it
// (what was left as it was, what to press next).
enum class FailedStep {
  kNone,
  kReadParameters,   // Auto Detect's read of the area
  kReadForBackup,    // the read that is the backup before a write
  kReadBefore,       // a read whose area the pages were to show (Read; Restore Defaults')
  kReadToWrite,      // Set's read of what the controller holds before it writes
  kRestoreDefaults,  // the Restore Defaults command
  kCalibrate,        // the calibration command
  kReadRegister,
  kWriteRegister,
  kReadBank,
  kSet,    // Set Pointer and Write Data of the parameter block
  kErase,  // the Erase command
  kBurn,   // the Burn command
  kFind,   // no controller with the ids (vendorId, productId) was found
  // The other device steps, each worded by the front ends on its own:
  kRead,                // a read of the parameters
  kReadChecksum,        // the checksum words
  kReadBeforeWrite,     // a write's read of what the controller holds; nothing was written
  kBackupBeforeWrite,   // a write's read for its backup; nothing was written
  kWriteErase,          // a write's Erase; nothing was burned
  kWriteSet,            // a write's Set after its Erase; nothing was burned
  kWriteBurn,           // a write's Burn: written, but not stored
  kReadBackAfterWrite,  // the read after a write: whether the controller holds it is not known
  kCompareAfterWrite,   // (kMismatch) what came back differs: differing, offset, meant, held
  kReadAfterWrite,      // what a provisioned unit holds after its write
  kRestoreErase,        // a restore's Erase
  kRestoreSet,          // a restore's steps after its Erase
  kRestoreReadBank,
  kRestoreWriteBank,
  kRestoreBurn,
  kRestoreReadBack,  // a restore's read back
  kUpdateBackUp,     // the firmware update's read of the parameters for its backup
  // Files read or written, each worded on its own (the detail and facts say what went wrong):
  kReadParameterFile,    // reading a parameter file
  kReadParameterSet,     // taking a file's bytes as a parameter set (raw or text)
  kReadParameterSource,  // the same, where a firmware image is taken too
  kSaveParameterFile,    // writing a parameter file
  kListBackups,          // reading the backup folder (path: the folder)
  kReadRecording,        // reading a recording to replay it
  kStartRecording,       // writing a new recording's first lines
  kWriteRecording,       // adding to a recording, or finishing it
  kReadProgramFile,      // reading a program file to build an image from
  kWriteImage,           // writing a built firmware image
  // Restarting the controller into its boot loader, when the link's facts say why it could not.
  kEnterBootLoader,
  // (kDeclined) the backup before a write could not be saved and the user chose not to go on;
  // the other facts (and the words, while the save still carries its own) are the failed save's.
  kSaveBackup,
};

struct Error {
  ErrorKind kind;
  // The front end's words, filled in by the front end that shows the error (or "" when it has
  // shown it already). An error the core makes carries facts only; the few it still words
  // itself (a file's or an input's fault, the link's) say so here.
  std::string message;
  ErrorDetail detail = ErrorDetail::kNone;
  int line = 0;        // the line of an input text the fault is on (0: not a text's fault)
  std::string path{};  // with kMayBeErased: the backup taken before the write
  FailedStep step = FailedStep::kNone;
  int result = -1;        // the failed transfer's result code (-1: none, or the link did not open)
  uint32_t vendorId = 0;  // with kFind: the ids looked for
  uint32_t productId = 0;
  // With kCompareAfterWrite: how many bytes differ, and the first of them.
  int differing = 0;
  size_t offset = 0;
  uint8_t meant = 0;
  uint8_t held = 0;
  // The thing the fault is about, as it is named where it was found (a device node, an output,
  // a version text, a file's name when path is taken), and the others there were to choose from.
  std::string subject{};
  std::vector<std::string> names{};
  int osError = 0;                  // errno of the failed system call (0: none)
  uint64_t size = 0;                // a size or count the fault is about (a file's bytes, a limit)
  std::vector<uint32_t> numbers{};  // the values the fault lists (checksum words, bytes)
};

// A value or an Error, as std::expected will be once the project moves to C++23.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT: implicit
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(state_); }
  ErrorKind kind() const { return error().kind; }
  const std::string& message() const { return error().message; }

 private:
  std::variant<T, Error> state_;
};

// Success with nothing to hand back.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT: implicit

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }

  const Error& error() const { return error_; }
  ErrorKind kind() const { return error_.kind; }
  const std::string& message() const { return error_.message; }

 private:
  Error error_{ErrorKind::kBadInput, {}};
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace touch
