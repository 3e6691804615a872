// A firmware image that passes every check an update makes, for tests that copy one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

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

}  // namespace touch::test
