/*
 * Finds the settings file and maps its keys onto GeneralSettings and ShellFlags through two
 * tables. LoadSettings reads each GENERAL key of kGeneralKeys with GetProfileInt and stores it
 * through the row's function, turning a 0 into the row's zeroMeans. UpdateIni compares each
 * ShellFlags member named in kFlagKeys with the file and writes only the ones that differ. The
 * controller port and IC are single GENERAL keys, read or written directly through the profile
 * functions.
 */
#include "settings/settings_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "settings/profile.h"

namespace touch {
namespace {

constexpr const char* kGeneral = "GENERAL";
constexpr const char* kControllerPort = "CONTROLLER_PORT";
constexpr const char* kDebug = "DEBUG";
constexpr const char* kDrawing = "DRAWING";

// What a missing key gives: GeneralSettings' own initial values.
constexpr GeneralSettings kDefaults{};

// A start-up value: read with readDefault (also what an empty value reads as); a 0 (what a
// non-numeric value also reads as) stands for zeroMeans.
struct GeneralKey {
  // This is the key's name in the GENERAL section; the profile reader matches it regardless of
  // case.
  const char* key;
  // This is 0 in every row except USER_TYPE, so a missing or empty value reads as 0 and then
  // becomes zeroMeans. USER_TYPE reads its own default directly and keeps a 0 from the file as 0.
  int32_t readDefault;
  int32_t zeroMeans;
  // These are captureless lambdas converted to function pointers, which lets the table stay
  // constexpr. VID and PID cast the int32 read back to uint32.
  void (*store)(GeneralSettings&, int32_t);
};

// The 9 must equal the number of rows listed. Any missing rows would be value-initialized with a
// null key and store, which LoadSettings would still visit.
constexpr std::array<GeneralKey, 9> kGeneralKeys{{
    {.key = "USER_TYPE",
     .readDefault = kDefaults.userType,
     .zeroMeans = 0,
     .store = [](GeneralSettings& s, int32_t v) { s.userType = v; }},
    {.key = "VID",
     .readDefault = 0,
     .zeroMeans = static_cast<int32_t>(kDefaults.vendorId),
     .store = [](GeneralSettings& s, int32_t v) { s.vendorId = static_cast<uint32_t>(v); }},
    {.key = "PID",
     .readDefault = 0,
     .zeroMeans = static_cast<int32_t>(kDefaults.productId),
     .store = [](GeneralSettings& s, int32_t v) { s.productId = static_cast<uint32_t>(v); }},
    {.key = "DEFAULT_SENSITIVITY",
     .readDefault = 0,
     .zeroMeans = kDefaults.defaultSensitivity,
     .store = [](GeneralSettings& s, int32_t v) { s.defaultSensitivity = v; }},
    {.key = "DEFAULT_ASSIST_DOUBLE_CLICK",
     .readDefault = 0,
     .zeroMeans = kDefaults.defaultAssistDoubleClick,
     .store = [](GeneralSettings& s, int32_t v) { s.defaultAssistDoubleClick = v; }},
    // The key is spelt this way in every settings file out there.
    {.key = "DEFAULT_RIGHT_CLIK_DELAY",
     .readDefault = 0,
     .zeroMeans = kDefaults.defaultRightClickDelay,
     .store = [](GeneralSettings& s, int32_t v) { s.defaultRightClickDelay = v; }},
    {.key = "DEFAULT_RIGHT_CLICK_ENABLE",
     .readDefault = 0,
     .zeroMeans = kDefaults.defaultRightClickEnable,
     .store = [](GeneralSettings& s, int32_t v) { s.defaultRightClickEnable = v; }},
    {.key = "DEFAULT_RESPONSE_TIME",
     .readDefault = 0,
     .zeroMeans = kDefaults.defaultResponseTime,
     .store = [](GeneralSettings& s, int32_t v) { s.defaultResponseTime = v; }},
    {.key = "DEFAULT_INITIAL_CONTACT",
     .readDefault = 0,
     .zeroMeans = kDefaults.defaultInitialContact,
     .store = [](GeneralSettings& s, int32_t v) { s.defaultInitialContact = v; }},
}};

// A written-back switch. A missing key compares as compareDefault, so a switch that agrees
// with that default is not added to a file that lacks it.
struct FlagKey {
  const char* section;
  const char* key;
  int32_t compareDefault;
  // This pointer to member selects the ShellFlags byte that the row writes; UpdateIni reads it as
  // flags.*row.flag.
  uint8_t ShellFlags::*flag;
};

// DEMOMODE, SET_REPORT_XY and DISPLAY_REPORT_XY compare as 1. Since every ShellFlags member starts
// at 0, a file lacking DEMOMODE gets DEMOMODE=0 written by the first UpdateIni.
constexpr std::array<FlagKey, 13> kFlagKeys{{
    {.section = kGeneral, .key = "DEMOMODE", .compareDefault = 1, .flag = &ShellFlags::demoMode},
    {.section = kDebug,
     .key = "SET_REPORT_RAW",
     .compareDefault = 0,
     .flag = &ShellFlags::setReportRaw},
    {.section = kDebug,
     .key = "SET_REPORT_MT",
     .compareDefault = 0,
     .flag = &ShellFlags::setReportMt},
    {.section = kDebug,
     .key = "SET_REPORT_XY",
     .compareDefault = 1,
     .flag = &ShellFlags::setReportXy},
    {.section = kDebug,
     .key = "SET_REPORT_MAP",
     .compareDefault = 0,
     .flag = &ShellFlags::setReportMap},
    {.section = kDebug,
     .key = "SET_REPORT_DEBUG_INFO",
     .compareDefault = 0,
     .flag = &ShellFlags::setReportDebugInfo},
    {.section = kDebug,
     .key = "DISPLAY_REPORT_RAW",
     .compareDefault = 0,
     .flag = &ShellFlags::displayReportRaw},
    {.section = kDebug,
     .key = "DISPLAY_REPORT_MT",
     .compareDefault = 0,
     .flag = &ShellFlags::displayReportMt},
    {.section = kDebug,
     .key = "DISPLAY_REPORT_XY",
     .compareDefault = 1,
     .flag = &ShellFlags::displayReportXy},
    {.section = kDebug,
     .key = "DISPLAY_MAP_SX",
     .compareDefault = 0,
     .flag = &ShellFlags::displayMapSx},
    {.section = kDebug,
     .key = "DISPLAY_MAP_SY",
     .compareDefault = 0,
     .flag = &ShellFlags::displayMapSy},
    {.section = kDrawing, .key = "FLIP_X", .compareDefault = 0, .flag = &ShellFlags::flipX},
    {.section = kDrawing, .key = "FLIP_Y", .compareDefault = 0, .flag = &ShellFlags::flipY},
}};

}  // namespace

std::string SettingsPath(const std::string& startupDir) {
  // An empty directory leaves the bare file name, and a trailing slash is not doubled: "/opt/t"
  // and "/opt/t/" both give "/opt/t/VELPara.ini".
  const std::string prefix = startupDir.empty()         ? std::string()
                             : startupDir.back() == '/' ? startupDir
                                                        : startupDir + "/";
  std::string exact = prefix + kSettingsFileName;
  struct stat st {};
  // The exact path is kept when lstat finds it, which includes a dangling symlink, or when the
  // failure is anything other than not-found, such as permission denied. Only ENOENT goes on to
  // search the directory.
  if (::lstat(exact.c_str(), &st) == 0 || errno != ENOENT) return exact;
  // A file copied from Windows may be spelt VELPARA.INI: the name is the same there.
  std::vector<std::string> others;
  // Because of the error_code overload, an unreadable directory yields an empty loop instead of an
  // exception, and the exact path is returned.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(
           startupDir.empty() ? std::filesystem::path(".") : std::filesystem::path(startupDir),
           ec)) {
    const std::string name = entry.path().filename().string();
    if (EqualIgnoringAsciiCase(name, kSettingsFileName)) others.push_back(name);
  }
  if (others.empty()) return exact;
  // Sorting makes the choice repeatable when several case variants exist: "VELPARA.INI" comes
  // before "VelPara.ini" because 'E' is a lower byte than 'e'.
  std::sort(others.begin(), others.end());
  return prefix + others.front();
}

GeneralSettings LoadSettings(const std::string& path) {
  // Only the filename is compared with the exact spelling, so any path that SettingsPath found
  // under another case prints the notice.
  if (const std::string name = std::filesystem::path(path).filename().string();
      name != kSettingsFileName) {
    std::fprintf(stderr, "No %s here; using %s, the same name in other case.\n", kSettingsFileName,
                 path.c_str());
  }
  GeneralSettings settings;
  for (const GeneralKey& row : kGeneralKeys) {
    const int32_t value = GetProfileInt(path, kGeneral, row.key, row.readDefault);
    // A missing VID reads as readDefault 0, and the store then receives kDefaults.vendorId.
    row.store(settings, value == 0 ? row.zeroMeans : value);
  }
  return settings;
}

void UpdateIni(const std::string& path, const ShellFlags& flags) {
  for (const FlagKey& row : kFlagKeys) {
    const uint8_t flag = flags.*row.flag;
    // A missing key compares as compareDefault, and a uint8 flag compares as an int. A file FLIP_X
    // of 2 against flipX 1 differs, so "1" is written. Each write rewrites the file, and its
    // result is ignored.
    if (GetProfileInt(path, row.section, row.key, row.compareDefault) == flag) continue;
    (void)WriteProfileString(path, row.section, row.key, flag != 0 ? "1" : "0");
  }
}

std::string LoadControllerPort(const std::string& path) {
  return GetProfileString(path, kGeneral, kControllerPort);
}

bool WriteControllerPort(const std::string& path, std::string_view port) {
  return WriteProfileString(path, kGeneral, kControllerPort, port);
}

// The digit is written as a one-character string; this function does not check which digit it is.
void WriteIc(const std::string& path, char digit) {
  (void)WriteProfileString(path, kGeneral, "IC", std::string(1, digit));
}

}  // namespace touch
