// Whether the controller that came back from its boot loader holds the image that was
// copied: its checksum words as the controller computes them from its flash (the sum over
// the program and parameter words, and the word stored at 0x71FC) and its parameter area.
// The version text alone does not tell: a parameter-only image keeps the program and its
// version, and the checksum words do not cover 0x7000 to 0x71FF.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "device/controller.h"
#include "ops/restore.h"

namespace touch {

// What differs between the controller and the image, the first check that failed deciding.
struct ImageComparison {
  enum class Differs { kNothing, kChecksumWords, kParameterArea };
  Differs differs = Differs::kNothing;
  // With kChecksumWords: the controller's words and the image's (HW, SW).
  uint32_t heldHardware = 0;
  uint32_t heldSoftware = 0;
  uint32_t imageHardware = 0;
  uint32_t imageSoftware = 0;
  // With kParameterArea: every byte that differs, in order (wanted: the image's).
  std::vector<ByteDifference> bytes;
  [[nodiscard]] bool same() const { return differs == Differs::kNothing; }
};

// How many differing bytes an error about the area lists (the count says how many there are).
inline constexpr size_t kDifferencesListed = 8;

// image is the whole 32768-byte image as copied (one of another size is not compared). The
// register bank (area bytes 1024 to 1279) is left out: the running firmware keeps live values
// there.
[[nodiscard]] ImageComparison CompareWithImage(std::span<const uint8_t> image,
                                               const ChecksumResult& words,
                                               const ParameterImage& area);

}  // namespace touch
