#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace touch {

// The conversion error of a page text; what() is "'<text>' is not a valid integer value".
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(std::string_view text);
  // The same error for a field of the pages: what() goes on to say which and where
  // ("'1z' is not a valid integer value for X_location_C[5] on the page 'Sensor Config /
  // X location'."), and control() names it so the window can take the user there.
  ConversionError(std::string_view text, std::string_view control, std::string_view caption,
                  std::string_view page);
  // A number that its field cannot hold: what() says which field, where, and its range
  // ("'300' is out of range for Sensitivity (0 to 255) on the page 'User Config'.").
  static ConversionError OutOfRange(std::string_view text, std::string_view control,
                                    std::string_view caption, std::string_view page,
                                    int64_t minimum, int64_t maximum);
  const std::string& text() const { return text_; }
  const std::string& control() const { return control_; }  // empty: no field

 private:
  struct Worded {};
  ConversionError(Worded /*tag*/, const std::string& message, std::string_view text,
                  std::string_view control)
      : std::runtime_error(message), text_(text), control_(control) {}

  std::string text_;
  std::string control_;
};

// The integer conversion the pages have always used:
//   leading blanks, an optional "+" or "-", then either decimal digits or hexadecimal digits
//   after "$", "x", "X", "0x" or "0X" (so "-$10" is -16).
// Decimal values must lie in -2147483648..2147483647. Hexadecimal takes up to 32 bits and
// gives that bit pattern ("$FFFFFFFF" is -1); a sign then negates the pattern.
// Anything else throws ConversionError: the empty text, blanks only, trailing blanks or
// other characters after the digits, a prefix without digits ("0x", "$"), a value too large.
int32_t StrToInt(std::string_view text);

}  // namespace touch
