#include "ops/update_verify.h"

#include <algorithm>
#include <vector>

#include "common/little_endian.h"
#include "firmware/image_builder.h"
#include "firmware/image_check.h"
#include "model/image_layout.h"
#include "ops/restore.h"

namespace touch {

std::string CompareWithImage(std::span<const uint8_t> image, const ChecksumResult& words,
                             const ParameterImage& area) {
  if (image.size() != kFirmwareImageSize) return {};  // a forced image of another size
  FirmwareImage whole{};
  std::copy(image.begin(), image.end(), whole.begin());
  const uint32_t sum = ImageChecksum(whole);
  const uint32_t stored = ReadLittleEndian(whole.data() + kImageChecksumOffset);
  constexpr const char* kNotTaken = "The controller came back, but it did not take the image: ";
  constexpr const char* kAgain = ". Run the update again.";
  if (words.HardwareWord() != sum || words.SoftwareWord() != stored) {
    return std::string(kNotTaken) + "its checksum words are " + ChecksumHex(words.HardwareWord()) +
           " and " + ChecksumHex(words.SoftwareWord()) + ", the image's " + ChecksumHex(sum) +
           " and " + ChecksumHex(stored) + kAgain;
  }
  ParameterImage expected{};
  std::copy_n(whole.begin() + kImageParameterOffset, expected.size(), expected.begin());
  std::vector<ByteDifference> differences = DifferingBytes(expected, area);
  std::erase_if(differences, [](const ByteDifference& d) {
    return d.offset >= image::kBankOffset && d.offset < image::kBankOffset + image::kBankBytes;
  });
  if (differences.empty()) return {};
  return std::string(kNotTaken) + "its parameter area differs from the image's (" +
         DifferencesText(differences, 8) + ")" + kAgain;
}

}  // namespace touch
