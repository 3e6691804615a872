// A firmware image that passes every check an update makes, for tests that copy one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "device/sim/simulated_controller.h"
#include "firmware/image_builder.h"
#include "support/files.h"

namespace touch::test {

// Pattern bytes with a version text at 0x7000 + 484 and the checksum Generate stores.
inline std::vector<uint8_t> CheckedImage(uint8_t seed, std::string_view version = "TEST 1.0") {
  const std::vector<uint8_t> program = Pattern(kFirmwareImageSize, seed);
  std::vector<uint8_t> parameters(program.begin() + kImageParameterOffset,
                                  program.begin() + kImageParameterOffset + kImageParameterLength);
  constexpr size_t kVersionAt = 484;
  std::copy(version.begin(), version.end(), parameters.begin() + kVersionAt);
  parameters[kVersionAt + version.size()] = 0;
  const FirmwareImage image = BuildFirmwareImage(program, parameters);
  return {image.begin(), image.end()};
}

// The image as the simulated controller holds it after taking it: the checksum words at
// 0x7FF0 are its own (the sum over the program and parameter words, then the stored word).
inline std::vector<uint8_t> AsTaken(std::vector<uint8_t> image) {
  image.resize(sim::kFlashSize, 0xFF);
  FirmwareImage whole;
  std::copy(image.begin(), image.end(), whole.begin());
  const uint32_t sum = ImageChecksum(whole);
  std::copy_n(image.begin() + kImageChecksumOffset, 4, image.begin() + 0x7FF4);
  for (size_t i = 0; i < 4; ++i) image[0x7FF0 + i] = static_cast<uint8_t>(sum >> (8 * i));
  return image;
}

}  // namespace touch::test
