// The words for a station's unit that both front ends use: the step it failed at and what
// went wrong there, from the verdict's facts.
#pragma once

#include <string>

#include "common/result.h"
#include "ops/station_log.h"

namespace touch {

// "Erase", "writing the parameters (Set)", "the checksum check", ...
[[nodiscard]] const char* StationStepWords(StationStep step);

// What went wrong at the step, without a full stop: "the unit left the bus", "its checksum
// verdict is FAIL", ...
[[nodiscard]] std::string StationFailureWords(const Error& error, StationStep step);

}  // namespace touch
