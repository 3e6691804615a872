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

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/result.h"
#include "device/controller.h"

namespace touch {

// A firmware image is the controller's whole flash; the parameter area sits at its address.
inline constexpr size_t kFlashImageBytes = 0x8000;

enum class ParameterSource { kParameterFile, kText, kFirmwareImage };

struct SourceRules {
  bool pad = false;           // a raw file shorter than 1536 bytes is zero-filled
  bool firmwareImage = true;  // a 32768-byte file gives its parameter area
};

// What was read.
struct LoadedSet {
  ParameterSource source = ParameterSource::kParameterFile;
  bool padded = false;   // a shorter raw file zero-filled as the rules allowed
  size_t fileBytes = 0;  // with padded: the bytes the file held (the rest are the zeros)
};

// Reads path by the rules above into image. On failure image is left as it was, and the error
// is one sentence naming the path and what is wrong: kFile for a file that cannot be read,
// else kBadInput, with the detail ErrorDetail::kShortFile when it was refused only for being a
// raw file shorter than 1536 bytes, and with a text's fault its line (error.line).
[[nodiscard]] Result<LoadedSet> LoadParameterSet(const std::string& path, ParameterImage& image,
                                                 const SourceRules& rules = {});

// The same rules over bytes already read; name is the path messages give.
[[nodiscard]] Result<LoadedSet> ReadParameterSet(const std::string& name,
                                                 std::span<const uint8_t> bytes,
                                                 ParameterImage& image,
                                                 const SourceRules& rules = {});

// What Load puts on the pages: a parameter file or the text form as above, any other raw
// file zero-filled after a short one and cut at 1536 bytes after a long one, as Load always
// has (the message says what became of the difference).
[[nodiscard]] Result<LoadedSet> LoadParameterFileOrText(const std::string& path,
                                                        ParameterImage& image);

}  // namespace touch
