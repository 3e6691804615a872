#include "cli/messages.h"

#include "words/error_words.h"

namespace touch::cli {

std::string MayBeErasedText(const std::string& backupPath) {
  std::string text = "The controller's stored parameters may now be erased";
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
        return link.ConnectFailureText(ConnectResult::kNoDevice);
      }
      if (error.kind == ErrorKind::kRefused) {
        return link.ConnectFailureText(ConnectResult::kOpenFailed);
      }
      return text;
    case UpdateStep::kWaitForDisk:
      if (!text.empty()) text.pop_back();
      return text + ", or give it longer with --wait.";
    default:
      return text;
  }
}

}  // namespace touch::cli
