// The little JSON touchctl prints: strings need escaping, everything else is numbers.
#pragma once

#include <string>
#include <string_view>

namespace touch::cli {

// A JSON string literal, quotes included; control characters and bytes that are not
// printable ASCII come out as \u escapes, so odd version bytes never break the output.
[[nodiscard]] std::string JsonString(std::string_view text);

}  // namespace touch::cli
