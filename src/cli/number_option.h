// Numbers on the command line: decimal, or hex after 0x; a leading zero is a decimal digit,
// never the mark of octal (so --wait 010 is ten seconds).
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string_view>

namespace touch::cli {

// Decimal with an optional sign, or 0x hex; nullopt for anything else or beyond 64 bits.
[[nodiscard]] std::optional<int64_t> ParseCliNumber(std::string_view text);

// For add_option(...)->transform(): rewrites the typed number as plain decimal before the
// option's own conversion reads it, and refuses text that is not a number.
[[nodiscard]] CLI::Validator WholeNumber();

}  // namespace touch::cli
