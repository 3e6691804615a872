// Names compared as Windows compares file names, window titles and settings keys: ASCII
// letters without regard to case, every other byte as it is.
#pragma once

#include <algorithm>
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

}  // namespace touch
