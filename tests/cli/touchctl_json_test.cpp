// Every command that prints data, with --json, on the simulated controller: the output is one
// JSON document, and its numbers agree with what the text form of the same data says.
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "touchctl_rig.h"

namespace touchctl_rig {
namespace {

using nlohmann::json;

// The checksum words as the text form prints them: "0X 51A2B3C, PASS" (a space for a leading
// zero).
uint32_t WordFromText(std::string text) {
  // Skips the first two characters and keeps the rest up to the comma. For "0X 51A2B3C, PASS" the
  // comma is at index 10, so substr(2, 8) gives " 51A2B3C"; stoul skips the leading space and
  // reads it as hex.
  text = text.substr(2, text.find(',') - 2);
  return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

// Used by both detect and checksum: the numeric hardware word must equal the hex in the printed
// "checksum" text, the software word must equal it, and the check must pass.
void ExpectChecksumWords(const json& out) {
  // An assert rather than an expect, so a non-number stops here before get<uint32_t> can throw.
  ASSERT_TRUE(out.at("hardware_word").is_number_unsigned()) << out;
  EXPECT_EQ(out.at("hardware_word").get<uint32_t>(),
            WordFromText(out.at("checksum").get<std::string>()));
  EXPECT_EQ(out.at("software_word"), out.at("hardware_word"));
  EXPECT_EQ(out.at("pass"), true);
}

// name labels the failure trace, args go to Run as they stand, and check receives the parsed
// stdout.
struct JsonCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const json&)> check;
};

// Built once, on the first call, and shared by every later call.
const std::vector<JsonCase>& Cases() {
  static const std::vector<JsonCase> cases = {
      {"list",
       {"SIM", "--sim-devices", "8137:2,10147:1", "list", "--json"},
       [](const json& out) {
         // One entry per device in "--sim-devices", in the order given there; an opened device has
         // "input" and no "unknown".
         ASSERT_EQ(out.size(), 2u) << out;
         EXPECT_EQ(out[0].at("vid"), 8137);
         EXPECT_EQ(out[0].at("pid"), 2);
         EXPECT_EQ(out[1].at("vid"), 10147);
         EXPECT_TRUE(out[1].at("input").is_number());
         EXPECT_FALSE(out[1].contains("unknown"));
       }},
      {"list without permission",
       {"SIM", "--sim-refuse-open", "list", "--json"},
       [](const json& out) {
         // When opening is refused, the single device has no "input" field and gets an "unknown"
         // advice string instead.
         ASSERT_EQ(out.size(), 1u) << out;
         EXPECT_FALSE(out[0].contains("input"));
         // The advice follows whether this machine has the udev rule installed.
         const std::string unknown = out[0].at("unknown");
         EXPECT_TRUE(unknown == "no permission (install the udev rule and re-plug)" ||
                     unknown == "no permission (re-plug, log in locally or join plugdev)")
             << unknown;
       }},
      {"detect",
       {"SIM", "detect", "--json"},
       [](const json& out) {
         EXPECT_TRUE(out.at("vid").is_number());
         EXPECT_TRUE(out.at("version").is_string());
         ExpectChecksumWords(out);
       }},
      {"checksum", {"SIM", "checksum", "--json"}, ExpectChecksumWords},
      {"get",
       {"SIM", "get", "Distance_long_Limit", "Auto_Calibration", "--json"},
       [](const json& out) {
         // Entries come back in the order the names were asked for, so index 1 is
         // Auto_Calibration, a boolean.
         EXPECT_EQ(out.at("view"), "user");
         ASSERT_EQ(out.at("entries").size(), 2u) << out;
         EXPECT_EQ(out["entries"][0].at("name"), "Distance_long_Limit");
         EXPECT_TRUE(out["entries"][0].at("value").is_number_integer());
         EXPECT_TRUE(out["entries"][1].at("value").is_boolean());
       }},
      {"bank",
       {"SIM", "bank", "--json"},
       [](const json& out) { EXPECT_EQ(out.at("bank").size(), 256u); }},
      {"reg read",
       {"SIM", "reg", "read", "0x101", "--json"},
       [](const json& out) {
         // The register is typed with 0x but echoed without it, and "value" must equal "text" read
         // as hex.
         EXPECT_EQ(out.at("register"), "101");
         EXPECT_EQ(out.at("value").get<int>(),
                   std::stoi(out.at("text").get<std::string>(), nullptr, 16));
       }},
      {"disks", {"SIM", "disks", "--json"}, [](const json& out) { EXPECT_TRUE(out.is_array()); }},
      {"show",
       {"SIM", "show", "--json"},
       [](const json& out) {
         // show carries both the parameter entries and the full 256-cell bank.
         EXPECT_FALSE(out.at("entries").empty());
         EXPECT_EQ(out.at("bank").size(), 256u);
       }},
      {"diff",
       {"SIM", "diff", "-", "-", "--json"},
       [](const json& out) { EXPECT_EQ(out.at("same"), true); }},
      {"descriptor",
       {"descriptor",
        std::string(TOUCH_TEST_DATA) + "/hid-descriptors/046A_0011_0006_0001_real.bin", "--json"},
       [](const json& out) { EXPECT_EQ(out.size(), 1u); }},
  };
  return cases;
}

// Every case must exit 0 and print one complete JSON document before its own check runs.
TEST_F(Touchctl, EveryDataCommandPrintsJsonThatParses) {
  for (const JsonCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(c.args);
    ASSERT_EQ(outcome.exit, 0) << outcome.err;
    // accept() is checked before parse(), so bad output fails with the text shown instead of a
    // parse exception.
    ASSERT_TRUE(json::accept(outcome.out)) << outcome.out;
    c.check(json::parse(outcome.out));
  }
}

// The same register read three ways: alone, in the bank's JSON (0x101 is cell 129: the
// upper half starts at 0x100) and in the bank's grid.
TEST_F(Touchctl, RegisterAndBankJsonAgreeWithTheGrid) {
  // Typed here without 0x; the test expects it to name the same register as 0x101 in the case
  // above.
  const json reg = json::parse(Run({"SIM", "reg", "read", "101", "--json"}).out);
  const json bank = json::parse(Run({"SIM", "bank", "--json"}).out);
  // Worked: 0x101 − 0x100 = 1, and the upper half begins at cell 128, so the register sits at
  // index 129.
  EXPECT_EQ(bank.at("bank").at(129), reg.at("value"));

  const std::vector<std::string> gridArgs{"SIM", "bank"};
  const std::string grid = Run(gridArgs).out;
  // The leading newline makes the search match only a row heading, not "0x100 " inside another
  // row.
  const size_t row = grid.find("\n0x100 ");
  ASSERT_NE(row, std::string::npos) << grid;
  // Skips the newline; the stream then yields the heading "0x100", the cell for 0x100 and the cell
  // for 0x101.
  std::istringstream line(grid.substr(row + 1));
  std::string heading, cell0, cell1;
  line >> heading >> cell0 >> cell1;
  // Grid cells are printed as hex text.
  EXPECT_EQ(std::stoi(cell1, nullptr, 16), reg.at("value").get<int>());
}

}  // namespace
}  // namespace touchctl_rig
