// touchctl's words for what a job's error leaves to the front end: the one place that says
// how the command line's user brings back a backup after a write stopped half way.
#pragma once

#include <string>

#include "common/result.h"
#include "device/link.h"
#include "ops/station_log.h"
#include "ops/update_job.h"

namespace touch::cli {

// "The controller's stored parameters may now be erased; the backup B holds them as they
// were: run 'touchctl restore B' to write it back." (or that no backup was made).
[[nodiscard]] std::string MayBeErasedText(const std::string& backupPath);

// The error's sentence alone, as a record of it (provision's report) keeps it.
[[nodiscard]] std::string FailureText(const Error& error);

// The error's sentence followed by what the command line's user does about it.
[[nodiscard]] std::string CommandLineText(const Error& error);

// touchctl update's failure at step: the error's words and what the command line's user does
// about that step (--force for an image that fails a check, --wait for a disk that did not
// appear); a controller that is not there or cannot be opened for the entry in the link's words.
[[nodiscard]] std::string UpdateFailureText(const Error& error, UpdateStep step,
                                            const DeviceLink& link);

// A station's unit in one line after its name: "PASS", or "FAIL at Burn: ..." with what the
// failure means and, where the write stopped half way, how the backup brings it back.
[[nodiscard]] std::string StationVerdictText(const UnitVerdict& verdict);

}  // namespace touch::cli
