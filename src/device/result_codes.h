#pragma once

#include <cstdint>

namespace touch {

// One-byte results of the device operations (0 = success).
enum : uint8_t {
  kOk = 0,
  kNoDevice = 1,        // no matching device (at the requested position)
  kNotOpen = 2,         // device not open
  kAlreadyOpen = 3,     // Open while open
  kTransferFailed = 5,  // the platform report transfer failed (or a reply was short/garbled)
  kNoHandle = 7,        // Close found the object marked open but without a valid handle
  kBufferTooSmall = 8,  // caller's buffer smaller than the report length
  kBadArgument = 9,     // refused before sending: block count 0 or above 32, oversized report
};

// Text for a result code, for messages that reach a person.
const char* ResultText(uint8_t code);

}  // namespace touch
