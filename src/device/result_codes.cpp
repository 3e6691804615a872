/*
 * Maps each one-byte result code to a fixed sentence for messages a person reads; every text is a
 * string literal, so callers never free it.
 */
#include "device/result_codes.h"

namespace touch {

const char* ResultText(uint8_t code) {
  switch (code) {
    case kOk:
      return "success";
    case kNoDevice:
      return "no matching device";
    case kNotOpen:
      return "the device is not open";
    case kAlreadyOpen:
      return "the device is already open";
    case kTransferFailed:
      return "the report transfer failed";
    case kNoHandle:
      return "the device had no valid handle";
    case kBufferTooSmall:
      return "the buffer is smaller than the report";
    case kBadArgument:
      return "the request was refused before sending";
    // Codes 4, 6 and anything above 9 fall here.
    default:
      return "unknown error";
  }
}

}  // namespace touch
