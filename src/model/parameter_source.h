// Where a parameter set can come from besides the controller: a parameter file (.par), the
// text form of one (parameter_text.h), or a firmware image's parameter area. Every reader of
// a parameter set reads through here: touchctl's write, show, diff, export, import, generate
// and restore, the window's Load, "Compare with file…" and Generate.
//
// The rules, in this order: exactly 1536 bytes is a parameter file, whatever its bytes; a
// firmware image is exactly as large as the controller's flash; text is recognised by its
// opening '{' (after blanks and a UTF-8 byte-order mark) or a name ending in .json; UTF-16
// is refused as such. Anything else is refused, except that a shorter raw file may be
// zero-filled when the caller says so (touchctl's --pad, the window's Load).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "device/controller.h"

namespace touch {

enum class ParameterSource { kParameterFile, kText, kFirmwareImage };

struct SourceRules {
  bool pad = false;           // a raw file shorter than 1536 bytes is zero-filled
  bool firmwareImage = true;  // a 32768-byte file gives its parameter area
};

struct SourceResult {
  bool ok = false;
  ParameterSource source = ParameterSource::kParameterFile;
  std::string error;       // one sentence naming the path and what is wrong (a text's line too)
  bool shortFile = false;  // refused only because it is a raw file shorter than 1536 bytes
  bool padded = false;     // ok, a shorter raw file zero-filled as the rules allowed
};

// Reads path by the rules above into image. On failure image is left as it was.
[[nodiscard]] SourceResult LoadParameterSet(const std::string& path, ParameterImage& image,
                                            const SourceRules& rules = {});

// The same rules over bytes already read; name is the path messages give.
[[nodiscard]] SourceResult ReadParameterSet(const std::string& name, std::span<const uint8_t> bytes,
                                            ParameterImage& image, const SourceRules& rules = {});

// What Load puts on the pages: a parameter file or the text form as above, any other raw
// file zero-filled after a short one and cut at 1536 bytes after a long one, as Load always
// has (the message says what became of the difference).
[[nodiscard]] SourceResult LoadParameterFileOrText(const std::string& path, ParameterImage& image);

}  // namespace touch
