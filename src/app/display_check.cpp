/*
 * Decides, from environment variables read through an injected lookup, whether Qt can reach a
 * window system. It also words the message shown when a named window system does not answer.
 */
#include "app/display_check.h"

#include <string_view>
#include <utility>

namespace touch {

bool HasDisplay(const EnvironmentLookup& lookup) {
  // An empty value counts as unset.
  const auto set = [&](const char* name) {
    const char* value = lookup(name);
    return value != nullptr && *value != '\0';
  };
  const bool x11 = set("DISPLAY");
  const bool wayland = set("WAYLAND_DISPLAY");
  const char* platforms = lookup("QT_QPA_PLATFORM");
  if (platforms == nullptr || *platforms == '\0') return x11 || wayland;

  // A list such as "wayland;xcb" is tried in order: one usable entry is enough. An entry may
  // carry options after a colon ("vnc:size=800x600").
  std::string_view rest = platforms;
  // With "wayland;xcb" and only DISPLAY set, the wayland entry fails and the xcb entry returns
  // true.
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    std::string_view entry = rest.substr(0, end);
    // rest moves past the separator before the entry is checked, so the continue below still
    // advances the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    entry = entry.substr(0, entry.find(':'));
    // Empty entries, as in "xcb;;wayland" or ":opts", are skipped.
    if (entry.empty()) continue;
    if (entry == "xcb") {
      if (x11) return true;
    } else if (entry.starts_with("wayland")) {
      if (wayland) return true;
    } else {
      // Any other platform needs neither variable, so the first such entry decides.
      return true;
    }
  }
  // Reached when every entry was xcb or wayland without its variable, or the list held nothing but
  // separators and options.
  return false;
}

std::string UnreachableDisplayText(const EnvironmentLookup& lookup) {
  const auto value = [&](const char* name) {
    const char* text = lookup(name);
    return std::string(text != nullptr ? text : "");
  };
  const std::string x11 = value("DISPLAY");
  const std::string wayland = value("WAYLAND_DISPLAY");
  const std::string platform = value("QT_QPA_PLATFORM");
  std::string where;
  if (!platform.empty()) where = "QT_QPA_PLATFORM=" + platform;
  // where lists only the variables that are set, separated by commas.
  for (const auto& [name, text] : {std::pair{"DISPLAY", x11}, {"WAYLAND_DISPLAY", wayland}}) {
    if (text.empty()) continue;
    where += (where.empty() ? "" : ", ") + std::string(name) + "=" + text;
  }
  std::string text = "touch-utility could not open a window (" + where + "): ";
  // The Wayland-specific cause is given only when WAYLAND_DISPLAY is set and DISPLAY is not.
  if (!wayland.empty() && x11.empty()) {
    text +=
        "Qt's Wayland platform plugin may be missing (install the qt6-wayland package) or "
        "the compositor did not answer";
  } else {
    text += "no window system answered there, or it refused this user";
  }
  return text + "; touchctl does the same from a shell.";
}

}  // namespace touch
