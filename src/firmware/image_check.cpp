#include "firmware/image_check.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/ascii.h"
#include "common/file_io.h"
#include "common/little_endian.h"
#include "firmware/image_builder.h"
#include "model/image_layout.h"
#include "model/version_text.h"

namespace touch {

namespace {

constexpr size_t kImageVersionOffset = kImageParameterOffset + image::kVersionOffset;

// The version field up to its first NUL, at most 23 bytes.
std::span<const uint8_t> VersionField(std::span<const uint8_t> text) {
  text = text.first(std::min(text.size(), image::kEngineeringVersionLength));
  const auto nul = std::find(text.begin(), text.end(), uint8_t{0});
  return text.first(static_cast<size_t>(nul - text.begin()));
}

}  // namespace

std::string ChecksumHex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

const char* ImageCheckName(ImageCheck check) {
  switch (check) {
    case ImageCheck::kPassed:
      return "none";
    case ImageCheck::kFile:
      return "file";
    case ImageCheck::kSize:
      return "size";
    case ImageCheck::kChecksum:
      return "checksum";
    case ImageCheck::kVersion:
      return "version";
  }
  return "?";
}

ImageCheckResult CheckFirmwareImage(const std::string& path) {
  ImageCheckResult result;
  const auto fail = [&](ImageCheck check, const std::string& why) {
    result.failed = check;
    result.reason =
        "The image \"" + path + "\" fails the " + ImageCheckName(check) + " check: " + why + ".";
    return result;
  };
  std::error_code error;
  if (path.empty()) return fail(ImageCheck::kFile, "no file is chosen");
  if (!std::filesystem::is_regular_file(path, error)) {
    return fail(ImageCheck::kFile, std::filesystem::exists(path, error) ? "it is not a regular file"
                                                                        : "there is no such file");
  }
  if (std::string why = ReadFileHead(path, kFirmwareImageSize, &result.bytes, &result.size);
      !why.empty()) {
    return fail(ImageCheck::kFile, why);
  }
  if (result.size != kFirmwareImageSize) {
    return fail(ImageCheck::kSize, "it is " + std::to_string(result.size) +
                                       " bytes, a firmware image is exactly " +
                                       std::to_string(kFirmwareImageSize));
  }
  result.sized = true;
  FirmwareImage image;
  std::copy_n(result.bytes.begin(), image.size(), image.begin());
  result.storedChecksum = ReadLittleEndian(image.data() + kImageChecksumOffset);
  result.computedChecksum = ImageChecksum(image);
  const std::span<const uint8_t> versionBytes = std::span<const uint8_t>(image).subspan(
      kImageVersionOffset, image::kEngineeringVersionLength);
  result.version = ShownVersionText(versionBytes, image::kEngineeringVersionLength);
  if (result.storedChecksum != result.computedChecksum) {
    return fail(ImageCheck::kChecksum,
                "the word at 0x71FC is " + ChecksumHex(result.storedChecksum) +
                    ", the image sums to " + ChecksumHex(result.computedChecksum));
  }
  const std::span<const uint8_t> version = VersionField(versionBytes);
  if (version.empty() ||
      std::all_of(version.begin(), version.end(), [](uint8_t c) { return c == ' '; })) {
    return fail(ImageCheck::kVersion, "its version text is empty");
  }
  if (!std::all_of(version.begin(), version.end(), IsPrintableAscii)) {
    return fail(ImageCheck::kVersion,
                "its version text \"" + result.version + "\" holds unprintable bytes");
  }
  result.failed = ImageCheck::kPassed;
  return result;
}

}  // namespace touch
