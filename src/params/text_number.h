#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace touch {

// The conversion error of a page text; what() is "'<text>' is not a valid integer value".
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(std::string_view text);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Optional leading blanks, optional sign, decimal digits, or hexadecimal digits after
// "$", "x", "X", "0x" or "0X". Anything else, the empty text, trailing blanks and values
// outside the 32-bit range throw ConversionError.
int32_t StrToInt(std::string_view text);

}  // namespace touch
