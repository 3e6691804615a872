/*
 * Writes Json values in touchctl's own layout. Write walks objects and arrays recursively and
 * hands keys and scalars to the library's dump with ASCII escaping, so that nested objects stay on
 * one line while an array made only of objects gets one element per line. JsonText turns raw bytes
 * into a string value by taking each byte as the code point of the same number. JsonLayout adds
 * the final newline, and PrintJson sends the result to standard output.
 */
#include "cli/json_out.h"

#include <algorithm>
#include <iostream>

namespace touch::cli {
namespace {

// -1 makes dump write compactly, with no newlines or indentation.
constexpr int kNoIndent = -1;

std::string Scalar(const Json& value) {
  // ensure_ascii: anything past ASCII comes out as a \u escape.
  return value.dump(kNoIndent, ' ', true);
}

void Write(const Json& value, std::string& out) {
  if (value.is_object()) {
    out += '{';
    const char* separator = "";
    for (const auto& [key, member] : value.items()) {
      out += separator;
      // The key goes through Scalar as well, so quotes and non-ASCII characters in it are escaped
      // as in any string value.
      out += Scalar(Json(key));
      out += ": ";
      Write(member, out);
      separator = ", ";
    }
    out += '}';
  } else if (value.is_array()) {
    // Rows are used only for a non-empty array whose elements are all objects; [] stays "[]", and
    // mixed or scalar arrays stay on one line.
    const bool rows = !value.empty() && std::all_of(value.begin(), value.end(),
                                                    [](const Json& e) { return e.is_object(); });
    out += '[';
    const char* separator = "";
    for (const Json& element : value) {
      out += separator;
      if (rows) out += "\n  ";
      Write(element, out);
      // E.g. [{"a": 1}, {"a": 2}] is written as "[", "  {\"a\": 1},", "  {\"a\": 2}", "]" on four
      // lines.
      separator = rows ? "," : ", ";
    }
    if (rows) out += '\n';
    out += ']';
  } else {
    out += Scalar(value);
  }
}

}  // namespace

Json JsonText(std::string_view bytes) {
  std::string utf8;
  utf8.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return Json(std::move(utf8));
}

std::string JsonLayout(const Json& value) {
  std::string out;
  Write(value, out);
  out += '\n';
  return out;
}

void AddChecksumWords(Json& out, const ChecksumResult& checksum) {
  // ordered_json appends these after the keys already in `out`, in this order.
  out["hardware_word"] = checksum.HardwareWord();
  out["software_word"] = checksum.SoftwareWord();
  out["pass"] = checksum.pass;
}

void PrintJson(const Json& value) { std::cout << JsonLayout(value); }

}  // namespace touch::cli
