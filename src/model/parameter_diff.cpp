/*
 * Compares two images in two passes: first each catalogue parameter visible in the view by its
 * stored value, then each byte no such parameter covers, gathered into runs. The DifferenceLine
 * overloads format either kind as one aligned line, and DifferenceListing joins them, parameters
 * before byte runs.
 */
#include "model/parameter_diff.h"

#include <cstdio>

namespace touch {
namespace {

// A new run starts at each multiple of 16, so differing bytes 14..17 give the runs 14..15 and
// 16..17.
constexpr size_t kRunLimit = 16;
constexpr int kNameColumn = 50;
constexpr int kPageColumn = 26;

}  // namespace

ImageDifference CompareImages(const ParameterImage& a, const ParameterImage& b, View view) {
  ImageDifference difference;
  for (const CatalogueEntry& entry : Catalogue()) {
    if (!InView(entry, view)) continue;
    const int64_t valueA = StoredValue(a, entry);
    const int64_t valueB = StoredValue(b, entry);
    if (valueA != valueB) difference.parameters.push_back({&entry, valueA, valueB});
  }
  const CoverageMap covered = CoveredBytes(view);
  // Points at the run being extended; any covered or equal byte resets it, so a run only holds
  // neighbouring differing offsets.
  ByteRunDifference* run = nullptr;
  for (size_t offset = 0; offset < kImageSize; ++offset) {
    if (covered[offset] || a[offset] == b[offset]) {
      run = nullptr;
      continue;
    }
    if (run == nullptr || offset % kRunLimit == 0) {
      run = &difference.bytes.emplace_back(ByteRunDifference{offset, {}, {}});
    }
    run->a.push_back(a[offset]);
    run->b.push_back(b[offset]);
  }
  return difference;
}

std::string DifferenceLine(const CatalogueEntry& entry, const std::string& a,
                           const std::string& b) {
  char head[128];
  // Name and page caption are left-aligned and padded to 50 and 26 columns; a longer one is not
  // cut but pushes what follows to the right.
  std::snprintf(head, sizeof head, "%-*s %-*s ", kNameColumn, std::string(EntryName(entry)).c_str(),
                kPageColumn, std::string(PageCaption(entry.page)).c_str());
  return head + a + " -> " + b;
}

std::string DifferenceLine(const ParameterDifference& difference) {
  return DifferenceLine(*difference.entry, ValueText(*difference.entry, difference.a),
                        ValueText(*difference.entry, difference.b));
}

std::string DifferenceLine(const ByteRunDifference& run) {
  // A run always holds at least one byte, since it is created just before its first push; one byte
  // reads "byte 7", more read "bytes 14..15".
  const size_t last = run.offset + run.a.size() - 1;
  const std::string where =
      run.a.size() == 1 ? "byte " + std::to_string(run.offset)
                        : "bytes " + std::to_string(run.offset) + ".." + std::to_string(last);
  char head[128];
  std::snprintf(head, sizeof head, "%-*s %-*s ", kNameColumn, where.c_str(), kPageColumn,
                "(no parameter)");
  return head + HexBytes(run.a, " ") + " -> " + HexBytes(run.b, " ");
}

std::string DifferenceListing(const ImageDifference& difference) {
  std::string text;
  for (const ParameterDifference& parameter : difference.parameters) {
    text += DifferenceLine(parameter) + '\n';
  }
  for (const ByteRunDifference& run : difference.bytes) text += DifferenceLine(run) + '\n';
  return text;
}

}  // namespace touch
