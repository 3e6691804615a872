/*
 * Turns the -o option into checks and exits. CheckOutputPath asks the replace-file writer about
 * the target before any device work, and passes a refusal to FailOutput. FailOutput ends with exit
 * 2 (BadInput) for path problems the user can fix, and exit 1 (Fail) otherwise. "-" bypasses the
 * writer, and bytes go straight to standard output.
 */
#include "cli/output_file.h"

#include <cstdio>

#include "cli/cli_context.h"

namespace touch::cli {

ReplaceOptions OutputOptions(bool force) { return ReplaceOptions{.force = force}; }

void FailOutput(const std::string& sentence, const Error& error) {
  switch (error.detail) {
    case ErrorDetail::kWriteProtected:
      // These cases have no break. BadInput must end the command, as FailOutput's [[noreturn]]
      // requires.
      BadInput(WithFix(sentence, "add --force to replace it, or give -o another file"));
    case ErrorDetail::kNotRegular:
    case ErrorDetail::kUnsafeLink:
      BadInput(WithFix(sentence, "give -o the path of a regular file"));
    default:  // not about the output's path
      break;
  }
  Fail(WithFix(sentence, "give -o a file path in a writable folder"));
}

void WriteToStdout(std::span<const uint8_t> bytes) {
  // fflush is checked too, because buffered bytes that fwrite accepted can still fail when they
  // are flushed to where stdout is redirected.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    Fail(
        "The output could not be written: check where the output is redirected, and run the "
        "command again.");
  }
}

void CheckOutputPath(const std::string& path, bool force) {
  // "-" skips the check, because standard output has no path to refuse.
  if (IsStdout(path)) return;
  const Status checked = CheckReplaceTarget(path, OutputOptions(force));
  if (!checked.ok() && IsRefusedTarget(checked.error()))
    FailOutput("Cannot write '" + path + "': " + checked.message() + ".", checked.error());
}

}  // namespace touch::cli
