#include "cli/messages.h"

namespace touch::cli {

std::string MayBeErasedText(const std::string& backupPath) {
  std::string text = "The controller's stored parameters may now be erased";
  if (backupPath.empty()) return text + ", and no backup was made.";
  return text + "; the backup " + backupPath + " holds them as they were: run 'touchctl restore " +
         backupPath + "' to write it back.";
}

std::string CommandLineText(const Error& error) {
  if (error.detail != ErrorDetail::kMayBeErased) return error.message;
  return error.message + " " + MayBeErasedText(error.path);
}

}  // namespace touch::cli
