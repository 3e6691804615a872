#include "cli/output_file.h"

#include <cstdio>

#include "cli/cli_context.h"

namespace touch::cli {

ReplaceOptions OutputOptions(bool force) { return ReplaceOptions{.force = force}; }

void FailOutput(const std::string& sentence, ReplaceRefusal refusal) {
  switch (refusal) {
    case ReplaceRefusal::kWriteProtected:
      BadInput(WithFix(sentence, "add --force to replace it, or give -o another file"));
    case ReplaceRefusal::kNotRegular:
    case ReplaceRefusal::kUnsafeLink:
      BadInput(WithFix(sentence, "give -o the path of a regular file"));
    case ReplaceRefusal::kNone:
      break;
  }
  Fail(WithFix(sentence, "give -o a file path in a writable folder"));
}

void WriteToStdout(std::span<const uint8_t> bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    Fail(
        "The output could not be written: check where the output is redirected, and run the "
        "command again.");
  }
}

void CheckOutputPath(const std::string& path, bool force) {
  if (IsStdout(path)) return;
  const ReplaceResult checked = CheckReplaceTarget(path, OutputOptions(force));
  if (checked.refused())
    FailOutput("Cannot write '" + path + "': " + checked.reason + ".", checked.refusal);
}

}  // namespace touch::cli
