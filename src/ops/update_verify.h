// Whether the controller that came back from its boot loader holds the image that was
// copied: its checksum words as the controller computes them from its flash (the sum over
// the program and parameter words, and the word stored at 0x71FC) and its parameter area.
// The version text alone does not tell: a parameter-only image keeps the program and its
// version, and the checksum words do not cover 0x7000 to 0x71FF.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "device/controller.h"

namespace touch {

// "" when the controller holds the image; else one sentence saying plainly that it did not
// take it and what differs. image is the whole 32768-byte image as copied. The register bank
// (area bytes 1024 to 1279) is left out: the running firmware keeps live values there.
[[nodiscard]] std::string CompareWithImage(std::span<const uint8_t> image,
                                           const ChecksumResult& words, const ParameterImage& area);

}  // namespace touch
