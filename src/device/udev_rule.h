// The udev rule that lets a user open the controller's bridge without root: where udev finds
// it, and what a user whom the system does not let open the controller should do.
#pragma once

#include <string>

namespace touch {

inline constexpr const char* kUdevRuleFile = "70-touch-utility.rules";

// Full path of the rule in the first of udev's rule directories that has it (below root,
// which tests point at a scratch tree), or empty when none has it.
[[nodiscard]] std::string InstalledUdevRule(const std::string& root = "");

// What to do when a controller is there but may not be opened, as the end of a sentence:
// with the rule installed, re-plug, log in locally or join plugdev; without it, install the
// package or copy the rule to where udev reads it.
[[nodiscard]] std::string PermissionAdvice(const std::string& installedRule);
// The same in a few words, for a status line.
[[nodiscard]] std::string ShortPermissionAdvice(const std::string& installedRule);

}  // namespace touch
