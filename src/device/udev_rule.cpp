/*
 * Checks whether the udev rule files under an optional root prefix grant access to hidraw nodes of
 * a vendor and product, and turns the result into advice text. CheckUdevRules collects the .rules
 * files of the search directories, keeps one per name and scans them in name order with
 * FileGrants. FileGrants joins continuation lines, skips comments and hands each rule to
 * LineGrants. SystemRoot takes the prefix from TOUCH_SYSTEM_ROOT.
 */
#include "device/udev_rule.h"

#include <fnmatch.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <system_error>
#include <vector>

namespace touch {
namespace {

// udev's own search order: the administrator's, the runtime and the packaged rules.
constexpr std::array kRuleDirectories = {
    "/etc/udev/rules.d",     "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
    "/usr/lib/udev/rules.d", "/lib/udev/rules.d",
};

std::string Hex4(uint16_t value) {
  char text[8];
  // Gives four lower-case hex digits, the form sysfs uses for idVendor and idProduct; for example,
  // 0x1FC9 gives 1fc9.
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
  return text;
}

// A udev match value: globs, with "|" between alternatives.
bool Matches(const std::string& pattern, const std::string& value) {
  // Each alternative between bars is tried with fnmatch in turn; for example, "1fc9|04b4" matches
  // 04b4 on the second pass. An empty alternative matches only an empty value.
  size_t start = 0;
  while (true) {
    const size_t bar = pattern.find('|', start);
    const std::string alternative = pattern.substr(start, bar - start);
    if (::fnmatch(alternative.c_str(), value.c_str(), 0) == 0) return true;
    if (bar == std::string::npos) return false;
    start = bar + 1;
  }
}

// Whether one rule line (continuations joined) opens hidraw nodes of vendor:product.
bool LineGrants(const std::string& line, const std::string& vendor, const std::string& product) {
  // Captures the key (with an optional {attribute}), the operator and the quoted value of each
  // assignment. Text outside such pairs is ignored.
  static const std::regex kKey(
      R"re(([A-Za-z_]+(?:\{[^}]*\})?)\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)")re");
  std::optional<std::string> subsystem;
  std::optional<std::string> vendorPattern;
  std::optional<std::string> productPattern;
  bool grants = false;
  for (auto it = std::sregex_iterator(line.begin(), line.end(), kKey); it != std::sregex_iterator();
       ++it) {
    const std::string key = (*it)[1];
    const std::string op = (*it)[2];
    const std::string value = (*it)[3];
    const bool match = op == "==";
    if (key == "SUBSYSTEM" || key == "ATTRS{idVendor}" || key == "ATTRS{idProduct}") {
      if (!match) return false;  // a line that excludes: not one that grants these ids
      if (key == "SUBSYSTEM") subsystem = value;
      if (key == "ATTRS{idVendor}") vendorPattern = value;
      if (key == "ATTRS{idProduct}") productPattern = value;
    } else if ((key == "TAG" && op != "-=" && op != "==" && op != "!=" && value == "uaccess") ||
               ((key == "GROUP" || key == "MODE") && !match && op != "!=")) {
      // Counts as a grant: TAG set or added to uaccess, or GROUP or MODE with any operator other
      // than == and !=.
      grants = true;
    }
  }
  // A line counts only with an idVendor match. The product and subsystem matches are optional but
  // must fit when present, and the subsystem is tested against "hidraw".
  return grants && vendorPattern && Matches(*vendorPattern, vendor) &&
         (!productPattern || Matches(*productPattern, product)) &&
         (!subsystem || Matches(*subsystem, "hidraw"));
}

bool FileGrants(const std::filesystem::path& path, const std::string& vendor,
                const std::string& product) {
  std::ifstream in(path);
  std::string joined;
  for (std::string line; std::getline(in, line);) {
    // A trailing backslash is dropped and the next line is appended before the rule is judged. A
    // rule whose joined text starts with # is skipped as a comment.
    if (!line.empty() && line.back() == '\\') {
      line.pop_back();
      joined += line;
      continue;
    }
    joined += line;
    const size_t first = joined.find_first_not_of(" \t");
    if (first != std::string::npos && joined[first] != '#' && LineGrants(joined, vendor, product))
      return true;
    joined.clear();
  }
  return false;
}

}  // namespace

std::string SystemRoot() {
  const char* root = std::getenv("TOUCH_SYSTEM_ROOT");
  return root == nullptr ? std::string() : std::string(root);
}

std::string InstalledUdevRule(const std::string& root) {
  // Returns the first search directory, in order, that holds kUdevRuleFile as a regular file, as a
  // path without the root prefix.
  for (const char* directory : kRuleDirectories) {
    std::string path = std::string(directory) + "/" + kUdevRuleFile;
    std::error_code error;
    if (std::filesystem::is_regular_file(root + path, error)) return path;
  }
  return {};
}

UdevRuleCheck CheckUdevRules(uint16_t vendorId, uint16_t productId, const std::string& root) {
  UdevRuleCheck check;
  check.packagedRule = InstalledUdevRule(root);
  // udev reads the files of all directories in the order of their names; of two files with
  // the same name only the one in the earlier directory counts.
  std::map<std::string, std::string> files;
  for (const char* directory : kRuleDirectories) {
    std::error_code error;
    // A missing directory sets error and gives an empty range instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(root + directory, error)) {
      const std::string name = entry.path().filename().string();
      // Directories come in udev's priority order, so a name already seen shadows later copies.
      // The map then orders the names, for example 50-a.rules before 70-b.rules.
      if (entry.path().extension() != ".rules" || files.contains(name)) continue;
      std::error_code ignored;
      if (entry.is_regular_file(ignored)) files.emplace(name, std::string(directory) + "/" + name);
    }
  }
  const std::string vendor = Hex4(vendorId);
  const std::string product = Hex4(productId);
  for (const auto& [name, path] : files) {
    // Reports only the first granting file in name order. The packaged rule is found separately,
    // so both fields can be set.
    if (FileGrants(root + path, vendor, product)) {
      check.grantingRule = path;
      break;
    }
  }
  return check;
}

std::string PermissionAdvice(const UdevRuleCheck& check, uint16_t vendorId, uint16_t productId) {
  const std::string vendor = Hex4(vendorId);
  const std::string product = Hex4(productId);
  // Three cases: a rule grants these ids but this session or group lacks them; the packaged rule
  // exists but does not list the ids; or no packaged rule is installed.
  if (!check.grantingRule.empty()) {
    return "the udev rule " + check.grantingRule +
           " lets the local session and the plugdev group open it, so re-plug the controller, "
           "log in at the machine itself, or join the plugdev group (sudo adduser \"$USER\" "
           "plugdev, then log in again).";
  }
  if (!check.packagedRule.empty()) {
    return "the udev rule " + check.packagedRule + " does not list vendor " + vendor + " product " +
           product + "; add a local rule for it (echo 'SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"" +
           vendor + "\", ATTRS{idProduct}==\"" + product +
           "\", TAG+=\"uaccess\", GROUP=\"plugdev\", MODE=\"0660\"' | sudo tee "
           "/etc/udev/rules.d/70-touch-utility-local.rules && sudo udevadm control --reload && "
           "sudo udevadm trigger --subsystem-match=hidraw --action=change), then re-plug the "
           "controller.";
  }
  return "no udev rule lets this user open vendor " + vendor + " product " + product + ", and " +
         kUdevRuleFile +
         " is not installed: install the touchctl package, then re-plug the controller.";
}

std::string ShortPermissionAdvice(const std::string& installedRule) {
  return installedRule.empty() ? "install the udev rule and re-plug"
                               : "re-plug, log in locally or join plugdev";
}

}  // namespace touch
