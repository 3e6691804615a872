/*
 * Turns a file step's Error into one sentence. FileFactsText picks a helper by the error's step,
 * and each helper picks its wording by the error's detail, filling in the path, size, line,
 * subject or errno the error carries. Reason is the shared fallback: it prefers the file system's
 * account in subject over the errno's system text. A backup fault with no step is tried before the
 * step switch, so a bare backup error gets BackupSaveText's words. Any step not listed yields "",
 * which marks the error as not a file step's.
 */
#include "words/file_words.h"

#include <cstring>
#include <string_view>

#include "common/ascii.h"
#include "device/controller.h"
#include "model/parameter_source.h"

namespace touch {
namespace {

// Appended after the link's name when a folder is refused because the path to it goes through a
// symbolic link; the save and list wordings both use it.
constexpr std::string_view kOtherUsersLink =
    ", a symbolic link that another user left in a shared folder";

// The file system's account of the fault, or the system's words for its errno.
std::string Reason(const Error& error) {
  // subject wins over osError, so when both are set the errno text is not shown; with neither set,
  // the reason is empty.
  if (!error.subject.empty()) return error.subject;
  return error.osError != 0 ? std::strerror(error.osError) : std::string();
}

// size is printed as a plain decimal count, e.g. size 70000 gives "it is 70000 bytes".
std::string Bytes(const Error& error) { return "it is " + std::to_string(error.size) + " bytes"; }

// Why a parameter file could not be read: its facts, or the file system's account.
std::string ParameterFileReason(const Error& error) {
  // Only the empty and too-large details have words of their own here; every other detail falls to
  // Reason.
  switch (error.detail) {
    case ErrorDetail::kEmptyFile:
      return "the file is empty";
    case ErrorDetail::kTooLarge:
      return Bytes(error) + ", far larger than a parameter file (" + std::to_string(kImageSize) +
             " bytes)";
    default:
      return Reason(error);
  }
}

// "'<file>' is ...": a parameter set's content that cannot be taken.
std::string ParameterSetText(const Error& error) {
  // The path, and the subject below, go through EscapeControls before being quoted; the other
  // sentences in this file quote paths as they are.
  const std::string name = "'" + EscapeControls(error.path) + "' ";
  switch (error.detail) {
    case ErrorDetail::kTextFault:
      return name + "line " + std::to_string(error.line) + ": " + EscapeControls(error.subject) +
             ".";
    case ErrorDetail::kUtf16Text:
      return name + "is UTF-16 text; a parameter set is read as UTF-8: save it as UTF-8.";
    case ErrorDetail::kShortFile:
    case ErrorDetail::kNotParameterSet:
      // Short and wrong-format files share one sentence; only kReadParameterSource also lists a
      // firmware image among the forms the file is not.
      return name + "is " + std::to_string(error.size) + " bytes: not a parameter file (" +
             std::to_string(kImageSize) + " bytes), nor its text form (which opens with '{')" +
             (error.step == FailedStep::kReadParameterSource
                  ? ", nor a firmware image (" + std::to_string(kFlashImageBytes) + " bytes)"
                  : std::string()) +
             ".";
    // No path is quoted here: the fixed prompt that is shared with the window's fields is returned
    // as it is.
    case ErrorDetail::kNoFileChosen:
      return kChooseParameterFile;
    default:
      // Every other detail, kEmptyFile and kTooLarge included, gets the general read-failure
      // sentence, with ParameterFileReason giving its reason.
      return "Cannot read parameter file '" + EscapeControls(error.path) +
             "': " + ParameterFileReason(error) + ".";
  }
}

// Used for kSaveParameterFile and, behind a prefix, for a backup that could not be written.
std::string SavedText(const Error& error) {
  return "Cannot save parameter file '" + EscapeControls(error.path) + "': " + Reason(error) + ".";
}

// A backup the write before it could not save; "" for any other fault.
std::string BackupSaveText(const Error& error) {
  // The folder's path is neither quoted nor escaped here, unlike in the parameter-file sentences.
  const std::string folder = "The backup folder " + error.path;
  // Unlike Reason, an errno, when set, is preferred over subject; only the three folder details
  // below use why.
  const std::string why = error.osError != 0 ? std::strerror(error.osError) : error.subject;
  switch (error.detail) {
    // Most of these sentences end without a full stop; kBackupNotWritten keeps the one that
    // SavedText ends with.
    case ErrorDetail::kNoBackupFolder:
      return "There is no folder for backups: neither HOME nor XDG_STATE_HOME is set to a full "
             "path";
    case ErrorDetail::kBackupFolderLink:
      // For the link detail, subject names the link the path goes through, not a reason.
      return folder + " cannot be used: it is reached through " + error.subject +
             std::string(kOtherUsersLink);
    case ErrorDetail::kBackupFolderNotMade:
      return folder + " could not be created (" + why + ")";
    case ErrorDetail::kBackupFolderUnusable:
      return folder + " cannot be used: " + why;
    case ErrorDetail::kBackupFolderNotPrivate:
      return folder + " cannot be used: it could not be made private to you (" + why + ")";
    case ErrorDetail::kBackupNotWritten:
      return "The backup could not be written: " + SavedText(error);
    case ErrorDetail::kBackupRecordNotWritten:
      // The record's fault goes through Reason, so here subject is an account of the fault, not a
      // link name.
      return "The backup's record " + error.path + " could not be written (" + Reason(error) + ")";
    default:
      // Returning "" lets FileFactsText fall through to its step switch for a stepless error that
      // is not a backup fault.
      return {};
  }
}

std::string BackupListText(const Error& error) {
  const std::string folder = "The backup folder " + error.path;
  switch (error.detail) {
    case ErrorDetail::kNoBackupFolder:
      // Same words as BackupSaveText's first case, but with a full stop.
      return "There is no folder for backups: neither HOME nor XDG_STATE_HOME is set to a full "
             "path.";
    case ErrorDetail::kLinkInPath:
      return folder + " is not read: it is reached through " + error.subject +
             std::string(kOtherUsersLink) + ".";
    default:
      // Any other detail is worded as a failure to read the folder itself.
      return folder + " cannot be read (" + Reason(error) + ").";
  }
}

std::string RecordingText(const Error& error) {
  // The recording's path is quoted but not escaped.
  const std::string name = "'" + error.path + "'";
  switch (error.step) {
    case FailedStep::kReadRecording:
      // These two details mean the file was read but cannot be replayed: kTooLarge gets fixed
      // words and kNotRecording uses subject as the reason. Any other detail on this step is
      // worded as a read failure.
      if (error.detail == ErrorDetail::kNotRecording || error.detail == ErrorDetail::kTooLarge) {
        return name + " is not a recording this program can replay: " +
               (error.detail == ErrorDetail::kTooLarge ? "it is too large" : error.subject) + ".";
      }
      return "The recording " + name + " could not be read (" + Reason(error) +
             "): check the file name.";
    case FailedStep::kStartRecording:
      return "The recording " + name + " could not be written (" + Reason(error) +
             "): choose another file.";
    default:
      break;
  }
  // Reached for kWriteRecording, or any other step the switch does not name: a write that failed
  // partway.
  std::string why = Reason(error);
  // At most one of the two suffixes applies, because detail holds a single value.
  if (error.detail == ErrorDetail::kCutShort) why += "; it holds the exchanges before that one";
  if (error.detail == ErrorDetail::kMayBeTorn) why += "; it may not be whole";
  return "The recording " + name + " could not be written (" + why +
         "): choose another file or free some space.";
}

std::string ProgramFileText(const Error& error) {
  // Follows ParameterFileReason's empty and too-large cases, but puts the path in double quotes.
  switch (error.detail) {
    case ErrorDetail::kNoFileChosen:
      return kChooseProgramFile;
    case ErrorDetail::kEmptyFile:
      return "The program file \"" + error.path + "\" cannot be read: it is empty.";
    case ErrorDetail::kTooLarge:
      return "The program file \"" + error.path + "\" cannot be read: " + Bytes(error) +
             ", far larger than a program file can be.";
    default:
      return "The program file \"" + error.path + "\" cannot be read: " + Reason(error) + ".";
  }
}

}  // namespace

std::string FileFactsText(const Error& error) {
  // A backup's own fault; wrapped by the write that wanted it (kSaveBackup), its words say more.
  if (error.step == FailedStep::kNone) {
    if (std::string text = BackupSaveText(error); !text.empty()) return text;
  }
  // The three read steps share ParameterSetText, which tells text faults apart from format faults
  // by detail.
  switch (error.step) {
    case FailedStep::kReadParameterFile:
    case FailedStep::kReadParameterSet:
    case FailedStep::kReadParameterSource:
      return ParameterSetText(error);
    case FailedStep::kSaveParameterFile:
      return SavedText(error);
    case FailedStep::kListBackups:
      return BackupListText(error);
    case FailedStep::kReadRecording:
    case FailedStep::kStartRecording:
    case FailedStep::kWriteRecording:
      return RecordingText(error);
    case FailedStep::kReadProgramFile:
      return ProgramFileText(error);
    case FailedStep::kWriteImage:
      // A built image's write has one sentence for every detail.
      return "Cannot write \"" + error.path + "\": " + Reason(error) + ".";
    default:
      return {};
  }
}

}  // namespace touch
