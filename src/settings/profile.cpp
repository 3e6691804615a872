#include "settings/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/ascii.h"
#include "common/file_io.h"
#include "common/replace_file.h"
#include "settings/profile_encoding.h"

namespace touch {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  return EqualIgnoringAsciiCase(Trim(a), Trim(b));
}

// One line of the file as byte offsets into the text, so a write can splice without
// re-serialising anything else.
struct Line {
  enum class Kind { kSection, kKey, kOther };
  Kind kind = Kind::kOther;
  size_t contentEnd = 0;  // before "\r\n" or "\n"
  size_t end = 0;         // after the line ending (== contentEnd on a last line without one)
  std::string_view name;  // section or key name, trimmed
  size_t valueBegin = 0;  // trimmed value span (key lines)
  size_t valueEnd = 0;
  size_t afterEquals = 0;
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t pos = 0;
  // A byte-order mark from a Windows editor belongs to no name.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  while (pos < text.size()) {
    Line line;
    const size_t nl = text.find('\n', pos);
    line.end = nl == std::string_view::npos ? text.size() : nl + 1;
    line.contentEnd = nl == std::string_view::npos ? text.size() : nl;
    if (line.contentEnd > pos && text[line.contentEnd - 1] == '\r') --line.contentEnd;
    const std::string_view content = text.substr(pos, line.contentEnd - pos);
    const std::string_view trimmed = Trim(content);
    if (!trimmed.empty() && trimmed.front() == '[') {
      line.kind = Line::Kind::kSection;
      std::string_view inner = trimmed.substr(1);
      inner = inner.substr(0, inner.find(']'));
      line.name = Trim(inner);
    } else if (!trimmed.empty() && trimmed.front() != ';') {
      const size_t eq = content.find('=');
      if (eq != std::string_view::npos) {
        line.kind = Line::Kind::kKey;
        line.name = Trim(content.substr(0, eq));
        size_t b = pos + eq + 1;
        line.afterEquals = b;
        size_t e = line.contentEnd;
        while (b < e && IsBlank(text[b])) ++b;
        while (e > b && IsBlank(text[e - 1])) --e;
        line.valueBegin = b;
        line.valueEnd = e;
      }
    }
    lines.push_back(line);
    pos = line.end;
  }
  return lines;
}

// Where a key lives: its section header (or none), the key's own line (or none), and the last
// key line of the section, after which a new key goes.
struct Place {
  std::optional<size_t> section;
  std::optional<size_t> key;
  std::optional<size_t> lastKey;
};

Place Locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Place place;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (!place.section) {
      if (line.kind == Line::Kind::kSection && SameName(line.name, section)) place.section = i;
      continue;
    }
    if (line.kind == Line::Kind::kSection) break;
    if (line.kind != Line::Kind::kKey) continue;
    place.lastKey = i;
    if (!place.key && SameName(line.name, key)) place.key = i;
  }
  return place;
}

std::string_view LineEnding(std::string_view text) {
  const size_t nl = text.find('\n');
  if (nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r') return "\r\n";
  return "\n";
}

enum class ReadResult { kOk, kMissing, kFailed };

// A settings file is a page of hand-edited text. Anything far larger is not one: reading it
// whole for every key, and rewriting it for every flag, would stall the window for seconds,
// so it counts as a file that cannot be read (the defaults, and it is never rewritten).
constexpr size_t kMaxProfileBytes = size_t{1} << 20;

// The file's text (UTF-16 files as UTF-8) and the encoding to write it back in.
ReadResult ReadWholeFile(const std::string& path, std::string& out,
                         ProfileEncoding* encoding = nullptr) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return ReadResult::kMissing;
  std::vector<uint8_t> bytes;
  if (!ReadFileHead(path, kMaxProfileBytes + 1, &bytes).empty() ||
      bytes.size() > kMaxProfileBytes) {
    return ReadResult::kFailed;
  }
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const ProfileEncoding found = DetectProfileEncoding(raw);
  out = DecodeProfile(raw, found);
  if (encoding != nullptr) *encoding = found;
  return ReadResult::kOk;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key) {
  const std::vector<Line> lines = SplitLines(text);
  const Place place = Locate(lines, section, key);
  if (!place.key) return std::nullopt;
  const Line& line = lines[*place.key];
  std::string_view value = text.substr(line.valueBegin, line.valueEnd - line.valueBegin);
  // A value in matching quotes stands for what is inside them.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

int32_t ProfileInt(std::string_view value) {
  value = Trim(value);
  bool negative = false;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  // 32-bit arithmetic that wraps, like the integer conversion this format grew up with.
  uint32_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') break;
    n = n * 10u + static_cast<uint32_t>(c - '0');
  }
  if (negative) n = 0u - n;
  return static_cast<int32_t>(n);
}

std::string SetProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value) {
  const std::vector<Line> lines = SplitLines(text);
  const Place place = Locate(lines, section, key);
  const std::string_view eol = LineEnding(text);
  std::string out;
  out.reserve(text.size() + key.size() + value.size() + section.size() + 8);
  const std::string keyLine = std::string(Trim(key)) + "=" + std::string(value);

  if (place.key) {
    const Line& line = lines[*place.key];
    // An empty value: the blanks after '=' are all that is there; the value takes their place.
    const bool empty = line.valueBegin == line.valueEnd;
    const size_t from = empty ? line.afterEquals : line.valueBegin;
    const size_t to = empty ? line.contentEnd : line.valueEnd;
    out.append(text.substr(0, from)).append(value).append(text.substr(to));
    return out;
  }
  if (place.section) {
    const Line& after = lines[place.lastKey.value_or(*place.section)];
    if (after.end > 0 && text[after.end - 1] == '\n') {
      out.append(text.substr(0, after.end)).append(keyLine).append(eol);
    } else if (after.end > after.contentEnd) {  // a last line ending in a lone CR
      out.append(text.substr(0, after.end)).append("\n").append(keyLine);
    } else {  // the last line of a file that ends without a line break: keep it that way
      out.append(text.substr(0, after.end)).append(eol).append(keyLine);
    }
    out.append(text.substr(after.end));
    return out;
  }
  out.append(text);
  const bool endsOpen = !text.empty() && text.back() != '\n';
  if (endsOpen) out.append(text.back() == '\r' ? std::string_view("\n") : eol);
  out.append("[").append(Trim(section)).append("]").append(eol).append(keyLine);
  if (!endsOpen) out.append(eol);
  return out;
}

int32_t GetProfileInt(const std::string& path, std::string_view section, std::string_view key,
                      int32_t defaultValue) {
  std::string text;
  if (ReadWholeFile(path, text) != ReadResult::kOk) return defaultValue;
  const std::optional<std::string> value = FindProfileValue(text, section, key);
  // An empty or blank value counts as no value, as with the profile functions.
  if (!value || Trim(*value).empty()) return defaultValue;
  return ProfileInt(*value);
}

std::string GetProfileString(const std::string& path, std::string_view section,
                             std::string_view key) {
  std::string text;
  if (ReadWholeFile(path, text) != ReadResult::kOk) return {};
  const std::optional<std::string> value = FindProfileValue(text, section, key);
  return value ? std::string(Trim(*value)) : std::string();
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
  // Names and values that would break the line structure cannot be stored faithfully.
  if (Trim(section).empty() || Trim(key).empty() || HasLineBreak(section) || HasLineBreak(key) ||
      HasLineBreak(value) || section.find(']') != std::string_view::npos ||
      key.find('=') != std::string_view::npos) {
    return false;
  }
  std::string text;
  ProfileEncoding encoding = ProfileEncoding::kBytes;
  // A file that exists but cannot be read is left alone: writing would lose what it holds.
  if (ReadWholeFile(path, text, &encoding) == ReadResult::kFailed) return false;
  const std::string changed = SetProfileValue(text, section, key, value);
  if (changed == text && !text.empty()) return true;
  const std::string updated = EncodeProfile(changed, encoding);
  // A reader or a crash sees the old file or the new one, never half of it; in a folder we
  // may not write, a file we may write is changed where it is, as the profile functions do.
  return ReplaceFile(path,
                     std::span(reinterpret_cast<const uint8_t*>(updated.data()), updated.size()),
                     ReplaceOptions{.inPlaceWhenFolderLocked = true})
      .ok();
}

}  // namespace touch
