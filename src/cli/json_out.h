// What touchctl prints with --json: objects built with the JSON library, written in the
// tool's one layout (one line per object, arrays of objects one element per line).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "device/controller.h"

namespace touch::cli {

// Keys keep the order they are added in, so the output reads like the text form.
using Json = nlohmann::ordered_json;

// A string value from bytes that need not be UTF-8 (version bytes read from the controller):
// each byte stands for the character of the same number, so it prints as \u00XX when it is
// not printable ASCII and the output always parses.
[[nodiscard]] Json JsonText(std::string_view bytes);

// {"key": value, ...} on one line, with a newline at the end; a non-empty array of objects
// puts each object on a line of its own, indented by two spaces.
[[nodiscard]] std::string JsonLayout(const Json& value);

// The two checksum words as numbers and whether they agree, after the keys already in `out`.
void AddChecksumWords(Json& out, const ChecksumResult& checksum);

// Writes JsonLayout(value) to standard output.
void PrintJson(const Json& value);

}  // namespace touch::cli
