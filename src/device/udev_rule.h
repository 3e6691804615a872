// The udev rules that let a user open the controller's bridge without root: where udev finds
// the packaged one, which installed rule grants a given vendor and product id, and what a user
// whom the system does not let open the controller should do.
#pragma once

#include <cstdint>
#include <string>

namespace touch {

inline constexpr const char* kUdevRuleFile = "70-touch-utility.rules";

// The folder below which udev's rule directories are read: $TOUCH_SYSTEM_ROOT when it is set,
// else the machine's own (""). The test rigs point it at a scratch tree, so that what this
// machine has installed never changes what a test sees.
[[nodiscard]] std::string SystemRoot();

// Full path of the packaged rule in the first of udev's rule directories that has it (below
// root), or empty when none has it.
[[nodiscard]] std::string InstalledUdevRule(const std::string& root = SystemRoot());

// What the installed rules say about one controller.
struct UdevRuleCheck {
  std::string packagedRule;  // InstalledUdevRule(), empty when it is not installed
  std::string grantingRule;  // a rule file with a hidraw line for these ids, or empty
};

// Reads the rule files udev reads (a file in an earlier directory hides one of the same name
// in a later one) for a line that matches hidraw nodes of vendorId and productId, by ids or
// globs, and grants access (the "uaccess" tag, a GROUP or a MODE).
[[nodiscard]] UdevRuleCheck CheckUdevRules(uint16_t vendorId, uint16_t productId,
                                           const std::string& root = SystemRoot());

// What to do when the controller vendorId:productId is there but may not be opened, as the
// end of a sentence: with a rule that grants it, re-plug, log in locally or join plugdev;
// with the packaged rule not listing these ids, the local rule to add; without it, install
// the touchctl package.
[[nodiscard]] std::string PermissionAdvice(const UdevRuleCheck& check, uint16_t vendorId,
                                           uint16_t productId);
// The same in a few words, for a status line.
[[nodiscard]] std::string ShortPermissionAdvice(const std::string& installedRule);

}  // namespace touch
