// What an operation on the controller or on a file tells its caller.
#pragma once

#include <cstdint>
#include <string>

namespace touch {

// A parameter file could not be read or written (OpResult::code).
inline constexpr uint8_t kFileError = 0x20;
// The user chose not to go on (OpResult::code): nothing was sent.
inline constexpr uint8_t kDeclined = 0x21;

struct [[nodiscard]] OpResult {
  uint8_t code = 0;     // 0 ok; else the device result code, kBadArgument for bad input
                        // (a text that is not a number), kFileError for a file
  std::string message;  // empty, or one sentence for a person (already shown on the form)
  bool ok() const { return code == 0; }
};

}  // namespace touch
