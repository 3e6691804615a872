// What is checked in a firmware image before anything is sent to the controller or deleted
// from its boot-loader disk: its size, its parameter checksum and its version text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace touch {

enum class ImageCheck {
  kPassed,
  kFile,      // not a regular, readable file
  kSize,      // not exactly 32768 bytes
  kChecksum,  // the word at 0x71FC differs from the sum Generate stores there
  kVersion,   // the version text is empty or holds unprintable bytes
};

struct ImageCheckResult {
  ImageCheck failed = ImageCheck::kFile;
  ErrorDetail fault = ErrorDetail::kNone;  // what failed it (kImage...); kNone when it passed
  std::string path;                        // the image as named
  std::string unreadable;                  // with kImageUnreadable: why the file could not be read
  uint64_t size = 0;                       // the file's size in bytes
  std::vector<uint8_t> bytes;              // the image as read (at most 32768 bytes)
  bool sized = false;  // exactly 32768 bytes: the checksum and version fields exist
  uint32_t storedChecksum = 0;
  uint32_t computedChecksum = 0;
  std::string version;  // the version text, unprintable bytes as \xNN

  [[nodiscard]] bool ok() const { return failed == ImageCheck::kPassed; }
};

// The failed check as an error (kBadInput, the facts above), for the front ends to word.
[[nodiscard]] Error ImageCheckError(const ImageCheckResult& checked);

// The short name of a check as messages give it ("size", "checksum", ...).
[[nodiscard]] const char* ImageCheckName(ImageCheck check);

[[nodiscard]] ImageCheckResult CheckFirmwareImage(const std::string& path);

// A checksum word as messages show it: "0x" and eight upper-case hex digits.
[[nodiscard]] std::string ChecksumHex(uint32_t value);

}  // namespace touch
