// Where a parameter set can come from besides the controller: a parameter file (.par), the
// text form of one (parameter_text.h), or a firmware image's parameter area. touchctl's
// diff, export, write and show and the window's "Compare with file…" all read through this.
#pragma once

#include <string>

#include "device/controller.h"

namespace touch {

enum class ParameterSource { kParameterFile, kText, kFirmwareImage };

struct SourceResult {
  bool ok = false;
  ParameterSource source = ParameterSource::kParameterFile;
  std::string error;  // one sentence naming the path and what is wrong (a text's line too)
};

// Text when the name ends in .json or the file starts with '{' and holds no zero byte; a
// firmware image when it is exactly as large as the controller's flash; else a parameter
// file of at most 1536 bytes (a shorter one leaves the rest zero, as Load does). On failure
// image is left as it was.
[[nodiscard]] SourceResult LoadParameterSet(const std::string& path, ParameterImage& image);

// What Load puts on the pages: the text form as above, anything else as LoadParameterFile
// reads a parameter file (the first 1536 bytes of whatever file was picked).
[[nodiscard]] SourceResult LoadParameterFileOrText(const std::string& path, ParameterImage& image);

}  // namespace touch
