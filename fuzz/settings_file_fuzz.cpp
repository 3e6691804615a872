// The settings file is edited by hand and copied between machines, so any bytes may be in it.
// Reading must never fail or crash; writing one key must store it so that it reads back, and
// must leave the other keys reading as they did.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "settings/profile.h"
#include "settings/profile_encoding.h"
#include "settings/settings_file.h"

namespace {

using touch::fuzz::InputCursor;
using touch::fuzz::Require;

constexpr std::array<const char*, 6> kKeys{"USER_TYPE", "VID",       "PID",
                                           "DEMOMODE",  "user_type", "NEW_KEY"};
constexpr std::array<const char*, 3> kSections{"GENERAL", "DEBUG", " general "};

// Names match whatever their case and surrounding blanks.
bool SameName(std::string_view a, std::string_view b) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  a = trim(a);
  b = trim(b);
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The file's text as the profile functions see it (a UTF-16 file decoded).
std::string ReadBack(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string bytes = std::move(text).str();
  return touch::DecodeProfile(bytes, touch::DetectProfileEncoding(bytes));
}

}  // namespace

// Input layout: @0 which key, @1 which section, @2..5 the value written (a decimal number),
// then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputCursor input(data, size);
  const char* key = kKeys[input.Byte() % kKeys.size()];
  const char* section = kSections[input.Byte() % kSections.size()];
  const auto number =
      static_cast<int32_t>(input.Word() | static_cast<uint32_t>(input.Word()) << 16);
  const std::string path = touch::fuzz::WriteScratchFile(touch::kSettingsFileName, input.Rest());

  (void)touch::LoadSettings(path);

  const std::string before = ReadBack(path);
  const std::string value = std::to_string(number);
  Require(touch::WriteProfileString(path, section, key, value),
          "a readable settings file takes a well-formed key");
  const std::string after = ReadBack(path);
  Require(touch::FindProfileValue(after, section, key) == value, "the value written reads back");
  Require(touch::GetProfileInt(path, section, key, -1) == number, "the number written reads back");
  for (const char* otherSection : kSections) {
    for (const char* otherKey : kKeys) {
      if (SameName(otherSection, section) && SameName(otherKey, key)) continue;
      Require(touch::FindProfileValue(after, otherSection, otherKey) ==
                  touch::FindProfileValue(before, otherSection, otherKey),
              "writing one key leaves the others as they read");
    }
  }
  return 0;
}
