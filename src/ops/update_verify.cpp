/*
 * Checks a copied firmware image against what the controller reports. The controller's two
 * checksum words are compared first, against the sum computed over the image and the word stored
 * in it. Only when both words match is the parameter area compared byte by byte with the image's
 * parameter slice. Register-bank offsets are then dropped from the differences.
 */
#include "ops/update_verify.h"

#include <algorithm>
#include <vector>

#include "common/little_endian.h"
#include "firmware/image_builder.h"
#include "model/image_layout.h"

namespace touch {

ImageComparison CompareWithImage(std::span<const uint8_t> image, const ChecksumResult& words,
                                 const ParameterImage& area) {
  ImageComparison result;
  if (image.size() != kFirmwareImageSize) return result;  // a forced image of another size
  FirmwareImage whole{};
  std::copy(image.begin(), image.end(), whole.begin());
  const uint32_t sum = ImageChecksum(whole);
  const uint32_t stored = ReadLittleEndian(whole.data() + kImageChecksumOffset);
  if (words.HardwareWord() != sum || words.SoftwareWord() != stored) {
    result.differs = ImageComparison::Differs::kChecksumWords;
    result.heldHardware = words.HardwareWord();
    result.heldSoftware = words.SoftwareWord();
    result.imageHardware = sum;
    result.imageSoftware = stored;
    return result;
  }
  ParameterImage expected{};
  std::copy_n(whole.begin() + kImageParameterOffset, expected.size(), expected.begin());
  result.bytes = DifferingBytes(expected, area);
  // ByteDifference offsets are positions within the parameter area, so the bank range is tested on
  // them directly.
  std::erase_if(result.bytes, [](const ByteDifference& d) {
    return d.offset >= image::kBankOffset && d.offset < image::kBankOffset + image::kBankBytes;
  });
  if (!result.bytes.empty()) result.differs = ImageComparison::Differs::kParameterArea;
  return result;
}

}  // namespace touch
