/*
 * Parses JSON text by recursive descent: Document reads the top value, Value dispatches on the
 * first non-blank character to Object, Array, String, Number or a literal, and containers call
 * Value again one level deeper. All methods share one read position and one line counter. Only
 * SkipBlanks advances the line, so each value records the line on which its first character
 * stands. Any fault throws SyntaxError with the current line, and ParseJson turns that into a
 * kBadInput error, so no partial tree is returned.
 */
#include "model/json_reader.h"

#include <charconv>
#include <string>

namespace touch {
namespace {

// Thrown inside the parser only; ParseJson turns it into a result.
struct SyntaxError {
  int line;
  std::string what;
};

// Value fails once depth exceeds this; the top value is at depth 0, so a value inside 64
// containers is still read and one inside 65 fails.
constexpr int kDeepestNesting = 64;

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  JsonValue Document() {
    // Editors on some systems open a UTF-8 file with a byte-order mark; it carries nothing.
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    JsonValue value = Value(0);
    SkipBlanks();
    // Trailing blanks are skipped first, so only a non-blank character after the top value fails,
    // as in "{} x".
    if (pos_ != text_.size()) Fail("the document should end after its closing '}'");
    return value;
  }

 private:
  // The line is taken as it stands when the fault is found, which is where scanning stopped.
  [[noreturn]] void Fail(std::string what) const { throw SyntaxError{line_, std::move(what)}; }

  // Counts each newline it passes; a carriage return is skipped as a blank, so CRLF text counts
  // one line per pair.
  void SkipBlanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++pos_;
    }
  }

  // Every structural check goes through here, so blanks and newlines between tokens are consumed
  // and counted first; running out of text is a fault rather than a returned sentinel.
  char Peek() {
    SkipBlanks();
    if (pos_ >= text_.size()) Fail("the text ends too early");
    return text_[pos_];
  }

  void Expect(char wanted, const char* what) {
    if (Peek() != wanted) Fail(what);
    ++pos_;
  }

  // Matches only the exact lowercase spelling and does not look at what follows, so "trueX" reads
  // true and then fails on the X in the caller's next check.
  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  JsonValue Value(int depth) {
    if (depth > kDeepestNesting) Fail("the values are nested too deeply");
    const char c = Peek();
    JsonValue value;
    // Taken after Peek has skipped blanks, so it is the line of the value's first character.
    value.line = line_;
    if (c == '{') {
      Object(value, depth);
    } else if (c == '[') {
      Array(value, depth);
    } else if (c == '"') {
      value.kind = JsonValue::Kind::kString;
      value.text = String();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      value.kind = JsonValue::Kind::kNumber;
      value.number = Number();
    } else if (Literal("true")) {
      value.kind = JsonValue::Kind::kBool;
      value.boolean = true;
    } else if (Literal("false")) {
      value.kind = JsonValue::Kind::kBool;
    } else if (Literal("null")) {
      value.kind = JsonValue::Kind::kNull;
    } else {
      Fail("a value was expected (a number, a \"text\", true, false, null, { or [)");
    }
    return value;
  }

  void Object(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::kObject;
    // The caller's Peek has already placed pos_ on the brace, so this steps over it.
    ++pos_;  // '{'
    if (Peek() == '}') {
      ++pos_;
      return;
    }
    while (true) {
      if (Peek() != '"') Fail("a name in double quotes was expected");
      const int nameLine = line_;
      std::string name = String();
      // A later value would silently win over an earlier one: a hand edit that forgot the
      // first is refused instead, wherever it stands.
      for (const JsonMember& member : value.members) {
        // Each name is checked against the members read so far; the first one's line is the line
        // of its value, as members keep no line of their own.
        if (member.name == name) {
          line_ = nameLine;
          Fail("\"" + name + "\" is given twice (first on line " +
               std::to_string(member.value.line) + ")");
        }
      }
      Expect(':', "a ':' was expected after the name");
      value.members.push_back(JsonMember{std::move(name), Value(depth + 1)});
      // A ',' must be followed by another name, so a trailing comma before '}' fails at the name
      // check.
      if (Peek() == ',') {
        ++pos_;
        continue;
      }
      Expect('}', "a ',' or '}' was expected");
      return;
    }
  }

  void Array(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::kArray;
    ++pos_;  // '['
    if (Peek() == ']') {
      ++pos_;
      return;
    }
    while (true) {
      value.items.push_back(Value(depth + 1));
      // As in Object, a trailing comma before ']' fails, here because Value finds no value
      // starting at ']'.
      if (Peek() == ',') {
        ++pos_;
        continue;
      }
      Expect(']', "a ',' or ']' was expected");
      return;
    }
  }

  std::string String() {
    // Bytes are copied as they come, so UTF-8 text passes through unchanged; only backslash
    // escapes are decoded.
    ++pos_;  // opening quote
    std::string out;
    while (true) {
      if (pos_ >= text_.size()) Fail("a text has no closing '\"'");
      const char c = text_[pos_++];
      if (c == '"') return out;
      // Raw control characters, tab included, are refused inside a text; they must be written as
      // escapes.
      if (c == '\n' || static_cast<unsigned char>(c) < 0x20) {
        Fail("a text runs past the end of its line (no closing '\"')");
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) Fail("a text has no closing '\"'");
      const char escaped = text_[pos_++];
      switch (escaped) {
        case '"':
        case '\\':
        case '/':
          out += escaped;
          break;
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u':
          out += Unicode();
          break;
        default:
          Fail(std::string("'\\") + escaped + "' is not an escape JSON knows");
      }
    }
  }

  // \uXXXX; the names of this format are ASCII, so anything wider is refused.
  char Unicode() {
    unsigned code = 0;
    const std::string_view digits = text_.substr(pos_, 4);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, 16);
    if (digits.size() != 4 || ec != std::errc() || end != digits.data() + 4) {
      Fail("'\\u' must be followed by four hexadecimal digits");
    }
    if (code > 0x7F) Fail("only ASCII characters may be escaped with '\\u'");
    pos_ += 4;
    return static_cast<char>(code);
  }

  int64_t Number() {
    const size_t start = pos_;
    // Trace "-012": the sign is skipped and three digits are counted, the first a 0, so it fails;
    // "0" and "-0" pass.
    if (text_[pos_] == '-') ++pos_;
    const size_t digitsStart = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    const size_t digits = pos_ - digitsStart;
    if (digits == 0) Fail("a '-' must be followed by digits");
    if (digits > 1 && text_[digitsStart] == '0') Fail("a number may not start with 0");
    if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E')) {
      Fail("only whole numbers are allowed here");
    }
    int64_t value = 0;
    // Parsed from start so the sign is included; a value outside int64_t's range, of either sign,
    // fails here.
    const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    if (ec != std::errc() || end != text_.data() + pos_) Fail("the number is too large");
    return value;
  }

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

// Linear search in file order; since Object refuses repeated names, at most one member matches.
const JsonValue* JsonValue::Find(std::string_view name) const {
  for (const auto& [key, value] : members) {
    if (key == name) return &value;
  }
  return nullptr;
}

// Only SyntaxError is caught; the resulting error keeps the line and the message as subject.
Result<JsonValue> ParseJson(std::string_view text) {
  try {
    return Parser(text).Document();
  } catch (const SyntaxError& error) {
    return Error{.kind = ErrorKind::kBadInput,
                 .message = {},
                 .detail = ErrorDetail::kTextFault,
                 .line = error.line,
                 .subject = error.what};
  }
}

}  // namespace touch
