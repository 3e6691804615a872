/*
 * Builds the three ConversionError messages and parses page text into int32_t. StrToInt throws a
 * ConversionError carrying the whole input for every fault it finds.
 */
#include "model/text_number.h"

namespace touch {

ConversionError::ConversionError(std::string_view text)
    : std::runtime_error("'" + std::string(text) + "' is not a valid integer value"), text_(text) {}

ConversionError::ConversionError(std::string_view text, std::string_view control,
                                 std::string_view caption, std::string_view page)
    : std::runtime_error("'" + std::string(text) + "' is not a valid integer value for " +
                         std::string(caption) + " on the page '" + std::string(page) + "'."),
      text_(text),
      control_(control) {}

ConversionError ConversionError::OutOfRange(std::string_view text, std::string_view control,
                                            std::string_view caption, std::string_view page,
                                            int64_t minimum, int64_t maximum) {
  // The Worded tag picks the private constructor that takes a finished message, because the
  // out-of-range wording does not follow the "not a valid integer" pattern.
  return {Worded{},
          "'" + std::string(text) + "' is out of range for " + std::string(caption) + " (" +
              std::to_string(minimum) + " to " + std::to_string(maximum) + ") on the page '" +
              std::string(page) + "'.",
          text, control};
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // A -1 return makes StrToInt throw on any character that is not a hex digit.
  return -1;
}

}  // namespace

int32_t StrToInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;

  bool negative = false;
  // Only one sign is taken, so "--5" fails at its second '-'.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }

  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }

  // Throws when nothing is left after blanks, sign and prefix: "", "  ", "-" or "0x".
  if (i == text.size()) throw ConversionError(text);  // no digits at all

  // Accumulated in 64 bits and checked after each digit, so no overflow is possible.
  uint64_t magnitude = 0;
  // A negative decimal may reach 2147483648, so "-2147483648" parses. Hexadecimal allows
  // 0xFFFFFFFF with or without a sign.
  const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  for (; i < text.size(); ++i) {
    int digit = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) throw ConversionError(text);
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Checking after every digit keeps the magnitude at or below 0xFFFFFFFF before the next
    // multiply, so the 64-bit value cannot wrap.
    if (magnitude > limit) throw ConversionError(text);
  }

  // Hexadecimal is a 32-bit pattern; decimal is already inside the int32 range.
  uint32_t bits = static_cast<uint32_t>(magnitude);
  // Unsigned negation wraps modulo 2^32. "-$10" gives 0xFFFFFFF0, which is -16, and "-2147483648"
  // gives 0x80000000.
  if (negative) bits = 0u - bits;
  // Since C++20 this conversion is modular, so "$FFFFFFFF" becomes -1.
  return static_cast<int32_t>(bits);
}

}  // namespace touch
