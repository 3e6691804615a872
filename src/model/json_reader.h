// A strict JSON reader that remembers the line of every value, so that a person who edits a
// parameter set by hand is told which line is wrong. Whole numbers only: a fraction or an
// exponent is refused, since no parameter holds one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace touch {

struct JsonMember;

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kObject, kArray };
  Kind kind = Kind::kNull;
  int line = 1;
  bool boolean = false;
  int64_t number = 0;
  std::string text;                 // kString
  std::vector<JsonMember> members;  // kObject, in file order
  std::vector<JsonValue> items;     // kArray

  // The member of that name, nullptr when there is none.
  const JsonValue* Find(std::string_view name) const;
};

// One "name": value of an object. (A std::pair here would ask whether JsonValue can be
// default-constructed while JsonValue is still being defined, which clang refuses.)
struct JsonMember {
  std::string name;
  JsonValue value;
};

// Parses one JSON document (blanks around it allowed, nothing else after it). A text that is
// not one fails with kBadInput and kTextFault: the line that is wrong (error.line) and what is
// wrong there as the subject, e.g. "a ',' or '}' was expected".
[[nodiscard]] Result<JsonValue> ParseJson(std::string_view text);

}  // namespace touch
