// HID report descriptor parsing: per top-level collection, the report ids and the
// input/output/feature report lengths as the Windows HID capabilities give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "device/hid_transport.h"

namespace touch {

struct TopLevelCollection {
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  std::vector<uint8_t> reportIds;  // in first-seen order; empty when the descriptor uses none
  ReportLengths lengths;
};

// Never throws and never reads past the buffer; a malformed descriptor gives an empty list
// (so every length reads 0).
std::vector<TopLevelCollection> ParseReportDescriptor(std::span<const uint8_t> descriptor);

// What `touchctl descriptor` prints: one line per collection with its usages in hex, its
// report ids and the three lengths, or a line saying there is no collection.
[[nodiscard]] std::string DescribeCollections(const std::vector<TopLevelCollection>& collections);

}  // namespace touch
