// .par files: exactly 1536 raw bytes, the ParameterImage byte for byte.
#pragma once

#include <string>

#include "common/replace_file.h"
#include "device/controller.h"

namespace touch {

inline constexpr const char* kParameterFileName = "zantor_touch_para.par";

struct FileResult {
  bool ok = true;
  std::string error;                               // one sentence naming the path and the reason
  ReplaceRefusal refusal = ReplaceRefusal::kNone;  // the target itself was refused
};

// Reads up to 1536 bytes into a zero-filled image (a shorter file leaves zeros, a longer one
// is read only to 1536). A missing, unreadable, empty or non-regular file fails and leaves
// image untouched.
FileResult LoadParameterFile(const std::string& path, ParameterImage& image);
// Replaces the file as a whole (see ReplaceFile): a failed or interrupted save never leaves a
// truncated file, and a target that is no regular file, a planted link or a write-protected
// file (without options.force) is refused and left as it was.
FileResult SaveParameterFile(const std::string& path, const ParameterImage& image,
                             const ReplaceOptions& options = {});

}  // namespace touch
