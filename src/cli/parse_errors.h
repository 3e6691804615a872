// The command line's parser words its errors for programmers ("--device: At Most 1 required
// but received 2", "Could not convert"); touchctl says each of them again in its own words,
// here and nowhere else.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace touch::cli {

// The sentence for a parse error of command (the one being parsed when it stopped, whose
// --help lists what was wrong). A form of error not known here keeps the parser's words.
[[nodiscard]] std::string ParseErrorText(const CLI::ParseError& error, const CLI::App& command);

}  // namespace touch::cli
