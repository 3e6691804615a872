// A firmware version text as the user sees it, wherever it is shown (labels, the command
// line, messages): bytes from a version field up to its first NUL, printable ASCII as it is
// and every other byte as \xNN, so a damaged text can be told from a short one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace touch {

[[nodiscard]] std::string ShownVersionText(std::span<const uint8_t> field, size_t maxLength);

}  // namespace touch
