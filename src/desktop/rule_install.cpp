#include "desktop/rule_install.h"

#include <unistd.h>

#include <vector>

namespace touch {
namespace {

// pkexec's exit status when the user dismissed its question.
constexpr int kPkexecDismissed = 126;

// One shell, so that the file and udev's reload happen together behind one question.
constexpr const char* kInstallScript =
    "if [ -n \"$2\" ]; then printf '%s' \"$2\" > \"$1\"; else rm -f \"$1\"; fi && "
    "udevadm control --reload && udevadm trigger --settle --subsystem-match=input "
    "--action=change";

}  // namespace

CommandRunner RootCommandRunner() {
  return [run = SessionCommandRunner()](const std::vector<std::string>& argv) {
    if (::geteuid() == 0) return run(argv);
    std::vector<std::string> asked{"pkexec"};
    asked.insert(asked.end(), argv.begin(), argv.end());
    return run(asked);
  };
}

Status InstallUdevRule(const std::string& rule, const std::filesystem::path& file,
                       const CommandRunner& asRoot) {
  const Result<std::string> ran =
      asRoot({"/bin/sh", "-c", kInstallScript, "sh", file.string(), rule});
  if (ran) return {};
  Error error = ran.error();
  if (error.kind == ErrorKind::kRefused && error.result == kPkexecDismissed) {
    error.kind = ErrorKind::kDeclined;
  }
  error.path = file.string();
  return error;
}

}  // namespace touch
