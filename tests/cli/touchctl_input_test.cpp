// What a user types and what touchctl prints back: an empty name, a number, a file that is not
// what it should be, a text with control characters, and the parser's own errors, each said in
// touchctl's words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "touchctl_rig.h"

using namespace touchctl_rig;

namespace {

std::string Shown(const std::vector<std::string>& args) {
  std::string shown;
  for (const std::string& arg : args) shown += " '" + arg + "'";
  return shown;
}

// '' names no file, device or output: every option that takes one refuses it alike, before
// anything is read, written or sent.
TEST_F(Touchctl, AnEmptyNameIsBadUsageForEveryOptionThatTakesOne) {
  struct Case {
    std::vector<std::string> args;
    const char* option;
  };
  const Case cases[] = {
      {{"SIM", "--device", "", "checksum"}, "--device"},
      {{"SIM", "read", "-o", ""}, "--output"},
      {{"SIM", "export", "-", "-o", ""}, "--output"},
      {{"import", "set.json", "-o", ""}, "--output"},
      {{"generate", "app.FW", "p.par", "-o", ""}, "--output"},
      {{"SIM", "support-bundle", "-o", ""}, "--output"},
      {{"SIM", "--record", "", "checksum"}, "--record"},
      {{"--replay", "", "checksum"}, "--replay"},
      {{"SIM", "provision", "p.par", "--device", ""}, "--device"},
      {{"SIM", "provision", "p.par", "--all", "--report", ""}, "--report"},
      {{"SIM", "map", "--output", ""}, "--output"},
      {{"SIM", "map", "--device", "", "--print-rule"}, "--device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.exit, 2) << outcome.err;
    EXPECT_NE(outcome.err.find(std::string(c.option) + " was given '', which names nothing"),
              std::string::npos)
        << outcome.err;
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
  }
  EXPECT_FALSE(fs::exists(flash())) << "nothing opened the controller";
  EXPECT_FALSE(fs::exists(dir_ / "firmware.bin")) << "-o '' is not the default";
}

// map makes, shows or takes back a mapping: one at a time, refused before any panel is looked
// for.
TEST_F(Touchctl, MapDoesOneOfOutputShowAndRemove) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"SIM", "map", "--show", "--remove"},
                                             {"SIM", "map", "--output", "HDMI-1", "--remove"},
                                             {"SIM", "map", "--output", "HDMI-1", "--show"}}) {
    SCOPED_TRACE(Shown(args));
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.exit, 2) << outcome.err;
    EXPECT_NE(outcome.err.find("Give one of --output, --show and --remove."), std::string::npos)
        << outcome.err;
  }
}

// --rotate reads numbers as every number option does: decimal (a leading zero is no octal) or
// 0x hex; '' and text are no number, and an angle other than a quarter turn is refused.
TEST_F(Touchctl, RotateTakesNumbersByTheNumberRule) {
  struct Case {
    const char* typed;
    const char* refusal;  // "" when taken (the command may still find no panel: not exit 2)
  };
  const Case cases[] = {
      {"090", ""},
      {"0x5A", ""},
      {"270", ""},
      {"", "'' is not a whole number for --rotate"},
      {"ninety", "'ninety' is not a whole number for --rotate"},
      {"45", "A rotation of 45 degrees cannot be mapped"},
      {"0x2D", "A rotation of 45 degrees cannot be mapped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const Outcome outcome = Run({"SIM", "map", "--rotate", c.typed, "--print-rule"});
    if (std::string(c.refusal).empty()) {
      EXPECT_NE(outcome.exit, 2) << outcome.err;
      EXPECT_EQ(outcome.err.find("rotat"), std::string::npos) << outcome.err;
    } else {
      EXPECT_EQ(outcome.exit, 2) << outcome.err;
      EXPECT_NE(outcome.err.find(c.refusal), std::string::npos) << outcome.err;
    }
  }
}

// A file that holds no report descriptor is said to be so (exit 2), not parsed into nothing;
// a main item after the last End Collection is taken, as the kernel takes it.
TEST_F(Touchctl, DescriptorRefusesAFileThatHoldsNone) {
  std::ofstream(dir_ / "empty.bin").close();
  std::ofstream(dir_ / "text.bin") << "PATH=/usr/bin\nHOME=/root\n";
  const std::string fixture =
      std::string(TOUCH_TEST_DATA) + "/hid-descriptors/046A_0011_0006_0001_real.bin";
  std::string trailing = Slurp(fixture);
  trailing += std::string("\x75\x08\x95\x01\x81\x02", 6);  // an Input item outside all
  std::ofstream(dir_ / "trailing.bin", std::ios::binary) << trailing;
  struct Case {
    std::string file;
    int exit;
    const char* says;  // on stderr when refused, else on stdout
  };
  const Case cases[] = {
      {"empty.bin", 2, "is empty"},
      {"/proc/self/environ", 2, "is not a report descriptor"},
      {"text.bin", 2, "is not a report descriptor"},
      {"trailing.bin", 0, "collection 1: usage page 0x0001, usage 0x0006"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    for (const bool json : {false, true}) {
      std::vector<std::string> args{"descriptor", c.file};
      if (json) args.emplace_back("--json");
      const Outcome outcome = Run(args);
      EXPECT_EQ(outcome.exit, c.exit) << outcome.err;
      if (c.exit != 0) {
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
        EXPECT_TRUE(outcome.out.empty()) << outcome.out;
      } else if (!json) {
        EXPECT_NE(outcome.out.find(c.says), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.out, Run({"descriptor", fixture}).out) << "as without the item";
      }
    }
  }
}

// A record's serial number comes from a device, or from a file anyone could have edited: its
// ESC and BEL reach the terminal as text, on both streams.
TEST_F(Touchctl, ControlCharactersFromARecordNeverReachTheTerminal) {
  ASSERT_EQ(Run({"SIM", "erase"}).exit, 0);
  const std::string hostile = "\x1b]0;owned\x07\x1b[2J\r";
  int records = 0;
  for (const auto& entry : fs::recursive_directory_iterator(state())) {
    if (entry.path().extension() != ".json") continue;
    std::string record = Slurp(entry.path());
    const std::string empty = "\"serial\":\"\"";
    const size_t at = record.find(empty);
    if (at == std::string::npos) continue;
    record.replace(at, empty.size(), "\"serial\":\"\\u001b]0;owned\\u0007\\u001b[2J\\r\"");
    std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << record;
    ++records;
  }
  ASSERT_EQ(records, 1) << "the backup's record";
  const Outcome listed = Run({"backups"});
  ASSERT_EQ(listed.exit, 0) << listed.err;
  EXPECT_NE(listed.out.find("serial \\x1B]0;owned\\x07\\x1B[2J\\x0D"), std::string::npos)
      << listed.out;
  for (const Outcome& outcome : {listed, Run({"SIM", "--device", hostile, "checksum"})}) {
    for (const char raw : {'\x1b', '\x07', '\r'}) {
      EXPECT_EQ(outcome.out.find(raw), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.err.find(raw), std::string::npos) << outcome.err;
    }
  }
}

// The parser's errors in touchctl's words: none of the library's own phrases reach the user.
TEST_F(Touchctl, ParserErrorsAreSaidInTouchctlsWords) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"SIM", "--device", "a", "--device", "b", "checksum"},
       "--device was given more than once: see"},
      {{"SIM", "read", "-o", "a.par", "-o", "b.par"}, "--output was given more than once: see"},
      {{"SIM", "list", "extra"}, "this command takes no 'extra'"},
      {{"SIM", "show", "--view", "nope"}, "--view takes one of {engineering,user}, not 'nope'"},
      {{"SIM", "update", "x.bin", "--wait", "700"}, "--wait takes 1 to 600, not 700"},
      {{"SIM", "restore", "x.par", "--latest"}, "cannot be given together"},
      {{"SIM", "provision", "p.par", "--all", "--device", "x"}, "cannot be given together"},
      {{"SIM", "apply", "--sensitivity", "abc"}, "'abc' is not a whole number for --sensitivity"},
      {{"SIM", "read", "-o"}, "--output needs a value"},
  };
  const char* const parserWords[] = {
      "required but received", "Could not convert", "not expected",      " excludes ",
      "not in range",          "Expected exactly",  "Expected at least", "flag override",
      "too many inputs",       "requires",
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.exit, 2) << outcome.err;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    for (const char* words : parserWords) {
      EXPECT_EQ(outcome.err.find(words), std::string::npos) << outcome.err;
    }
  }
}

// The names a help text lists in one of its sections ("options:", "positionals:",
// "subcommands:", in whichever case the parser writes them): the first word of each entry.
std::vector<std::string> Listed(const std::string& help, const std::string& section) {
  std::vector<std::string> names;
  std::istringstream lines(help);
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != ' ') {
      std::transform(line.begin(), line.end(), line.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      inside = line == section;
      continue;
    }
    if (inside && line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ') {
      names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return names;
}

// Every command's --help and --version run (a parser stricter about names must not stop
// touchctl before it starts), and every option and positional is named with plain words.
TEST_F(Touchctl, EveryCommandsHelpAndTheVersionRunWithPlainNames) {
  const Outcome version = Run({"--version"});
  EXPECT_EQ(version.exit, 0) << version.err;
  EXPECT_EQ(version.out.rfind("touchctl ", 0), 0u) << version.out;
  const std::regex option("--?[a-z0-9][a-z0-9-]*");
  const std::regex positional("[A-Z][A-Z0-9_]*");
  std::vector<std::vector<std::string>> commands = {{}};
  for (size_t i = 0; i < commands.size(); ++i) {
    std::vector<std::string> args = commands[i];
    SCOPED_TRACE(Shown(args));
    args.emplace_back("--help");
    const Outcome help = Run(args);
    EXPECT_EQ(help.exit, 0) << help.err;
    EXPECT_EQ(help.err.find("stopped unexpectedly"), std::string::npos) << help.err;
    EXPECT_TRUE(help.err.empty()) << help.err;
    for (const std::string& names : Listed(help.out, "options:")) {
      std::istringstream each(names);
      for (std::string name; std::getline(each, name, ',');) {
        EXPECT_TRUE(std::regex_match(name, option)) << name;
      }
    }
    for (const std::string& name : Listed(help.out, "positionals:")) {
      EXPECT_TRUE(std::regex_match(name, positional)) << name;
    }
    for (const std::string& sub : Listed(help.out, "subcommands:")) {
      std::vector<std::string> deeper = commands[i];
      deeper.push_back(sub);
      commands.push_back(deeper);
    }
  }
  for (const std::vector<std::string>& nested :
       {std::vector<std::string>{"reg", "read"}, std::vector<std::string>{"set"}}) {
    EXPECT_NE(std::find(commands.begin(), commands.end(), nested), commands.end())
        << Shown(nested) << " was reached through the help";
  }
}

}  // namespace
