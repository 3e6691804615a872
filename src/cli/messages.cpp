/*
 * Builds the sentences touchctl prints when a job fails. It starts from the error's own words
 * (ErrorText). For a write that stopped half way (kMayBeErased), it adds how to restore the backup
 * whose path the error carries. CommandLineText puts that restore advice on top of FailureText.
 * UpdateFailureText adds advice for the update step that failed, and StationVerdictText builds a
 * station unit's one-line verdict from the same pieces.
 */
#include "cli/messages.h"

#include "words/error_words.h"
#include "words/station_words.h"

namespace touch::cli {

std::string MayBeErasedText(const std::string& backupPath) {
  std::string text = "The controller's stored parameters may now be erased";
  // An empty path means no backup exists, so the sentence ends here and names no restore command.
  if (backupPath.empty()) return text + ", and no backup was made.";
  return text + "; the backup " + backupPath + " holds them as they were: run 'touchctl restore " +
         backupPath + "' to write it back.";
}

std::string FailureText(const Error& error) { return ErrorText(error); }

std::string CommandLineText(const Error& error) {
  if (error.detail != ErrorDetail::kMayBeErased) return FailureText(error);
  return FailureText(error) + " " + MayBeErasedText(error.path);
}

std::string UpdateFailureText(const Error& error, UpdateStep step, const DeviceLink& link) {
  std::string text = CommandLineText(error);
  switch (step) {
    case UpdateStep::kCheck:
      return text + " Nothing was sent; --force updates with it anyway.";
    case UpdateStep::kEnter:
      if (error.kind == ErrorKind::kNoDevice || error.kind == ErrorKind::kNoPermission) {
        // At the entry step, a missing device and a permission refusal are both worded as the
        // link's no-device connect error. The error's own text and any backup advice in text are
        // dropped.
        return FailureText(link.ConnectError(ConnectResult::kNoDevice));
      }
      if (error.kind == ErrorKind::kRefused) {
        // A refused entry is worded as the link's open-failed connect error instead.
        return FailureText(link.ConnectError(ConnectResult::kOpenFailed));
      }
      return text;
    case UpdateStep::kCopy:
      // A copy that failed; a disk that was not there or could not be mounted is said as such.
      return error.kind == ErrorKind::kFile ? "NG: " + text : text;
    case UpdateStep::kWaitForDisk:
      // Removes text's last character so that the --wait advice continues the same sentence. An
      // empty text is left as it is.
      if (!text.empty()) text.pop_back();
      return text + ", or give it longer with --wait.";
    default:
      return text;
  }
}

std::string StationVerdictText(const UnitVerdict& verdict) {
  if (verdict.pass) return "PASS";
  // A failure with no recorded step is worded as failing at kIdentify.
  const StationStep step = verdict.failedStep.value_or(StationStep::kIdentify);
  std::string text = std::string("FAIL at ") + StationStepWords(step) + ": ";
  if (verdict.aborted) return text + "the station was made to stop before the unit was done.";
  if (!verdict.failure) return text + "it failed.";
  text += StationFailureWords(*verdict.failure, step) + ".";
  if (verdict.failure->detail == ErrorDetail::kMayBeErased) {
    text += " " + MayBeErasedText(verdict.failure->path);
  } else if (!verdict.backupPath.empty()) {
    text += " Its backup: " + verdict.backupPath + ".";
  }
  return text;
}

}  // namespace touch::cli
