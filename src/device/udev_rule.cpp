#include "device/udev_rule.h"

#include <array>
#include <filesystem>
#include <system_error>

namespace touch {

std::string InstalledUdevRule(const std::string& root) {
  // udev's own search order: the administrator's, the runtime and the packaged rules.
  static constexpr std::array kDirectories = {
      "/etc/udev/rules.d",     "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
      "/usr/lib/udev/rules.d", "/lib/udev/rules.d",
  };
  for (const char* directory : kDirectories) {
    std::string path = std::string(directory) + "/" + kUdevRuleFile;
    std::error_code error;
    if (std::filesystem::is_regular_file(root + path, error)) return path;
  }
  return {};
}

std::string PermissionAdvice(const std::string& installedRule) {
  if (!installedRule.empty()) {
    return "the udev rule " + installedRule +
           " is installed, so re-plug the controller, log in at the machine itself (the rule "
           "gives the local session access), or join the plugdev group (sudo adduser \"$USER\" "
           "plugdev, then log in again).";
  }
  return std::string(
             "the udev rule is not installed; install the touchctl package, or copy "
             "the rule to /etc/udev/rules.d/") +
         kUdevRuleFile + " (sudo cp packaging/" + kUdevRuleFile +
         " /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger "
         "--subsystem-match=hidraw), then re-plug the controller.";
}

std::string ShortPermissionAdvice(const std::string& installedRule) {
  return installedRule.empty() ? "install the udev rule and re-plug"
                               : "re-plug, log in locally or join plugdev";
}

}  // namespace touch
