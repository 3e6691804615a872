// Profile strings: the "[section] key=value" text files people keep settings in and edit by
// hand. Reading forgives what hand editing leaves behind (case, blanks, stray lines); writing
// changes one value and leaves every other byte of the file alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace touch {

// The integer of section/key, or defaultValue when the file, the section or the key is
// missing. Names match whatever their case and surrounding blanks; the first matching key of
// the first matching section counts. An empty or blank value is no value (defaultValue).
// Otherwise the value's leading decimal digits (after an optional sign) make the number:
// "12abc" is 12, "abc" is 0. A file in UTF-16 with a byte-order mark is read as well, and
// written back in UTF-16.
[[nodiscard]] int32_t GetProfileInt(const std::string& path, std::string_view section,
                                    std::string_view key, int32_t defaultValue);

// The text of section/key without its surrounding blanks, or "" when the file, the section or
// the key is missing; the same reading rules as GetProfileInt.
[[nodiscard]] std::string GetProfileString(const std::string& path, std::string_view section,
                                           std::string_view key);

// Sets section/key to value: replaces the key's value in place, or adds the key at the end of
// its section, or adds the section at the end of the file, or creates the file. The file is
// replaced as a whole (ReplaceFile), so a crash leaves the old file whole; when only the file,
// not its folder, may be written, it is rewritten in place.
// False when the file could not be read or written; the file is then as it was.
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

// The same rules on text in memory, for callers (and tests) that hold the file's bytes.
[[nodiscard]] std::optional<std::string> FindProfileValue(std::string_view text,
                                                          std::string_view section,
                                                          std::string_view key);
[[nodiscard]] int32_t ProfileInt(std::string_view value);
[[nodiscard]] std::string SetProfileValue(std::string_view text, std::string_view section,
                                          std::string_view key, std::string_view value);

}  // namespace touch
