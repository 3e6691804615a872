/*
 * Converts between a parameter image and its JSON text form. ParameterText writes a "format" and
 * "version" header, each engineering-view parameter by catalogue name as a decimal value, and each
 * byte no such parameter covers as hex runs keyed by decimal offset. ReadParameterText parses with
 * ParseJson, then ReadDocument checks the keys and fills a zeroed copy through ReadParameters and
 * ReadBytes. Any fault throws Failure with a line, which becomes a kBadInput error, and the
 * caller's image is replaced only after the whole document has been read.
 */
#include "model/parameter_text.h"

#include <charconv>
#include <map>

#include "common/ascii.h"
#include "model/json_reader.h"
#include "model/parameter_values.h"

namespace touch {
namespace {

// Byte runs break at these boundaries, so a run never shifts when a neighbour changes and a
// line stays 64 hex digits at most.
constexpr size_t kTextRunLimit = 32;
// Writing and reading both filter by this view, so the text carries the parameters that view
// shows.
constexpr View kTextView = View::kEngineering;

std::string JsonName(std::string_view name) {
  // Catalogue names hold letters, digits, blanks, '_', '[', ']', '(', ')' only.
  return "\"" + std::string(name) + "\"";
}

struct Failure {
  int line;
  std::string what;
};

// Used only inside the reader; ReadParameterText catches Failure and nothing else.
[[noreturn]] void Fail(int line, std::string what) { throw Failure{line, std::move(what)}; }

// Linear search by exact name among parameters in the text view; a name outside that view is
// reported as unknown.
const CatalogueEntry* TextEntry(std::string_view name) {
  for (const CatalogueEntry& entry : Catalogue()) {
    if (InView(entry, kTextView) && EntryName(entry) == name) return &entry;
  }
  return nullptr;
}

int64_t ParameterValue(const std::string& name, const CatalogueEntry& entry,
                       const JsonValue& value) {
  // A flag takes true or false as 1 or 0; any other type given a boolean fails as needing a whole
  // number.
  if (entry.type == ValueType::kFlag && value.kind == JsonValue::Kind::kBool) {
    return value.boolean ? 1 : 0;
  }
  if (value.kind != JsonValue::Kind::kNumber) {
    Fail(value.line, "'" + name + "' needs a whole number" +
                         (entry.type == ValueType::kFlag ? std::string(" (or true/false)") : ""));
  }
  const ValueRange range = RangeOf(entry.type);
  // Both bounds are inclusive and come from the entry's value type.
  if (value.number < range.minimum || value.number > range.maximum) {
    Fail(value.line, std::to_string(value.number) + " is out of range for '" + name + "' (" +
                         std::string(TypeName(entry.type)) + ", " + std::to_string(range.minimum) +
                         " to " + std::to_string(range.maximum) + ")");
  }
  return value.number;
}

void ReadParameters(const JsonValue& parameters, ParameterImage& image) {
  if (parameters.kind != JsonValue::Kind::kObject) {
    Fail(parameters.line, "\"parameters\" must be an object of \"NAME\": value lines");
  }
  // Maps each given entry to the line of its value, for the duplicate message and for the
  // completeness check after the loop.
  std::map<const CatalogueEntry*, int> seen;
  for (const auto& [name, value] : parameters.members) {
    const CatalogueEntry* entry = TextEntry(name);
    if (entry == nullptr) {
      Fail(value.line, "there is no parameter named '" + name +
                           "' (names are spelt as 'touchctl show --view engineering' prints them)");
    }
    if (const auto [it, fresh] = seen.emplace(entry, value.line); !fresh) {
      Fail(value.line,
           "'" + name + "' is given twice (first on line " + std::to_string(it->second) + ")");
    }
    // Values are stored as they are read into the reader's scratch image, so a later fault
    // discards them.
    StoreValue(image, *entry, ParameterValue(name, *entry, value));
  }
  // Every parameter in the view must appear; a missing one fails at the line where the
  // "parameters" object opens.
  for (const CatalogueEntry& entry : Catalogue()) {
    if (InView(entry, kTextView) && !seen.contains(&entry)) {
      Fail(parameters.line, "\"parameters\" lacks '" + std::string(EntryName(entry)) +
                                "': every parameter must be given");
    }
  }
}

// Upper- and lowercase digits are both accepted; Fail does not return, so no value follows the
// last check.
uint8_t HexDigit(char c, int line) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  Fail(line, std::string("'") + c + "' is not a hexadecimal digit");
}

void ReadBytes(const JsonValue& bytes, ParameterImage& image) {
  if (bytes.kind != JsonValue::Kind::kObject) {
    Fail(bytes.line, "\"bytes\" must be an object of \"OFFSET\": \"HEX\" lines");
  }
  const CoverageMap covered = CoveredBytes(kTextView);
  // Lines start at 1, so 0 can stand for a byte not given yet.
  std::array<int, kImageSize> givenOn{};  // line that gave each byte, 0 = none yet
  for (const auto& [key, value] : bytes.members) {
    size_t offset = 0;
    // Offsets are decimal; an empty key, a sign, trailing characters or a value of 1536 or more
    // fail.
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), offset);
    if (key.empty() || ec != std::errc() || end != key.data() + key.size() ||
        offset >= kImageSize) {
      Fail(value.line,
           "'" + key + "' is not a byte offset from 0 to " + std::to_string(kImageSize - 1));
    }
    if (value.kind != JsonValue::Kind::kString || value.text.empty() ||
        value.text.size() % 2 != 0) {
      Fail(value.line, "the bytes at " + key + " must be a text of hex digit pairs");
    }
    // Example: "1530": "00112233445566" gives 7 bytes, and 1530 + 7 = 1537 exceeds 1536, so it
    // fails before any byte is written.
    const size_t count = value.text.size() / 2;
    if (offset + count > kImageSize) {
      Fail(value.line, "the bytes at " + key + " run past byte " + std::to_string(kImageSize - 1));
    }
    for (size_t i = 0; i < count; ++i) {
      const size_t at = offset + i;
      // A byte under a parameter must come from "parameters", already applied above, so "bytes"
      // cannot overwrite it.
      if (covered[at]) {
        Fail(value.line, "byte " + std::to_string(at) +
                             " belongs to a parameter: give it under \"parameters\"");
      }
      if (givenOn[at] != 0) {
        Fail(value.line, "byte " + std::to_string(at) + " is given twice (first on line " +
                             std::to_string(givenOn[at]) + ")");
      }
      givenOn[at] = value.line;
      // High nibble first: "A5" at offset 10 sets byte 10 to 0xA5.
      image[at] = static_cast<uint8_t>(HexDigit(value.text[2 * i], value.line) << 4 |
                                       HexDigit(value.text[2 * i + 1], value.line));
    }
  }
}

void ReadDocument(const JsonValue& document, ParameterImage& image) {
  if (document.kind != JsonValue::Kind::kObject) {
    Fail(document.line, "a parameter set is one { ... } object");
  }
  for (const auto& [key, value] : document.members) {
    // Unknown keys are checked before anything else is read, so a misspelt key is reported ahead
    // of any other fault.
    if (key != "format" && key != "version" && key != "parameters" && key != "bytes") {
      Fail(value.line, "\"" + key + "\" is not part of a parameter set (" +
                           "\"format\", \"version\", \"parameters\", \"bytes\")");
    }
  }
  const JsonValue* format = document.Find("format");
  // "format" may be left out, but when present it must be exactly this text.
  if (format != nullptr &&
      (format->kind != JsonValue::Kind::kString || format->text != kTextFormatName)) {
    Fail(format->line, std::string("\"format\" must be \"") + kTextFormatName + "\"");
  }
  const JsonValue* version = document.Find("version");
  if (version == nullptr) {
    Fail(document.line, "the parameter set has no \"version\": add \"version\": " +
                            std::to_string(kTextFormatVersion));
  }
  // Only one version number is read; any other, or a non-number, fails at the line of the
  // version's value.
  if (version->kind != JsonValue::Kind::kNumber || version->number != kTextFormatVersion) {
    Fail(version->line,
         "this program reads \"version\": " + std::to_string(kTextFormatVersion) + " only");
  }
  const JsonValue* parameters = document.Find("parameters");
  if (parameters == nullptr) Fail(document.line, "the parameter set has no \"parameters\"");
  ReadParameters(*parameters, image);
  // "bytes" is optional; bytes it does not give stay zero in the scratch image.
  if (const JsonValue* bytes = document.Find("bytes")) ReadBytes(*bytes, image);
}

}  // namespace

std::string ParameterText(const ParameterImage& image) {
  std::string text = std::string("{\n  \"format\": \"") + kTextFormatName +
                     "\",\n  \"version\": " + std::to_string(kTextFormatVersion) +
                     ",\n  \"parameters\": {";
  // The separator starts as a bare newline and becomes a comma and newline after the first entry,
  // so no trailing comma is written.
  const char* separator = "\n";
  for (const CatalogueEntry& entry : Catalogue()) {
    if (!InView(entry, kTextView)) continue;
    text += separator;
    text += "    " + JsonName(EntryName(entry)) + ": " + std::to_string(StoredValue(image, entry));
    separator = ",\n";
  }
  text += "\n  },\n  \"bytes\": {";
  separator = "\n";
  const CoverageMap covered = CoveredBytes(kTextView);
  // Runs stop at a covered byte or at a multiple of 32: uncovered bytes 30..40 give "30" with 2
  // bytes and "32" with 9.
  for (size_t offset = 0; offset < kImageSize;) {
    if (covered[offset]) {
      ++offset;
      continue;
    }
    std::vector<uint8_t> run;
    const size_t start = offset;
    do {
      run.push_back(image[offset++]);
    } while (offset < kImageSize && !covered[offset] && offset % kTextRunLimit != 0);
    text += separator;
    text += "    \"" + std::to_string(start) + "\": \"" + HexBytes(run) + "\"";
    separator = ",\n";
  }
  text += "\n  }\n}\n";
  return text;
}

bool IsUtf16(std::string_view text) {
  // Only the two byte-order marks and a '{' beside a zero byte in the first two bytes match; text
  // that begins with a blank before its '{' does not.
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return true;
  // Without a byte-order mark: the opening '{' with a zero byte beside it.
  return text.size() >= 2 &&
         ((text[0] == '{' && text[1] == '\0') || (text[0] == '\0' && text[1] == '{'));
}

Status ReadParameterText(std::string_view text, ParameterImage& image) {
  const auto fault = [](int line, std::string what) {
    return Error{.kind = ErrorKind::kBadInput,
                 .message = {},
                 .detail = ErrorDetail::kTextFault,
                 .line = line,
                 .subject = std::move(what)};
  };
  if (IsUtf16(text)) {
    return Error{
        .kind = ErrorKind::kBadInput, .message = {}, .detail = ErrorDetail::kUtf16Text, .line = 1};
  }
  const Result<JsonValue> parsed = ParseJson(text);
  // The parse error is rebuilt with only its line and subject.
  if (!parsed.ok()) return fault(parsed.error().line, parsed.error().subject);
  // A zeroed scratch image: bytes that are neither a parameter nor given under "bytes" read as
  // zero, and image stays untouched on failure.
  ParameterImage read{};
  try {
    ReadDocument(*parsed, read);
  } catch (Failure& failure) {
    return fault(failure.line, std::move(failure.what));
  }
  image = read;
  return {};
}

}  // namespace touch
