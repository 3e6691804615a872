// Page texts are typed by people and read from the pages into the image. The conversion
// either gives a number or throws ConversionError with the text in its message; nothing else
// may escape. A second, plain reading of the same rule (blanks, sign, prefix, digits, range)
// built on std::from_chars says which it must be.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "model/text_number.h"

namespace {

bool AllDigits(std::string_view s, int base) {
  for (char c : s) {
    const bool decimal = c >= '0' && c <= '9';
    const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!(decimal || (base == 16 && hex))) return false;
  }
  return !s.empty();
}

std::optional<int32_t> Expected(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
    base = 16;
    text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  if (!AllDigits(text, base)) return std::nullopt;
  uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  if (magnitude > limit) return std::nullopt;
  const uint32_t bits =
      negative ? 0u - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude);
  return static_cast<int32_t>(bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using touch::fuzz::Require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<int32_t> expected = Expected(text);
  try {
    const int32_t value = touch::StrToInt(text);
    Require(expected.has_value(), "only a well-formed number converts");
    Require(value == *expected, "the number is the one the text spells");
  } catch (const touch::ConversionError& error) {
    Require(!expected.has_value(), "a well-formed number never fails");
    Require(error.text() == text, "the error carries the text that failed");
    // what() is a C string: a text with a NUL in it shows up to the NUL.
    std::string message = "'" + std::string(text) + "' is not a valid integer value";
    message.resize(std::min(message.size(), message.find('\0')));
    Require(error.what() == message, "the error message names the text");
  }
  return 0;
}
