// Parameter sets as text: a small JSON document with every parameter by name, one value per
// line in catalogue order, and the bytes no parameter covers as hex runs, so that a
// version-control diff shows one line per changed parameter and the text gives back the
// same 1536 bytes. The layout is described in docs/user-guide.md ("Parameter sets as text").
//
//   {
//     "format": "touch-parameter-set",
//     "version": 1,
//     "parameters": {
//       "PLUS_THRESHOLD_TOUCH": 12,
//       ...
//     },
//     "bytes": {
//       "17": "000000000000000000000000000000",
//       ...
//     }
//   }
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "device/controller.h"

namespace touch {

inline constexpr const char* kTextFormatName = "touch-parameter-set";
inline constexpr int kTextFormatVersion = 1;

// The whole image as text. Names and coverage are those of the engineering view, whatever
// view the program runs in: it names the most bytes one by one.
[[nodiscard]] std::string ParameterText(const ParameterImage& image);

// Whether the text is UTF-16 (a byte-order mark, or '{' beside a zero byte).
[[nodiscard]] bool IsUtf16(std::string_view text);

// Reads the text into image (bytes the text does not give are zero). On failure image is
// left as it was, and the error (kBadInput) gives the line the fault is on (error.line, 1 for
// UTF-16) and the reader's own account of it as the subject (kTextFault: "there is no
// parameter named 'X'; ...", unescaped), or kUtf16Text.
[[nodiscard]] Status ReadParameterText(std::string_view text, ParameterImage& image);

}  // namespace touch
