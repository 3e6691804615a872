// .par files: exactly 1536 raw bytes, the ParameterImage byte for byte.
#pragma once

#include <string>

#include "device/controller.h"

namespace touch {

inline constexpr const char* kParameterFileName = "zantor_touch_para.par";

struct FileResult {
  bool ok = true;
  std::string error;  // one sentence naming the path and the reason
};

// Reads up to 1536 bytes into a zero-filled image (a shorter file leaves zeros, a longer one
// is read only to 1536). A missing, unreadable, empty or non-regular file fails and leaves
// image untouched.
FileResult LoadParameterFile(const std::string& path, ParameterImage& image);
// Writes the 1536 bytes beside the target and renames into place, so a failed save never
// leaves a truncated file; on failure the temporary file is removed and the old file kept.
FileResult SaveParameterFile(const std::string& path, const ParameterImage& image);

}  // namespace touch
