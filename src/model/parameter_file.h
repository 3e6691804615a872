// .par files: exactly 1536 raw bytes, the ParameterImage byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/replace_file.h"
#include "common/result.h"
#include "device/controller.h"

namespace touch {

inline constexpr const char* kParameterFileName = "zantor_touch_para.par";

// All fail with the step (kReadParameterFile, kSaveParameterFile), the path, and what went
// wrong: a detail and its facts, or the file system's account as the subject.

// Reads at most maxBytes from the start of the file into *out; a file far larger than any
// parameter set fails with kBadInput (kTooLarge, its size).
[[nodiscard]] Status ReadParameterBytes(const std::string& path, size_t maxBytes,
                                        std::vector<uint8_t>* out);

// Reads up to 1536 bytes into a zero-filled image (a shorter file leaves zeros, a longer one
// is read only to 1536). A missing, unreadable or non-regular file fails with kFile, an empty
// or far too large one with kBadInput; either leaves image untouched.
[[nodiscard]] Status LoadParameterFile(const std::string& path, ParameterImage& image);
// Replaces the file as a whole (see ReplaceFile): a failed or interrupted save never leaves a
// truncated file (kFile), and a target that is no regular file, a planted link or a
// write-protected file (without options.force) is refused and left as it was (kBadInput, with
// ReplaceFile's detail).
[[nodiscard]] Status SaveParameterFile(const std::string& path, const ParameterImage& image,
                                       const ReplaceOptions& options = {});

}  // namespace touch
