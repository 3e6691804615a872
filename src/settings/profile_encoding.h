// Settings files saved by Windows editors come in UTF-16 with a byte-order mark as often as
// in 8-bit text. Profile reading works on 8-bit text; these convert such a file's bytes to
// UTF-8 and back, so a write keeps the encoding the file came in.
#pragma once

#include <string>
#include <string_view>

namespace touch {

enum class ProfileEncoding { kBytes, kUtf16Le, kUtf16Be };

// The file's encoding by its byte-order mark (kBytes without one).
[[nodiscard]] ProfileEncoding DetectProfileEncoding(std::string_view bytes);

// The text of a UTF-16 file as UTF-8, without the mark; kBytes text is returned as it is.
// Unpaired surrogates become U+FFFD.
[[nodiscard]] std::string DecodeProfile(std::string_view bytes, ProfileEncoding encoding);

// UTF-8 text back into the file's encoding, with its byte-order mark.
[[nodiscard]] std::string EncodeProfile(std::string_view text, ProfileEncoding encoding);

}  // namespace touch
