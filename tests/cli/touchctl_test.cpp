// touchctl's commands end to end (the rig is in touchctl_rig.h).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "touchctl_rig.h"

using namespace touchctl_rig;

namespace {

// The parameter area is 1536 bytes starting at 0x7000 in a 0x8000-byte flash. A read copies it
// byte for byte.
TEST_F(Touchctl, ReadWritesTheWholeParameterAreaAsTheFlashHoldsIt) {
  const Outcome read = Run({"SIM", "read", "-o", "p.par"});
  ASSERT_EQ(read.exit, 0) << read.err;
  const std::string par = Slurp(dir_ / "p.par");
  ASSERT_EQ(par.size(), 1536u);
  const std::string flashBytes = Flash();
  ASSERT_EQ(flashBytes.size(), kFlashSize);
  EXPECT_EQ(par, flashBytes.substr(kParameterArea, 1536));
}

TEST_F(Touchctl, FailedReadWritesNothing) {
  // An empty --sim-devices list means no controller answers. The read fails with exit 1 and leaves
  // no p.par, not even a partial one.
  const Outcome read = Run({"SIM", "--sim-devices", "", "read", "-o", "p.par"});
  EXPECT_EQ(read.exit, 1);
  EXPECT_FALSE(fs::exists(dir_ / "p.par"));
  EXPECT_NE(read.err.find("No controller"), std::string::npos) << read.err;
}

struct ExitCase {
  std::vector<std::string> args;
  int exit;
  std::string errorMentions;  // part of the one-sentence error ("" = no error expected)
};

// Across these cases, malformed options, out-of-range values and unusable files exit 2, while a
// missing or mismatched controller exits 1.
TEST_F(Touchctl, ExitCodesSayWhatWentWrong) {
  const std::vector<ExitCase> cases = {
      {{"SIM", "checksum"}, 0, ""},
      {{"SIM", "--pid", "2", "checksum"}, 1, "product id 2"},
      {{"SIM", "--sim-devices", "10147:1", "burn"}, 1, "No controller"},
      {{"SIM", "--sim-devices", "10147:1", "detect"}, 0, ""},
      {{"SIM", "--sim-devices", "", "detect"}, 1, "No controller answered"},
      {{"SIM", "--sim-devices", "", "apply", "--mode", "touch"}, 1, "were tried): check the cable"},
      {{"SIM", "--vid", "0x1fc9", "--pid", "3", "bank"}, 0, ""},
      {{"SIM", "--vid", "1fc9x", "checksum"}, 2, "--vid"},
      {{"SIM", "--pid", "", "checksum"}, 2, "'' is not a valid --pid"},
      {{"SIM", "--sim-devices", "8137:x", "checksum"}, 2, "device list"},
      // The kernel picks how output reports travel: no option pretends to.
      {{"SIM", "--transfer", "interrupt", "checksum"}, 2, "--transfer"},
      {{"SIM"}, 2, "no command"},
      {{"SIM", "frobnicate"}, 2, "touchctl --help"},
      {{"SIM", "read"}, 2, "--output"},
      {{"SIM", "read", "-o"}, 2, "--output needs a value: see 'touchctl read --help'"},
      {{"--sim"}, 2, "--sim needs a value (FLASH)"},
      {{"SIM", "reg"}, 2, "reg needs one of its commands, read or write"},
      {{"SIM", "apply", "--sensitivity", "abc"},
       2,
       "'abc' is not a whole number for --sensitivity: see 'touchctl apply --help'"},
      {{"SIM", "reg", "read", "180"}, 2, "use 0 to 17F"},
      {{"SIM", "reg", "read", "zz"}, 2, "hexadecimal"},
      {{"SIM", "--sim-devices", "", "reg", "write", "180", "1"}, 2, "use 0 to 17F"},
      // 80..FF are in the bank: taken, then the missing controller is what fails.
      {{"SIM", "--sim-devices", "", "reg", "write", "80", "1"}, 1, "No controller"},
      {{"SIM", "--sim-devices", "", "reg", "read", "7f"}, 1, "No controller"},
      {{"SIM", "get", "No_Such_Parameter"}, 2, "No_Such_Parameter"},
      {{"SIM", "set", "Distance_long_Limit"}, 2, "NAME=VALUE"},
      {{"SIM", "apply", "--sensitivity", "101"}, 2, "1 to 100"},
      {{"SIM", "apply", "--initial-contact", "9"}, 2, "10 to 250"},
      {{"SIM", "apply", "--display", "down", "--sensitivity", "50"}, 2, "--display"},
      {{"SIM", "show", "missing.par"}, 2, "missing.par"},
      {{"SIM", "descriptor", "missing.bin"}, 2, "missing.bin"},
      {{"descriptor", "."}, 2, "directory"},
      {{"--sim", ".", "checksum"}, 2, ". is not a readable file: name a new file"},
      {{"SIM", "read", "-o", "."}, 2, "it is a directory; give -o the path of a regular file"},
      {{"SIM", "write", "."}, 2, "directory; give the path of a parameter file"},
      {{"SIM", "write", TOUCH_TEST_DATA "/hid-descriptors/expected.tsv"},
       2,
       "not a parameter file"},
      {{"SIM", "update", "."}, 2, "directory; give a firmware image"},
      {{"generate", TOUCH_TEST_DATA "/README.md", TOUCH_TEST_DATA "/README.md", "-o", "."},
       2,
       "it is a directory; give -o the path of a regular file"},
      {{"SIM", "update", "missing.bin"}, 2, "missing.bin"},
  };
  for (const ExitCase& c : cases) {
    std::string shown;
    // The arguments are joined so a failure message shows the full command line.
    for (const auto& arg : c.args) shown += " " + arg;
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.exit, c.exit) << shown << "\n" << outcome.err;
    // Success cases expect no error, so the stderr checks run only when a message is expected.
    if (c.errorMentions.empty()) continue;
    EXPECT_NE(outcome.err.find(c.errorMentions), std::string::npos) << shown << "\n" << outcome.err;
    // One sentence on one line, not one sentence quoted inside another.
    EXPECT_EQ(outcome.err.find(".)"), std::string::npos) << shown << "\n" << outcome.err;
    // Exactly one newline means the error is a single line.
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << shown << "\n"
                                                                           << outcome.err;
  }
}

// show --json > params.json on a full disk must not pass for a saved copy.
TEST_F(Touchctl, OutputThatCannotBeWrittenIsAFailure) {
  // Every write to /dev/full fails for lack of space, which simulates a full disk.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is missing";
  for (const char* command : {"show --json", "bank", "checksum"}) {
    const std::string line = "cd " + Quote(dir_.string()) + " && " + Quote(TOUCHCTL_PATH) +
                             " --sim " + Quote(flash().string()) + " " + command +
                             " >/dev/full 2>err.txt";
    const int status = std::system(line.c_str());
    // The device work succeeds, but the command must still exit 1 because its stdout could not be
    // written.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << command;
    EXPECT_NE(Slurp(dir_ / "err.txt").find("output could not be written"), std::string::npos)
        << command;
  }
}

TEST_F(Touchctl, RegistersOfTheUpperRangeSitInTheBanksUpperHalf) {
  // Register 0x101 is bank byte 0x81, at 0x7481.
  const Outcome write = Run({"SIM", "--trace", "reg", "write", "101", "3c"});
  ASSERT_EQ(write.exit, 0) << write.err;
  // The 91 report sets the pointer, with the address little-endian: 81 74 is 0x7481. The next
  // report carries the single byte 3c.
  EXPECT_NE(write.err.find("OUT 02 00 91 02 81 74 00"), std::string::npos) << write.err;
  EXPECT_NE(write.err.find("OUT 02 00 92 01 3c 00"), std::string::npos) << write.err;

  // The controller keeps the written value in its working copy for the next program; the
  // stored bank still holds its own.
  const Outcome read = Run({"SIM", "reg", "read", "0x101"});
  ASSERT_EQ(read.exit, 0) << read.err;
  EXPECT_EQ(read.out, "3c\n");
  // The read returns the written value from the working copy, while the stored bank byte at 0x7481
  // still differs.
  EXPECT_NE(FlashParameterByte(0x481), 0x3c);
  // Switched off and on, it reads the stored one.
  fs::remove(flash().string() + ".ram");
  // Without the simulator's .ram file, the working copy starts again from flash.
  const Outcome stored = Run({"SIM", "reg", "read", "0x101"});
  char expected[8];
  // reg read prints lowercase hex without padding, for example 0x30 as "30\n". Eight chars hold
  // the longest case, "ff\n".
  std::snprintf(expected, sizeof expected, "%x\n", FlashParameterByte(0x481));
  EXPECT_EQ(stored.out, expected);
}

TEST_F(Touchctl, TraceWritesEveryReportAsOneHexLine) {
  const Outcome outcome = Run({"SIM", "--trace", "checksum"});
  ASSERT_EQ(outcome.exit, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("PASS"), std::string::npos);
  std::istringstream lines(outcome.err);
  // Every stderr line must be OUT or IN followed by bytes as two-digit lowercase hex.
  const std::regex format("(OUT|IN)( [0-9a-f]{2})+");
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(std::regex_match(line, format)) << line;
    all.push_back(line);
  }
  // Set Pointer 0x7FF0, a read request, and the reply.
  ASSERT_EQ(all.size(), 3u);
  // rfind with position 0 tests only whether the line starts with the given text.
  EXPECT_EQ(all[0].rfind("OUT 02 ", 0), 0u);
  EXPECT_EQ(all[2].rfind("IN 04 ", 0), 0u);
}

// One value costs one Read Data: the block that holds it, not the whole area, the checksum
// and the register bank.
TEST_F(Touchctl, GetReadsOnlyTheBlockThatHoldsTheValue) {
  const Outcome get = Run({"SIM", "--trace", "get", "SINGLE_TOUCH_THR_TH"});
  ASSERT_EQ(get.exit, 0) << get.err;
  // get pads the name to a fixed column and prints the decimal value of parameter byte 7.
  EXPECT_EQ(get.out, "SINGLE_TOUCH_THR_TH                                " +
                         std::to_string(FlashParameterByte(7)) + "\n");
  std::istringstream lines(get.err);
  std::vector<std::string> trace;
  for (std::string line; std::getline(lines, line);) trace.push_back(line);
  // Set Pointer 0x7000, a read request, and the reply with bytes 0..31.
  ASSERT_EQ(trace.size(), 3u) << get.err;
  // A pointer at 0x7000 starts the area's first block, which holds offset 7. No other block, the
  // checksum or the bank is read.
  EXPECT_EQ(trace[0].rfind("OUT 02 00 91 02 00 70 ", 0), 0u) << trace[0];
  EXPECT_EQ(trace[2].rfind("IN 04 ", 0), 0u) << trace[2];
}

// A setting's end-user name takes its slider's range in set as in apply; the parameter's own
// name takes whatever its byte holds, as the engineering page's free edit does.
TEST_F(Touchctl, SetAndApplyAgreeOnTheSlidersRanges) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string errorMentions;
  };
  const std::vector<Case> cases = {
      {{"set", "Sensitivity=0"}, 2, "1..100"},
      {{"apply", "--sensitivity", "0"}, 2, "1 to 100"},
      {{"set", "Sensitivity=101"}, 2, "1..100"},
      {{"apply", "--sensitivity", "101"}, 2, "1 to 100"},
      {{"set", "initial contact=9"}, 2, "10..250"},
      {{"apply", "--initial-contact", "9"}, 2, "10 to 250"},
      {{"set", "Right Click Delay=11"}, 2, "1..10"},
      {{"apply", "--right-click-delay", "11"}, 2, "1 to 10"},
      {{"set", "Sensitivity=1"}, 0, ""},
      {{"apply", "--sensitivity", "1"}, 0, ""},
      {{"set", "SINGLE_TOUCH_THR_TH=0"}, 0, ""},
  };
  // Each case is prefixed with SIM. For a success case errorMentions is empty, and find of ""
  // returns 0, so the stderr check passes.
  for (const Case& c : cases) {
    std::vector<std::string> args{"SIM"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome outcome = Run(args);
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    EXPECT_EQ(outcome.exit, c.exit) << outcome.err;
    EXPECT_NE(outcome.err.find(c.errorMentions), std::string::npos) << outcome.err;
  }
  // Sensitivity and SINGLE_TOUCH_THR_TH share byte 7. The engineering name stored 0, below the
  // slider's minimum of 1, unclamped.
  EXPECT_EQ(FlashParameterByte(7), 0);  // the last set, under the engineering name
}

TEST_F(Touchctl, ShowJsonFollowsTheCatalogueInBothViews) {
  ASSERT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);

  const Outcome engineering = Run({"show", "p.par", "--view", "engineering", "--json"});
  ASSERT_EQ(engineering.exit, 0) << engineering.err;
  const std::string& e = engineering.out;
  EXPECT_EQ(e.rfind("{\"view\": \"engineering\", \"entries\": [", 0), 0u) << e;
  EXPECT_TRUE(std::regex_search(
      e, std::regex(
             R"(\{"name": "Distance_long_Limit", "offset": 10, "type": "u16", "value": \d+\})")))
      << e;
  EXPECT_TRUE(std::regex_search(
      e,
      std::regex(
          R"("name": "Noise_Detection_Switch", "offset": 472, "type": "flag", "value": (true|false)\})")));
  EXPECT_TRUE(std::regex_search(e, std::regex(R"("offset": 45,)")));
  // The bank array must be the last key, directly before the closing brace and the final newline.
  const std::smatch bank = [&] {
    std::smatch m;
    std::regex_search(e, m, std::regex(R"("bank": \[([0-9, ]*)\]\}\n$)"));
    return m;
  }();
  // Two sub-matches mean the search succeeded: the whole match plus the captured numbers.
  ASSERT_EQ(bank.size(), 2u) << e;
  const std::string numbers = bank[1].str();
  // 255 commas separate 256 bank values.
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), ','), 255);
  EXPECT_NE(e.find("\"version\": \""), std::string::npos);

  const Outcome user = Run({"show", "p.par", "--view", "user", "--json"});
  ASSERT_EQ(user.exit, 0) << user.err;
  const std::string& u = user.out;
  EXPECT_EQ(u.rfind("{\"view\": \"user\"", 0), 0u);
  EXPECT_TRUE(std::regex_search(
      u, std::regex(
             R"("name": "Initial Error Counter", "offset": 44, "type": "s32", "value": -?\d+\})")));
  EXPECT_TRUE(std::regex_search(
      u, std::regex(R"(\{"name": "Mouse Mode", "offset": 472, "type": "mode", "value": [01]\})")));
  // The user view prints none of offsets 45 to 47, nor any engineering name.
  EXPECT_FALSE(std::regex_search(u, std::regex(R"("offset": 4[567],)")));
  EXPECT_EQ(u.find("Noise_Detection_Switch"), std::string::npos);
  // The window's control names are its own business: neither view prints one.
  for (const std::string* out : {&e, &u}) {
    // Both views must stay free of window control names and of any "control" key.
    EXPECT_FALSE(std::regex_search(
        *out, std::regex(
                  R"((Edit|Button|Label|TrackBar|RadioButton|CheckBox|SpeedButton)\d+|"control")")))
        << *out;
  }
}

TEST_F(Touchctl, SetChangesOnlyTheNamedBytes) {
  ASSERT_EQ(Run({"SIM", "checksum"}).exit, 0);  // creates the factory flash
  const std::string before = Flash();
  const Outcome set = Run({"SIM", "set", "Distance_long_Limit=0x1234", "PLUS_THRESHOLD_TOUCH=7"});
  ASSERT_EQ(set.exit, 0) << set.err;
  std::string expected = before;
  // Distance_long_Limit is little-endian: 0x1234 puts 0x34 at offset 10 and 0x12 at offset 11.
  expected[kParameterArea + 0] = 7;
  expected[kParameterArea + 10] = 0x34;
  expected[kParameterArea + 11] = 0x12;
  const std::string after = Flash();
  ASSERT_EQ(after.size(), before.size());
  // The whole flash is compared, including the checksum words at 0x7FF0. Only the three named
  // bytes may differ.
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(static_cast<int>(static_cast<uint8_t>(after[i])),
              static_cast<int>(static_cast<uint8_t>(expected[i])))
        << "flash byte 0x" << std::hex << i;
  }

  const Outcome get = Run({"SIM", "get", "Distance_long_Limit"});
  ASSERT_EQ(get.exit, 0) << get.err;
  // 0x1234 is 4660 in decimal.
  EXPECT_TRUE(std::regex_match(get.out, std::regex("Distance_long_Limit +4660\n"))) << get.out;
}

// The end-user sliders hold a narrower range than the bytes; a value outside it on the
// controller is neither shown clamped by get nor written back clamped by set.
TEST_F(Touchctl, SetAndGetKeepValuesOutsideTheSliderRanges) {
  ASSERT_EQ(Run({"SIM", "checksum"}).exit, 0);
  std::string bytes = Flash();
  // Each value lies outside its slider's range, for example 200 at byte 7, whose slider allows
  // only 1 to 100.
  const std::pair<size_t, uint8_t> outside[] = {{7, 200}, {15, 50}, {48, 0}, {56, 0}, {64, 255}};
  for (const auto& [offset, value] : outside) {
    bytes[kParameterArea + offset] = static_cast<char>(value);
  }
  std::ofstream(flash(), std::ios::binary) << bytes;

  const Outcome get =
      Run({"SIM", "get", "Click Response Time", "Initial Contact", "SINGLE_TOUCH_THR_TH"});
  ASSERT_EQ(get.exit, 0) << get.err;
  EXPECT_TRUE(std::regex_match(
      get.out,
      std::regex("Click Response Time +0\nInitial Contact +255\nSINGLE_TOUCH_THR_TH +200\n")))
      << get.out;

  const Outcome set = Run({"SIM", "set", "PLUS_THRESHOLD_TOUCH=7"});
  ASSERT_EQ(set.exit, 0) << set.err;
  for (const auto& [offset, value] : outside) {
    // Setting another name leaves all five out-of-range bytes exactly as they were, not clamped.
    EXPECT_EQ(int{FlashParameterByte(offset)}, int{value}) << "byte " << offset;
  }
  EXPECT_EQ(FlashParameterByte(0), 7);
}

// A check box shows a byte as checked or not, and the engineering view shows the mode byte
// as one; the display code and a switch byte of 2 must still come back as they were read.
TEST_F(Touchctl, SetAndWriteKeepBytesThePagesCannotShow) {
  const std::vector<std::string> devices = {"--sim-devices", "10147:1", "--vid",
                                            "10147",         "--pid",   "1"};
  // Display down sets mode byte 472 to 0x30 on the simulated 10147:1 device.
  ASSERT_EQ(Run({"SIM", devices[0], devices[1], "apply", "--display", "down"}).exit, 0);
  std::string bytes = Flash();
  // A switch byte of 2 is neither checked nor unchecked, so a check box cannot show it.
  bytes[kParameterArea + 473] = 2;
  std::ofstream(flash(), std::ios::binary) << bytes;

  std::vector<std::string> set = {"SIM"};
  set.insert(set.end(), devices.begin(), devices.end());
  set.insert(set.end(), {"set", "--view", "engineering", "PLUS_THRESHOLD_TOUCH=7"});
  const Outcome changed = Run(set);
  ASSERT_EQ(changed.exit, 0) << changed.err;
  EXPECT_EQ(int{FlashParameterByte(0)}, 7);
  // The engineering view shows the mode byte as a check box, yet set keeps 0x30 and the 2 at 473.
  EXPECT_EQ(int{FlashParameterByte(472)}, 0x30);
  EXPECT_EQ(int{FlashParameterByte(473)}, 2);

  std::string par = Flash().substr(kParameterArea, 1536);
  // The file carries a mode byte and a switch byte that no page shows. Write must send both back
  // unchanged.
  par[472] = 0x21;
  par[474] = 3;
  std::ofstream(dir_ / "q.par", std::ios::binary) << par;
  std::ofstream(dir_ / "VELPara.ini") << "[GENERAL]\r\nUSER_TYPE=5829\r\n";
  std::vector<std::string> write = {"SIM"};
  write.insert(write.end(), devices.begin(), devices.end());
  write.insert(write.end(), {"write", "q.par"});
  const Outcome written = Run(write);
  ASSERT_EQ(written.exit, 0) << written.err;
  // All of the file's first 512 bytes reach flash as they are, including offsets 472 and 474.
  EXPECT_EQ(Flash().substr(kParameterArea, 512), par.substr(0, 512));
}

TEST_F(Touchctl, SetWithABadValueWritesNothing) {
  ASSERT_EQ(Run({"SIM", "checksum"}).exit, 0);
  const std::string before = Flash();
  const Outcome set = Run({"SIM", "set", "PLUS_THRESHOLD_TOUCH=5", "Distance_long_Limit=12abc"});
  EXPECT_EQ(set.exit, 2);
  // The first value was valid, yet the flash is unchanged. Every value is checked before any byte
  // is written.
  EXPECT_NE(set.err.find("'12abc' is not a valid integer value"), std::string::npos) << set.err;
  EXPECT_EQ(Flash(), before);
}

TEST_F(Touchctl, DisplayDownThenMainSetsTheModeByte) {
  const std::vector<std::string> devices = {"--sim-devices", "10147:1"};
  Outcome down = Run({"SIM", devices[0], devices[1], "apply", "--display", "down"});
  ASSERT_EQ(down.exit, 0) << down.err;
  // Mode byte 472 holds 0x30 for the down display and 0x31 for main.
  EXPECT_EQ(FlashParameterByte(472), 0x30);
  // A page value changed from the command line leaves the display code where it was.
  const Outcome set =
      Run({"SIM", devices[0], devices[1], "--vid", "10147", "--pid", "1", "set", "Sensitivity=50"});
  ASSERT_EQ(set.exit, 0) << set.err;
  EXPECT_EQ(FlashParameterByte(7), 50);
  EXPECT_EQ(FlashParameterByte(472), 0x30);
  Outcome main = Run({"SIM", devices[0], devices[1], "apply", "--display", "main"});
  ASSERT_EQ(main.exit, 0) << main.err;
  EXPECT_EQ(FlashParameterByte(472), 0x31);
}

TEST_F(Touchctl, SettingsFileGivesIdsAndViewThatOptionsOverride) {
  // The settings file gives VID 10147, PID 1 and the engineering view.
  std::ofstream(dir_ / "VELPara.ini") << "[GENERAL]\r\nUSER_TYPE=5829\r\nVID=10147\r\nPID=1\r\n";
  const Outcome show = Run({"SIM", "--sim-devices", "10147:1", "show", "--json"});
  ASSERT_EQ(show.exit, 0) << show.err;
  EXPECT_EQ(show.out.rfind("{\"view\": \"engineering\"", 0), 0u);
  // --pid 2 overrides the file's PID 1 and finds 10147:2. Without it, the file's PID 1 matches no
  // device.
  EXPECT_EQ(Run({"SIM", "--sim-devices", "10147:2", "--pid", "2", "checksum"}).exit, 0);
  EXPECT_EQ(Run({"SIM", "--sim-devices", "10147:2", "checksum"}).exit, 1);
}

TEST_F(Touchctl, ADeviceThatMayNotBeOpenedIsExplainedWithItsFix) {
  const Outcome outcome = Run({"SIM", "--sim-refuse-open", "checksum"});
  EXPECT_EQ(outcome.exit, 1);
  // When the device cannot be opened, the error names the remedy: a udev rule and re-plugging.
  EXPECT_NE(outcome.err.find("udev rule"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("re-plug"), std::string::npos) << outcome.err;
}

TEST_F(Touchctl, ApplySettingsLandInTheirBytes) {
  const Outcome apply = Run({"SIM", "apply", "--sensitivity", "55", "--initial-contact", "200"});
  ASSERT_EQ(apply.exit, 0) << apply.err;
  EXPECT_EQ(apply.out, "Update firmware parameters finish !\n");
  // Sensitivity lands in byte 7 and initial contact in byte 64.
  EXPECT_EQ(FlashParameterByte(7), 55);
  EXPECT_EQ(FlashParameterByte(64), 200);
}

TEST_F(Touchctl, WriteSendsAParameterFileBack) {
  ASSERT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);
  std::string par = Slurp(dir_ / "p.par");
  // Bytes 10 and 11 give Distance_long_Limit 0x4321. Only the first 512 bytes are compared
  // afterwards.
  par[10] = 0x21;
  par[11] = 0x43;
  std::ofstream(dir_ / "q.par", std::ios::binary) << par;
  const Outcome write = Run({"SIM", "write", "q.par"});
  ASSERT_EQ(write.exit, 0) << write.err;
  EXPECT_EQ(Flash().substr(kParameterArea, 512), par.substr(0, 512));
}

TEST_F(Touchctl, DetectJson) {
  const Outcome detect = Run({"SIM", "--sim-devices", "8137:2,10147:1", "detect", "--json"});
  ASSERT_EQ(detect.exit, 0) << detect.err;
  // regex_match must cover the whole output, so of the two devices listed only 10147:1 is
  // reported, as a single JSON line.
  EXPECT_TRUE(std::regex_match(
      detect.out,
      std::regex(
          R"(\{"vid": 10147, "pid": 1, "checksum": "0X[ 0-9A-F]{8}, PASS", "version": "[^"]*", )"
          R"("hardware_word": [0-9]+, "software_word": [0-9]+, "pass": true\}\n)")))
      << detect.out;
}

TEST_F(Touchctl, DescriptorJsonGivesTheLengthsWindowsReportedAndTheReportIds) {
  struct Case {
    std::string fixture;
    std::string out;
  };
  const Case cases[] = {
      {"046A_0011_0006_0001_real.bin",
       "[\n  {\"usage_page\": 1, \"usage\": 6, \"report_ids\": [], \"input\": 9, \"output\": 2, "
       "\"feature\": 0}\n]\n"},
      {"046D_B010_0002_0001_real.bin",
       "[\n"
       "  {\"usage_page\": 1, \"usage\": 2, \"report_ids\": [2], \"input\": 7, \"output\": 0, "
       "\"feature\": 0},\n"
       "  {\"usage_page\": 12, \"usage\": 1, \"report_ids\": [3], \"input\": 2, \"output\": 0, "
       "\"feature\": 0},\n"
       "  {\"usage_page\": 65280, \"usage\": 1, \"report_ids\": [16], \"input\": 7, "
       "\"output\": 7, \"feature\": 0},\n"
       "  {\"usage_page\": 65280, \"usage\": 2, \"report_ids\": [17], \"input\": 20, "
       "\"output\": 20, \"feature\": 0},\n"
       "  {\"usage_page\": 1, \"usage\": 6, \"report_ids\": [4], \"input\": 9, \"output\": 2, "
       "\"feature\": 0},\n"
       "  {\"usage_page\": 12, \"usage\": 1, \"report_ids\": [5], \"input\": 2, \"output\": 0, "
       "\"feature\": 0}\n"
       "]\n"},
  };
  for (const Case& c : cases) {
    const std::string path = std::string(TOUCH_TEST_DATA) + "/hid-descriptors/" + c.fixture;
    // The descriptor is parsed from a file, with no controller involved.
    const Outcome outcome = Run({"descriptor", path, "--json"});
    ASSERT_EQ(outcome.exit, 0) << outcome.err;
    EXPECT_EQ(outcome.out, c.out) << c.fixture;
  }
}

TEST_F(Touchctl, HelpDescribesEveryCommandWithAnExample) {
  const Outcome help = Run({"--help"});
  ASSERT_EQ(help.exit, 0);
  const char* commands[] = {"list",      "read", "checksum",   "burn",   "erase",    "defaults",
                            "calibrate", "reg",  "descriptor", "show",   "get",      "set",
                            "write",     "bank", "detect",     "apply",  "generate", "disks",
                            "update",    "diff", "image",      "export", "import"};
  for (const char* command : commands) {
    // Each command appears in the overall help, indented by two spaces and followed by a space.
    EXPECT_NE(help.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    const Outcome own = Run({command, "--help"});
    EXPECT_EQ(own.exit, 0) << command;
    // The usage line names the command too: the example is what follows "Example".
    const size_t example = own.out.find("Example");
    ASSERT_NE(example, std::string::npos) << command << own.out;
    // The search starts at "Example", so the name on the usage line does not count as the example.
    EXPECT_NE(own.out.find("touchctl " + std::string(command), example), std::string::npos)
        << command << own.out;
  }
  const Outcome version = Run({"--version"});
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.out.rfind("touchctl ", 0), 0u);
}

TEST_F(Touchctl, GenerateBuildsAnImageThatUpdateCopies) {
  // A 1000-byte program of 0x5a bytes stands as the firmware part.
  std::ofstream(dir_ / "prog.FW", std::ios::binary) << std::string(1000, '\x5a');
  ASSERT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);
  const Outcome generate = Run({"generate", "prog.FW", "p.par", "-o", "out.bin"});
  ASSERT_EQ(generate.exit, 0) << generate.err;
  // The image always fills the whole 0x8000-byte flash, whatever the program's length.
  ASSERT_EQ(fs::file_size(dir_ / "out.bin"), kFlashSize);
  EXPECT_EQ(Run({"generate", "nope.FW", "p.par"}).exit, 2);
  std::ofstream(dir_ / "empty.par").close();
  // An empty parameter file is refused with exit 2 and leaves no image behind.
  const Outcome empty = Run({"generate", "prog.FW", "empty.par", "-o", "empty.bin"});
  EXPECT_EQ(empty.exit, 2) << empty.err;
  EXPECT_FALSE(fs::exists(dir_ / "empty.bin"));

  const Outcome update = Run({"SIM", "update", "out.bin"});
  ASSERT_EQ(update.exit, 0) << update.out << update.err;
  // The checksum words are left out of the comparison, because the controller keeps them itself
  // after taking an image.
  EXPECT_EQ(WithoutChecksumWords(Flash()), WithoutChecksumWords(Slurp(dir_ / "out.bin")));
}

}  // namespace
