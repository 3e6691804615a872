// The words for the firmware update, the same in the window and in touchctl: its errors (the
// image's checks, the entry, the disk, the copy, the verdict), what it tells as it goes and the
// verdict of an update that went through.
#pragma once

#include <string>

#include "common/result.h"
#include "firmware/image_check.h"
#include "ops/update_job.h"

namespace touch {

// The sentence for an update's fault; "" for an error that is not one.
[[nodiscard]] std::string UpdateFactsText(const Error& error);

// The failed check of an image: "The image "x.bin" fails the size check: ...".
[[nodiscard]] std::string ImageCheckText(const ImageCheckResult& checked);

// The line touchctl prints for what the update tells.
[[nodiscard]] std::string UpdateEventText(const UpdateEvent& event);

// "Firmware updated: version X (was Y), checksum PASS".
[[nodiscard]] std::string UpdatedText(const VerifyResult& verified);

}  // namespace touch
