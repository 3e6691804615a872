// The one way a udev rule of ours (the panel's calibration, its output for compositors that
// read WL_OUTPUT) is written or removed: as root, through pkexec's question when we are not.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"
#include "desktop/compositor_mapping.h"

namespace touch {

// A CommandRunner for root's work: the session's runner, through pkexec (which asks the user)
// when we are not root.
[[nodiscard]] CommandRunner RootCommandRunner();

// Writes `rule` to `file` (an empty rule removes the file) through `asRoot` and has udev read
// its rules again and tell the input devices. kDeclined when the user refused pkexec's
// question; kRefused (the file as path, the exit status as result) when it failed; kFile when
// the runner could not be started.
[[nodiscard]] Status InstallUdevRule(const std::string& rule, const std::filesystem::path& file,
                                     const CommandRunner& asRoot);

}  // namespace touch
