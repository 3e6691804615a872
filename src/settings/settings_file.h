// The settings file VELPara.ini: what start-up reads from it and the flags written back to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/general_settings.h"

namespace touch {

inline constexpr const char* kSettingsFileName = "VELPara.ini";

// The settings file in the directory that was current at start-up: VELPara.ini, or when that
// is missing a file of the same name in other case (VELPARA.INI copied from Windows).
[[nodiscard]] std::string SettingsPath(const std::string& startupDir);

// Reads the GENERAL keys with their defaults; a 0 in the file stands for the key's default
// (USER_TYPE excepted: 0 stays 0), and an empty value reads as the key's default. A missing or
// unreadable file gives every default; a settings file SettingsPath found under another case is
// named in one line on stderr.
[[nodiscard]] GeneralSettings LoadSettings(const std::string& path);

// The window's persisted switches. All start at 0 in every run: the file is never read into
// them, only compared against when they are written back.
struct ShellFlags {
  uint8_t demoMode = 0;
  uint8_t setReportRaw = 0;
  uint8_t setReportMt = 0;
  uint8_t setReportXy = 0;
  uint8_t setReportMap = 0;
  uint8_t setReportDebugInfo = 0;
  uint8_t displayReportRaw = 0;
  uint8_t displayReportMt = 0;
  uint8_t displayReportXy = 0;
  uint8_t displayMapSx = 0;
  uint8_t displayMapSy = 0;
  uint8_t flipX = 0;
  uint8_t flipY = 0;
};

// Writes "1" or "0" for each flag whose value differs from what the file holds (a missing key
// compares as its own default, 1 for DEMOMODE, SET_REPORT_XY and DISPLAY_REPORT_XY, else 0).
// Keys that agree are left untouched. A failed write goes unnoticed, as at start-up.
void UpdateIni(const std::string& path, const ShellFlags& flags);

// GENERAL/CONTROLLER_PORT: the USB port of the controller the window was told to use when
// several were attached ("" when none was chosen), so that the next start takes it again.
[[nodiscard]] std::string LoadControllerPort(const std::string& path);
// False when the file could not be written.
bool WriteControllerPort(const std::string& path, std::string_view port);

// GENERAL/IC := the controller family digit ('3', '5', '6' or '7').
void WriteIc(const std::string& path, char digit);

}  // namespace touch
