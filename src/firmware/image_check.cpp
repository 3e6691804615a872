/*
 * Checks a firmware image file in a fixed order (chosen, a regular file, readable, exactly 32768
 * bytes, stored checksum equal to the computed one, then a version text that is not blank and is
 * printable) and stops at the first failure, recording in an ImageCheckResult which check and
 * which ErrorDetail failed it. The result keeps the bytes, size, both checksums and the shown
 * version even when a later check fails. ImageCheckError turns that result into a kBadInput error
 * carrying the facts for its detail, and ImageCheckName and ChecksumHex supply wording pieces for
 * messages.
 */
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

// The version's place in the whole image: the parameter table starts at kImageParameterOffset and
// the version sits image::kVersionOffset into that table.
constexpr size_t kImageVersionOffset = kImageParameterOffset + image::kVersionOffset;

// The version field up to its first NUL, at most 23 bytes.
std::span<const uint8_t> VersionField(std::span<const uint8_t> text) {
  // Clipping first keeps the NUL search inside the field; with no NUL, the whole clipped field
  // counts as the version.
  text = text.first(std::min(text.size(), image::kEngineeringVersionLength));
  const auto nul = std::find(text.begin(), text.end(), uint8_t{0});
  return text.first(static_cast<size_t>(nul - text.begin()));
}

}  // namespace

std::string ChecksumHex(uint32_t value) {
  // Sixteen bytes hold "0x", eight digits and the NUL with room to spare; %08X zero-pads, so 0x1A
  // becomes "0x0000001A".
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
  // Reached only for a value outside the named checks, since each enumerator returns above.
  return "?";
}

Error ImageCheckError(const ImageCheckResult& checked) {
  Error error{.kind = ErrorKind::kBadInput, .message = {}, .detail = checked.fault};
  error.path = checked.path;
  // Only the fact belonging to the detail is copied: the read failure text, the size, the stored
  // then computed checksum, or the shown version; any other detail carries just the kind, the
  // detail and the path.
  switch (checked.fault) {
    case ErrorDetail::kImageUnreadable:
      error.subject = checked.unreadable;
      break;
    case ErrorDetail::kImageSize:
      error.size = checked.size;
      break;
    case ErrorDetail::kImageChecksum:
      error.numbers = {checked.storedChecksum, checked.computedChecksum};
      break;
    case ErrorDetail::kImageVersionUnprintable:
      error.subject = checked.version;
      break;
    default:
      break;
  }
  return error;
}

ImageCheckResult CheckFirmwareImage(const std::string& path) {
  ImageCheckResult result;
  result.path = path;
  // fail records the check and detail on result and returns a copy of it, so each early return
  // carries whatever was filled in before it.
  const auto fail = [&](ImageCheck check, ErrorDetail fault) {
    result.failed = check;
    result.fault = fault;
    return result;
  };
  std::error_code error;
  if (path.empty()) return fail(ImageCheck::kFile, ErrorDetail::kImageNotChosen);
  // The error_code keeps both calls from throwing; exists then tells a missing path apart from one
  // that is present but not a regular file.
  if (!std::filesystem::is_regular_file(path, error)) {
    return fail(ImageCheck::kFile, std::filesystem::exists(path, error)
                                       ? ErrorDetail::kImageNotRegular
                                       : ErrorDetail::kImageMissing);
  }
  // At most 32768 bytes are read, while size receives the file's size, so an oversized file fails
  // the size check below instead of passing on its first 32 KiB.
  result.unreadable = ReadFileHead(path, kFirmwareImageSize, &result.bytes, &result.size);
  if (!result.unreadable.empty()) return fail(ImageCheck::kFile, ErrorDetail::kImageUnreadable);
  if (result.size != kFirmwareImageSize) return fail(ImageCheck::kSize, ErrorDetail::kImageSize);
  // From here the checksum and version fields exist; FirmwareUpdate::CheckImage keeps the version
  // and bytes only when this is set.
  result.sized = true;
  FirmwareImage image;
  std::copy_n(result.bytes.begin(), image.size(), image.begin());
  result.storedChecksum = ReadLittleEndian(image.data() + kImageChecksumOffset);
  result.computedChecksum = ImageChecksum(image);
  // The version is taken before the checksum comparison, so a result that fails on its checksum
  // still shows the image's version.
  const std::span<const uint8_t> versionBytes = std::span<const uint8_t>(image).subspan(
      kImageVersionOffset, image::kEngineeringVersionLength);
  result.version = ShownVersionText(versionBytes, image::kEngineeringVersionLength);
  if (result.storedChecksum != result.computedChecksum) {
    return fail(ImageCheck::kChecksum, ErrorDetail::kImageChecksum);
  }
  const std::span<const uint8_t> version = VersionField(versionBytes);
  // A field cut to nothing by a leading NUL, or holding only blanks, counts as empty.
  if (version.empty() ||
      std::all_of(version.begin(), version.end(), [](uint8_t c) { return c == ' '; })) {
    return fail(ImageCheck::kVersion, ErrorDetail::kImageVersionEmpty);
  }
  // Tested after emptiness, so kImageVersionUnprintable is reported only for a version that has
  // some non-blank content.
  if (!std::all_of(version.begin(), version.end(), IsPrintableAscii)) {
    return fail(ImageCheck::kVersion, ErrorDetail::kImageVersionUnprintable);
  }
  result.failed = ImageCheck::kPassed;
  return result;
}

}  // namespace touch
