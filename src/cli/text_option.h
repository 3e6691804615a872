// Texts on the command line that name something: a file, a device, an output. An empty one
// ('') names nothing, and every option that takes such a text refuses it alike, as bad usage
// (exit 2) before anything is read or sent.
#pragma once

#include <CLI/CLI.hpp>

namespace touch::cli {

// For add_option(...)->check(): refuses ''.
[[nodiscard]] CLI::Validator NotEmpty();

// The sentence part the refusal carries ("--device: " comes before it); the parse errors'
// wording knows it.
inline constexpr const char* kEmptyValue = "'' names nothing";

}  // namespace touch::cli
