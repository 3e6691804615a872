// Report descriptors come from whatever device is plugged in (or from a file given to
// `touchctl descriptor`): the parser must never read past the buffer or throw, and the
// printer must cope with whatever it produced.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "device/hid_descriptor.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using touch::fuzz::Require;
  const std::vector<touch::TopLevelCollection> collections =
      touch::ParseReportDescriptor(std::span<const uint8_t>(data, size));
  const std::string text = touch::DescribeCollections(collections);
  Require(!text.empty(), "the text description is never empty");
  for (const touch::TopLevelCollection& collection : collections) {
    const auto& ids = collection.reportIds;
    for (size_t i = 0; i < ids.size(); ++i) {
      for (size_t k = i + 1; k < ids.size(); ++k) {
        Require(ids[i] != ids[k], "a collection lists each report id once");
      }
    }
  }
  // The same bytes always give the same answer: no state survives a parse.
  const auto again = touch::ParseReportDescriptor(std::span<const uint8_t>(data, size));
  Require(touch::DescribeCollections(again) == text, "parsing twice gives the same result");
  return 0;
}
