/*
 * Tests how the settings file is found, read and updated. SettingsPath locates the file in a
 * directory. LoadSettings fills GeneralSettings from the GENERAL section. UpdateIni writes only
 * the shell flags whose values differ from the file. WriteIc sets the IC key. Table tests reuse
 * one path and remove or rewrite the file per case. Other tests check that UTF-16 files with a
 * byte-order mark are read and written back in their own encoding, and that a file of the same
 * name in another letter case is used, with one line on stderr, when the exact name is absent.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace touch {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteText;

// The directory and file name are joined with a single '/', so the root directory does not give a
// doubled slash.
TEST(SettingsPath, IsTheFileInTheStartupDirectory) {
  EXPECT_EQ(SettingsPath("/home/u/tool"), "/home/u/tool/VELPara.ini");
  EXPECT_EQ(SettingsPath("/"), "/VELPara.ini");
}

// The expected settings are compared field by field; {} stands for a default-built
// GeneralSettings.
struct LoadCase {
  const char* name;
  const char* text;  // nullptr: no file
  GeneralSettings expected;
};

// Only USER_TYPE keeps a zero read from the file; a zero in any other key gives that field's
// default, so the zeros case sets userType alone. Keys are matched regardless of case and blanks,
// and the delay key must be spelt CLIK.
const LoadCase kLoadCases[] = {
    {.name = "no file", .text = nullptr, .expected = {}},
    {.name = "empty section", .text = "[GENERAL]\n", .expected = {}},
    {.name = "every key",
     .text = "[GENERAL]\nUSER_TYPE=5829\nVID=10147\nPID=1\nDEFAULT_SENSITIVITY=55\n"
             "DEFAULT_ASSIST_DOUBLE_CLICK=12\nDEFAULT_RIGHT_CLIK_DELAY=7\nDEFAULT_RIGHT_CLICK_"
             "ENABLE=1\n"
             "DEFAULT_RESPONSE_TIME=9\nDEFAULT_INITIAL_CONTACT=40\n",
     .expected = {.userType = 5829,
                  .vendorId = 10147,
                  .productId = 1,
                  .defaultSensitivity = 55,
                  .defaultAssistDoubleClick = 12,
                  .defaultRightClickDelay = 7,
                  .defaultRightClickEnable = 1,
                  .defaultResponseTime = 9,
                  .defaultInitialContact = 40}},
    {.name = "zeros stand for the defaults, USER_TYPE stays 0",
     .text =
         "[GENERAL]\nUSER_TYPE=0\nVID=0\nPID=0\nDEFAULT_SENSITIVITY=0\n"
         "DEFAULT_ASSIST_DOUBLE_CLICK=0\nDEFAULT_RIGHT_CLIK_DELAY=0\nDEFAULT_RIGHT_CLICK_ENABLE=0\n"
         "DEFAULT_RESPONSE_TIME=0\nDEFAULT_INITIAL_CONTACT=0\n",
     .expected = {.userType = 0}},
    {.name = "non-numeric values read as zero, empty ones as the default (0 here too)",
     .text = "[GENERAL]\nVID=abc\nPID=\nDEFAULT_SENSITIVITY=x1\n",
     .expected = {}},
    {.name = "the key is spelt CLIK; CLICK means nothing",
     .text = "[GENERAL]\nDEFAULT_RIGHT_CLICK_DELAY=9\n",
     .expected = {}},
    {.name = "hand-edited",
     .text = "; tool settings\r\n[ General ]\r\n  user_type = 61834207 \r\nvid=10147 ; bridge\r\n",
     .expected = {.userType = 61834207, .vendorId = 10147}},
    {.name = "keys of other sections are not read", .text = "[DEBUG]\nVID=5\n", .expected = {}},
};

// The file is removed before each case so that the no-file case really has none; removing an
// absent path is no error.
TEST(LoadSettings, KeyTableAndZeroRules) {
  TempDir dir;
  const std::string path = SettingsPath(dir.path().string());
  for (const LoadCase& c : kLoadCases) {
    std::filesystem::remove(path);
    if (c.text != nullptr) WriteText(path, c.text);
    const GeneralSettings s = LoadSettings(path);
    const GeneralSettings& e = c.expected;
    EXPECT_EQ(s.userType, e.userType) << c.name;
    EXPECT_EQ(s.vendorId, e.vendorId) << c.name;
    EXPECT_EQ(s.productId, e.productId) << c.name;
    EXPECT_EQ(s.defaultSensitivity, e.defaultSensitivity) << c.name;
    EXPECT_EQ(s.defaultAssistDoubleClick, e.defaultAssistDoubleClick) << c.name;
    EXPECT_EQ(s.defaultRightClickDelay, e.defaultRightClickDelay) << c.name;
    EXPECT_EQ(s.defaultRightClickEnable, e.defaultRightClickEnable) << c.name;
    EXPECT_EQ(s.defaultResponseTime, e.defaultResponseTime) << c.name;
    EXPECT_EQ(s.defaultInitialContact, e.defaultInitialContact) << c.name;
  }
}

// A file in which every flag already agrees with all-zero flags.
constexpr const char* kAgreeing =
    "[GENERAL]\nDEMOMODE=0\n[DEBUG]\nSET_REPORT_XY=0\nDISPLAY_REPORT_XY=0\n";

// after holds the exact bytes expected, or nullptr when no file may exist.
struct UpdateCase {
  const char* name;
  const char* before;  // nullptr: no file
  ShellFlags flags;
  const char* after;  // nullptr: no file
};

// A key is written only when the flag differs from the value the file gives. A missing or empty
// key gives the key's default, which is 1 for DEMOMODE, SET_REPORT_XY and DISPLAY_REPORT_XY and 0
// for SET_REPORT_RAW. Values compare exactly, so 7 agrees only with 7, but a differing nonzero
// flag is written as 1. Keys are written in table order, and a changed line keeps its blanks and
// line ending.
const UpdateCase kUpdateCases[] = {
    {.name = "no file: the keys whose missing value is 1 are written",
     .before = nullptr,
     .flags = {},
     .after = "[GENERAL]\nDEMOMODE=0\n[DEBUG]\nSET_REPORT_XY=0\nDISPLAY_REPORT_XY=0\n"},
    {.name = "agreeing file untouched", .before = kAgreeing, .flags = {}, .after = kAgreeing},
    {.name = "empty values read as the default: DEMOMODE (1) is written, SET_REPORT_RAW (0) not",
     .before = "[GENERAL]\nDEMOMODE=\n[DEBUG]\nSET_REPORT_RAW=  \nSET_REPORT_XY=0\n"
               "DISPLAY_REPORT_XY=0\n",
     .flags = {},
     .after = "[GENERAL]\nDEMOMODE=0\n[DEBUG]\nSET_REPORT_RAW=  \nSET_REPORT_XY=0\n"
              "DISPLAY_REPORT_XY=0\n"},
    {.name = "missing DEMOMODE with the flag set stays missing",
     .before = "[DEBUG]\nSET_REPORT_XY=0\nDISPLAY_REPORT_XY=0\n",
     .flags = {.demoMode = 1},
     .after = "[DEBUG]\nSET_REPORT_XY=0\nDISPLAY_REPORT_XY=0\n"},
    {.name = "DEMOMODE=0 with the flag set becomes 1",
     .before = kAgreeing,
     .flags = {.demoMode = 1},
     .after = "[GENERAL]\nDEMOMODE=1\n[DEBUG]\nSET_REPORT_XY=0\nDISPLAY_REPORT_XY=0\n"},
    {.name = "FLIP_X=1 in the file, flag 0",
     .before = "[GENERAL]\nDEMOMODE=0\n[DEBUG]\nSET_REPORT_XY=0\n"
               "DISPLAY_REPORT_XY=0\n[DRAWING]\nFLIP_X=1\nFLIP_Y=1\n",
     .flags = {.flipY = 1},
     .after = "[GENERAL]\nDEMOMODE=0\n[DEBUG]\nSET_REPORT_XY=0\nDISPLAY_REPORT_XY=0\n[DRAWING]"
              "\nFLIP_X=0\n"
              "FLIP_Y=1\n"},
    {.name = "flags written as 1 in table order",
     .before = kAgreeing,
     .flags = {.setReportRaw = 7, .displayMapSy = 1, .flipX = 1},
     .after =
         "[GENERAL]\nDEMOMODE=0\n[DEBUG]\nSET_REPORT_XY=0\nDISPLAY_REPORT_XY=0\nSET_REPORT_RAW=1\n"
         "DISPLAY_MAP_SY=1\n[DRAWING]\nFLIP_X=1\n"},
    {.name = "a flag of 7 agrees with nothing but 7",
     .before = "[GENERAL]\nDEMOMODE=7\n[DEBUG]\n"
               "SET_REPORT_XY=0\nDISPLAY_REPORT_XY=0\n",
     .flags = {.demoMode = 7},
     .after = "[GENERAL]\nDEMOMODE=7\n[DEBUG]\nSET_REPORT_XY=0\nDISPLAY_REPORT_XY=0\n"},
    {.name = "hand-edited CRLF file: only the differing value changes",
     .before = "; mine\r\n[general]\r\n demomode = 1 \r\n\r\n[Debug]\r\nset_report_xy=0\r\n"
               "display_report_xy=0\r\n",
     .flags = {},
     .after = "; mine\r\n[general]\r\n demomode = 0 \r\n\r\n[Debug]\r\nset_report_xy=0\r\n"
              "display_report_xy=0\r\n"},
};

// UpdateIni returns nothing, so the file's bytes are the only result to check.
TEST(UpdateIni, WritesOnlyWhatDiffersFromTheFile) {
  TempDir dir;
  const std::string path = SettingsPath(dir.path().string());
  for (const UpdateCase& c : kUpdateCases) {
    std::filesystem::remove(path);
    if (c.before != nullptr) WriteText(path, c.before);
    UpdateIni(path, c.flags);
    EXPECT_EQ(ReadText(path), c.after) << c.name;
  }
}

// A path inside a missing directory is simply not written: UpdateIni raises no error and creates
// no directory.
TEST(UpdateIni, UnwritableFileIsNotAnError) {
  TempDir dir;
  UpdateIni(dir.File("missing/VELPara.ini"), ShellFlags{.flipX = 1});
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

// IC goes after the last key of GENERAL, before the blank line, and a second call replaces its
// value in place.
TEST(WriteIc, SetsTheFamilyInGeneral) {
  TempDir dir;
  const std::string path = SettingsPath(dir.path().string());
  WriteText(path, "[GENERAL]\nVID=10147\n\n[DEBUG]\nSET_REPORT_XY=0\n");
  WriteIc(path, '5');
  EXPECT_EQ(ReadText(path), "[GENERAL]\nVID=10147\nIC=5\n\n[DEBUG]\nSET_REPORT_XY=0\n");
  WriteIc(path, '7');
  EXPECT_EQ(ReadText(path), "[GENERAL]\nVID=10147\nIC=7\n\n[DEBUG]\nSET_REPORT_XY=0\n");
}

// Windows editors save settings files in UTF-16 with a byte-order mark: read, and written
// back in the same encoding.
std::string Utf16(std::string_view text, bool little) {
  // The byte-order mark is FF FE for little-endian and FE FF for big-endian. Each char is paired
  // with a zero byte, which spells the text correctly only for ASCII.
  std::string out = little ? std::string("\xFF\xFE", 2) : std::string("\xFE\xFF", 2);
  for (char c : text) {
    out += little ? c : '\0';
    out += little ? '\0' : c;
  }
  return out;
}

// Both byte orders are run over the same path. The file written back must equal the UTF-16 form of
// the expected text, with its CRLF line endings kept.
TEST(SettingsFile, Utf16FilesAreReadAndKeepTheirEncoding) {
  TempDir dir;
  const std::string path = SettingsPath(dir.path().string());
  for (const bool little : {true, false}) {
    SCOPED_TRACE(little ? "UTF-16LE" : "UTF-16BE");
    WriteText(path, Utf16("[GENERAL]\r\nVID=10147\r\nUSER_TYPE=5829\r\n", little));
    const GeneralSettings s = LoadSettings(path);
    EXPECT_EQ(s.vendorId, 10147u);
    EXPECT_EQ(s.userType, 5829);
    WriteIc(path, '5');
    EXPECT_EQ(ReadText(path),
              Utf16("[GENERAL]\r\nVID=10147\r\nUSER_TYPE=5829\r\nIC=5\r\n", little));
  }
}

// Only VELPARA.INI exists, so SettingsPath returns it. LoadSettings names it in exactly one stderr
// line, and WriteIc updates it without creating the exact name. Once both files exist, the exact
// name is chosen and nothing is printed.
TEST(SettingsFile, TheSameNameInAnotherCaseIsUsedWhenVELParaIniIsMissing) {
  TempDir dir;
  WriteText(dir.File("VELPARA.INI"), "[GENERAL]\nVID=10147\n");
  const std::string path = SettingsPath(dir.path().string());
  EXPECT_EQ(path, dir.File("VELPARA.INI"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSettings(path).vendorId, 10147u);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("VELPARA.INI"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
  WriteIc(path, '3');
  EXPECT_FALSE(std::filesystem::exists(dir.File("VELPara.ini"))) << "no second file";
  // The exact name wins when both are there, and nothing is said.
  WriteText(dir.File("VELPara.ini"), "[GENERAL]\nVID=9\n");
  EXPECT_EQ(SettingsPath(dir.path().string()), dir.File("VELPara.ini"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSettings(dir.File("VELPara.ini")).vendorId, 9u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace touch
