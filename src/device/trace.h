// One line of text per report, for touchctl --trace and the window's log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "device/chid_device.h"

namespace touch {

// "OUT 02 00 93 ..." or "IN 04 ...": every byte as two lower-case hex digits.
std::string FormatTraceLine(ReportDirection direction, const uint8_t* data, size_t length);

}  // namespace touch
