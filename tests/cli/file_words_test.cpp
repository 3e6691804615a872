// The sentences both front ends give a file's faults, from the facts the core hands up.
#include "words/file_words.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "words/error_words.h"

namespace touch {
namespace {

// Builds a file fault with no message of its own, so each expected sentence comes only from the
// step, the detail, the path and the subject, plus the size, line or osError a case sets
// afterwards.
Error Fault(FailedStep step, ErrorDetail detail, std::string path, std::string subject = {}) {
  return Error{.kind = ErrorKind::kFile,
               .message = {},
               .detail = detail,
               .path = std::move(path),
               .step = step,
               .subject = std::move(subject)};
}

TEST(FileWords, EachFaultReadsAsItsFactsSay) {
  // The path holds an escape byte, and the expected sentence shows it as the hex escape \x1B.
  Error tooLarge = Fault(FailedStep::kReadParameterFile, ErrorDetail::kTooLarge, "a\x1b.par");
  tooLarge.size = 5000000;
  Error text = Fault(FailedStep::kReadParameterSet, ErrorDetail::kTextFault, "t.json", "bad \a");
  text.line = 7;
  // A file that is too short is read differently by step: a parameter source also rules out a
  // 32768-byte firmware image, while the 2000-byte parameter set below is told only of the two
  // parameter forms.
  Error shortFile = Fault(FailedStep::kReadParameterSource, ErrorDetail::kShortFile, "s.bin");
  shortFile.size = 12;
  // Faults with step kNone belong to a backup: their sentences add no full stop of their own, and
  // osError becomes strerror's text in parentheses.
  Error notMade = Fault(FailedStep::kNone, ErrorDetail::kBackupFolderNotMade, "/b");
  notMade.osError = EACCES;
  Error notPrivate = Fault(FailedStep::kNone, ErrorDetail::kBackupFolderNotPrivate, "/b");
  notPrivate.osError = EPERM;
  Error other = Fault(FailedStep::kReadParameterSet, ErrorDetail::kNotParameterSet, "o.bin");
  other.size = 2000;
  // kTooLarge also depends on the step: a parameter file is set against 1536 bytes, a program file
  // only against what a program file can be.
  Error program = Fault(FailedStep::kReadProgramFile, ErrorDetail::kTooLarge, "p.fw");
  program.size = 2000000;
  // torn and cut share the path and ENOSPC and differ only in detail: one says the file may not be
  // whole, the other that it holds the exchanges before the failing one.
  Error torn = Fault(FailedStep::kWriteRecording, ErrorDetail::kMayBeTorn, "r.json");
  torn.osError = ENOSPC;
  Error cut = torn;
  cut.detail = ErrorDetail::kCutShort;
  // Program files and images are quoted with double quotes, parameter files and recordings with
  // single ones, and backup paths not at all.
  const struct {
    Error error;
    std::string says;
  } cases[] = {
      {Fault(FailedStep::kReadParameterFile, ErrorDetail::kNone, "m.par", "No such file"),
       "Cannot read parameter file 'm.par': No such file."},
      {Fault(FailedStep::kReadParameterFile, ErrorDetail::kEmptyFile, "e.par"),
       "Cannot read parameter file 'e.par': the file is empty."},
      {tooLarge,
       "Cannot read parameter file 'a\\x1B.par': it is 5000000 bytes, far larger than a parameter "
       "file (1536 bytes)."},
      {Fault(FailedStep::kReadParameterFile, ErrorDetail::kNoFileChosen, ""),
       "Choose a parameters file (*.par) first."},
      {text, "'t.json' line 7: bad \\x07."},
      {Fault(FailedStep::kReadParameterSet, ErrorDetail::kUtf16Text, "u.json"),
       "'u.json' is UTF-16 text; a parameter set is read as UTF-8: save it as UTF-8."},
      {shortFile,
       "'s.bin' is 12 bytes: not a parameter file (1536 bytes), nor its text form (which opens "
       "with '{'), nor a firmware image (32768 bytes)."},
      {other,
       "'o.bin' is 2000 bytes: not a parameter file (1536 bytes), nor its text form (which opens "
       "with '{')."},
      {Fault(FailedStep::kSaveParameterFile, ErrorDetail::kWriteProtected, "w.par",
             "it is write-protected"),
       "Cannot save parameter file 'w.par': it is write-protected."},
      {Fault(FailedStep::kListBackups, ErrorDetail::kNoBackupFolder, ""),
       "There is no folder for backups: neither HOME nor XDG_STATE_HOME is set to a full path."},
      {Fault(FailedStep::kListBackups, ErrorDetail::kLinkInPath, "/tmp/b", "/tmp/l"),
       "The backup folder /tmp/b is not read: it is reached through /tmp/l, a symbolic link that "
       "another user left in a shared folder."},
      {Fault(FailedStep::kListBackups, ErrorDetail::kNone, "/b", "Permission denied"),
       "The backup folder /b cannot be read (Permission denied)."},
      {Fault(FailedStep::kReadRecording, ErrorDetail::kNone, "r.json", "it is a directory"),
       "The recording 'r.json' could not be read (it is a directory): check the file name."},
      // A backup the write before it could not save (the step is the save's own: none).
      {Fault(FailedStep::kNone, ErrorDetail::kNoBackupFolder, ""),
       "There is no folder for backups: neither HOME nor XDG_STATE_HOME is set to a full path"},
      {Fault(FailedStep::kNone, ErrorDetail::kBackupFolderLink, "/tmp/b", "/tmp/l"),
       "The backup folder /tmp/b cannot be used: it is reached through /tmp/l, a symbolic link "
       "that another user left in a shared folder"},
      {notMade,
       "The backup folder /b could not be created (" + std::string(std::strerror(EACCES)) + ")"},
      {notPrivate, "The backup folder /b cannot be used: it could not be made private to you (" +
                       std::string(std::strerror(EPERM)) + ")"},
      {Fault(FailedStep::kNone, ErrorDetail::kBackupNotWritten, "/b/1.par", "it is a directory"),
       "The backup could not be written: Cannot save parameter file '/b/1.par': it is a "
       "directory."},
      {Fault(FailedStep::kNone, ErrorDetail::kBackupRecordNotWritten, "/b/r/1.json", "disk full"),
       "The backup's record /b/r/1.json could not be written (disk full)"},
      {Fault(FailedStep::kReadRecording, ErrorDetail::kTooLarge, "r.json"),
       "'r.json' is not a recording this program can replay: it is too large."},
      {Fault(FailedStep::kReadRecording, ErrorDetail::kNotRecording, "r.json", "it is not JSON"),
       "'r.json' is not a recording this program can replay: it is not JSON."},
      {Fault(FailedStep::kStartRecording, ErrorDetail::kNotRegular, "r.json", "it is a socket"),
       "The recording 'r.json' could not be written (it is a socket): choose another file."},
      {torn, "The recording 'r.json' could not be written (" + std::string(std::strerror(ENOSPC)) +
                 "; it may not be whole): choose another file or free some space."},
      {cut,
       "The recording 'r.json' could not be written (" + std::string(std::strerror(ENOSPC)) +
           "; it holds the exchanges before that one): choose another file or free some space."},
      {Fault(FailedStep::kReadProgramFile, ErrorDetail::kNoFileChosen, ""),
       "Choose a binary (*.fw) file first."},
      {Fault(FailedStep::kReadProgramFile, ErrorDetail::kEmptyFile, "p.fw"),
       "The program file \"p.fw\" cannot be read: it is empty."},
      {program,
       "The program file \"p.fw\" cannot be read: it is 2000000 bytes, far larger than a program "
       "file can be."},
      {Fault(FailedStep::kWriteImage, ErrorDetail::kNone, "f.bin", "Permission denied"),
       "Cannot write \"f.bin\": Permission denied."},
  };
  // Each case is checked through FileFactsText and again through ErrorText, so a kFile error reads
  // the same either way.
  for (const auto& c : cases) {
    EXPECT_EQ(FileFactsText(c.error), c.says);
    EXPECT_EQ(ErrorText(c.error), c.says) << "the shared words reach both front ends";
  }
  // An error of another kind gets an empty string from FileFactsText.
  EXPECT_EQ(FileFactsText(Error{ErrorKind::kTransfer, ""}), "") << "not a file's fault";
}

}  // namespace
}  // namespace touch
