// Names compared as Windows compares file names, window titles and settings keys: ASCII
// letters without regard to case, every other byte as it is.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace touch {

// A byte that shows as itself: ASCII 0x20 (blank) to 0x7E ('~').
[[nodiscard]] constexpr bool IsPrintableAscii(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

[[nodiscard]] constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

// Text from a file or a command line made safe to print: every control character (and DEL)
// becomes \xNN, so a name cannot move the terminal's cursor or hide what follows it. Line
// breaks stay when keepLineBreaks (a message of several lines).
[[nodiscard]] inline std::string EscapeControls(std::string_view text,
                                                bool keepLineBreaks = false) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && !(keepLineBreaks && c == '\n')) || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace touch
