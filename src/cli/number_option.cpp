/*
 * Parses command-line numbers with std::from_chars so that a leading zero stays decimal. It also
 * wraps that parser in a CLI11 transform, which rewrites the option's text to plain decimal so
 * that CLI11's own conversion reads a form it always accepts.
 */
#include "cli/number_option.h"

#include <charconv>
#include <string>

namespace touch::cli {

std::optional<int64_t> ParseCliNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // The size must exceed 2, so a bare "0x" stays base 10 and then fails at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  uint64_t magnitude = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, magnitude, base);
  // A second sign, a space, trailing text or an empty rest all end here. from_chars into an
  // unsigned type takes no sign, and ptr must reach the end of the text.
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  constexpr auto kMax = static_cast<uint64_t>(INT64_MAX);
  // The magnitude is unsigned, so the negative side can reach one past INT64_MAX.
  // "-0x8000000000000000" is accepted as INT64_MIN, while the same digits without the minus are
  // refused.
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

CLI::Validator WholeNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const std::optional<int64_t> value = ParseCliNumber(text);
        if (!value) return "'" + text + "' is not a whole number";
        text = std::to_string(*value);
        return {};
      },
      "N");
}

}  // namespace touch::cli
