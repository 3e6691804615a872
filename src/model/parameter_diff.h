// Two parameter images compared through the catalogue: the parameters that differ, in
// catalogue order, then the differing bytes that no parameter covers. touchctl diff and the
// window's "Compare with file…" list differences with the same words.
#pragma once

#include <string>
#include <vector>

#include "model/parameter_values.h"

namespace touch {

struct ParameterDifference {
  const CatalogueEntry* entry;
  int64_t a;
  int64_t b;
};

// Differing bytes outside every parameter, as one run of neighbouring offsets. Runs break
// at 16-byte boundaries, so a line of output never grows beyond 16 bytes.
struct ByteRunDifference {
  size_t offset;
  std::vector<uint8_t> a;
  std::vector<uint8_t> b;
};

struct ImageDifference {
  std::vector<ParameterDifference> parameters;
  std::vector<ByteRunDifference> bytes;
  bool same() const { return parameters.empty() && bytes.empty(); }
};

[[nodiscard]] ImageDifference CompareImages(const ParameterImage& a, const ParameterImage& b,
                                            View view);

// One line of the listing: name, page, then both values ("Distance_long_Limit  Performance
// Config  4660 (0x1234) -> 4661 (0x1235)"). The texts are taken as given, so the window can
// list a page text that is not a number.
[[nodiscard]] std::string DifferenceLine(const CatalogueEntry& entry, const std::string& a,
                                         const std::string& b);
[[nodiscard]] std::string DifferenceLine(const ParameterDifference& difference);
[[nodiscard]] std::string DifferenceLine(const ByteRunDifference& run);
// The whole listing, one line each, parameters first.
[[nodiscard]] std::string DifferenceListing(const ImageDifference& difference);

}  // namespace touch
