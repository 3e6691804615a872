// Text placed in an XML attribute or element: the five reserved characters as entities, and
// control characters, which XML 1.0 does not allow, as '?'.
#pragma once

#include <string>
#include <string_view>

namespace touch {

[[nodiscard]] inline std::string XmlText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' ? '?' : c;
    }
  }
  return out;
}

}  // namespace touch
