// touchctl diff, export and import end to end, on files and on the simulated controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "touchctl_rig.h"

using namespace touchctl_rig;

namespace {

// Each test starts from base.par, the set read from the simulated controller in SetUp; base_ keeps
// those bytes so every changed file differs from it only where a test says.
class TouchctlDiff : public Touchctl {
 protected:
  void SetUp() override {
    Touchctl::SetUp();
    const Outcome read = Run({"SIM", "read", "-o", "base.par"});
    ASSERT_EQ(read.exit, 0) << read.err;
    base_ = Slurp(dir_ / "base.par");
    // Every later offset, such as the bank byte at 1030, indexes into these 1536 bytes, so a
    // shorter read would make PutChanged index past the end.
    ASSERT_EQ(base_.size(), 1536u);
  }

  void Put(const std::string& name, const std::string& bytes) {
    // The stream is binary, so no newline is translated, and it is a temporary, so the file is
    // flushed and closed before the next Run reads it.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  // base.par with the given bytes replaced.
  void PutChanged(const std::string& name, const std::vector<std::pair<size_t, uint8_t>>& changes) {
    std::string bytes = base_;
    // Starts from a copy of base_ each time; if an offset is listed twice, the later value wins.
    for (const auto& [offset, value] : changes) bytes[offset] = static_cast<char>(value);
    Put(name, bytes);
  }

  std::string base_;
};

// The names diff --json lists, in order.
std::vector<std::string> JsonNames(const std::string& json) {
  std::vector<std::string> names;
  // Every "name": "..." pair in the output counts, in the order it appears, whatever object holds
  // it.
  const std::regex name(R"re("name": "([^"]*)")re");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), name); it != std::sregex_iterator();
       ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A trailing newline adds no empty last line, which the line count in the diff test relies on.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(TouchctlDiff, ListsExactlyTheChangedNamesWhateverTheSource) {
  // Distance_long_Limit (u16 at 10), THFailDeltaMINUS (s8 at 41), MINUS_SENS_LD_WN (45),
  // Auto_Calibration (flag at 473) and one bank byte no parameter covers.
  PutChanged("changed.par",
             {{10, 0x34}, {11, 0x12}, {41, 0xFF}, {45, 0x09}, {473, 0x02}, {1030, 0xAB}});
  ASSERT_EQ(Run({"export", "changed.par", "-o", "changed.json"}).exit, 0);
  ASSERT_EQ(Run({"export", "base.par", "-o", "base.json"}).exit, 0);
  const std::vector<std::string> engineering = {"Distance_long_Limit", "THFailDeltaMINUS",
                                                "MINUS_SENS_LD_WN", "Auto_Calibration"};
  // The user view shows byte 45's change under a different name than the engineering view does.
  const std::vector<std::string> user = {"Distance_long_Limit", "THFailDeltaMINUS",
                                         "Initial Error Counter", "Auto_Calibration"};
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::vector<std::string> names;
  };
  // Exit 0 means the two sides match and 1 that they differ. "-" with SIM reads the controller
  // itself, and flash.bin is compared by the set it holds.
  const std::vector<Case> cases = {
      {{"diff", "base.par", "base.par"}, 0, {}},
      {{"diff", "base.par", "base.json"}, 0, {}},
      {{"SIM", "diff", "-", "base.par"}, 0, {}},
      {{"diff", "flash.bin", "base.par"}, 0, {}},
      {{"diff", "base.par", "changed.par", "--view", "engineering"}, 1, engineering},
      {{"diff", "base.json", "changed.json", "--view", "engineering"}, 1, engineering},
      {{"SIM", "diff", "-", "changed.json", "--view", "engineering"}, 1, engineering},
      {{"diff", "flash.bin", "changed.par", "--view", "user"}, 1, user},
      {{"diff", "changed.par", "base.par", "--view", "user"}, 1, user},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& arg : c.args) shown += " " + arg;
    const Outcome text = Run(c.args);
    EXPECT_EQ(text.exit, c.exit) << shown << "\n" << text.err;
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    const Outcome json = Run(args);
    EXPECT_EQ(json.exit, c.exit) << shown << "\n" << json.err;
    EXPECT_EQ(JsonNames(json.out), c.names) << shown << "\n" << json.out;
    // The listing: one line per parameter, in the same order, then the bank byte.
    const std::vector<std::string> lines = Lines(text.out);
    // With exit 0 the listing must be empty. With exit 1 it has one line per name plus the byte
    // 1030 line.
    ASSERT_EQ(lines.size(), c.names.size() + (c.exit == 1 ? 1 : 0)) << shown << "\n" << text.out;
    for (size_t i = 0; i < c.names.size(); ++i) {
      // rfind at position 0 returning 0 is a prefix test: each line starts with its name and a
      // space.
      EXPECT_EQ(lines[i].rfind(c.names[i] + " ", 0), 0u) << shown << "\n" << lines[i];
    }
    if (c.exit == 1) {
      EXPECT_EQ(lines.back().rfind("byte 1030 ", 0), 0u) << lines.back();
    }
  }
  const Outcome values = Run({"diff", "base.par", "changed.par", "--view", "engineering"});
  const std::string distance = Lines(values.out).front();
  EXPECT_NE(distance.find("Performance Config"), std::string::npos) << distance;
  // The first line is Distance_long_Limit, and it shows its new value in decimal and in hex.
  EXPECT_NE(distance.find("-> 4660 (0x1234)"), std::string::npos) << distance;
}

TEST_F(TouchctlDiff, BadInputExitsWithTwo) {
  Put("big.bin", std::string(2000, '\1'));
  Put("bad.json", "{\n  \"version\": 1,\n  \"parameters\": {\"NO_SUCH\": 1}\n}\n");
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  };
  const std::vector<Case> cases = {
      {{"diff", "base.par", "missing.par"}, "missing.par"},
      {{"diff", "base.par", "big.bin"}, "not a parameter file"},
      {{"diff", "bad.json", "base.par"},
       "'bad.json' line 3: there is no parameter named 'NO_SUCH'"},
      {{"diff", "base.par"}, "B is required"},
      {{"diff", "base.par", "base.par", "--view", "sideways"}, "sideways"},
      {{"--sim-devices", "", "diff", "-", "base.par"}, "No controller"},
      {{"import", "base.par", "-o", "x.par"}, "not a parameter set in text form"},
      {{"import", "bad.json", "-o", "x.par"}, "line 3"},
      {{"export", "big.bin"}, "not a parameter file"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& arg : c.args) shown += " " + arg;
    const Outcome outcome = Run(c.args);
    // As diff(1): any trouble, a controller that does not answer included, is 2.
    EXPECT_EQ(outcome.exit, 2) << shown << "\n" << outcome.err;
    EXPECT_NE(outcome.err.find(c.mentions), std::string::npos) << shown << "\n" << outcome.err;
    // Every failure prints exactly one line to stderr.
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  }
  // A failed import leaves no output file behind.
  EXPECT_FALSE(fs::exists(dir_ / "x.par"));
}

TEST_F(TouchctlDiff, RandomImagesSurviveExportAndImport) {
  // The fixed seed makes the same eight images on every run. Each draw is cut to its low byte by
  // the char cast.
  std::mt19937 random(1536);
  for (int round = 0; round < 8; ++round) {
    std::string bytes(1536, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    Put("r.par", bytes);
    ASSERT_EQ(Run({"export", "r.par", "-o", "r.json"}).exit, 0);
    const Outcome imported = Run({"import", "r.json", "-o", "back.par"});
    ASSERT_EQ(imported.exit, 0) << imported.err;
    // Every byte must come back, even those no parameter covers.
    ASSERT_EQ(Slurp(dir_ / "back.par"), bytes) << "round " << round;
  }
  // The controller's own set, from stdout.
  const Outcome exported = Run({"SIM", "export", "-"});
  ASSERT_EQ(exported.exit, 0) << exported.err;
  Put("sim.json", exported.out);
  ASSERT_EQ(Run({"import", "sim.json", "-o", "sim.par"}).exit, 0);
  // The controller's set must come back byte for byte equal to what SetUp read.
  EXPECT_EQ(Slurp(dir_ / "sim.par"), base_);
}

TEST_F(TouchctlDiff, WriteTakesTheTextForm) {
  ASSERT_EQ(Run({"export", "base.par", "-o", "tuned.json"}).exit, 0);
  std::string text = Slurp(dir_ / "tuned.json");
  // The pattern rewrites FINGER_GAP to 77 in the exported text and leaves the other values as
  // exported.
  text = std::regex_replace(text, std::regex(R"("FINGER_GAP": \d+)"), "\"FINGER_GAP\": 77");
  Put("tuned.json", text);
  const Outcome write = Run({"SIM", "write", "tuned.json"});
  ASSERT_EQ(write.exit, 0) << write.err;
  // The test expects FINGER_GAP to be stored at parameter byte 14.
  EXPECT_EQ(FlashParameterByte(14), 77);
  const Outcome diff = Run({"SIM", "diff", "base.par", "-", "--view", "engineering", "--json"});
  EXPECT_EQ(diff.exit, 1);
  // Only FINGER_GAP differs between base.par and the controller, so the write changed nothing
  // else.
  EXPECT_EQ(JsonNames(diff.out), std::vector<std::string>{"FINGER_GAP"}) << diff.out;
  // A firmware image is no parameter file to burn.
  const Outcome image = Run({"SIM", "write", "flash.bin"});
  // Writing a firmware image as a parameter file is refused with exit status 2.
  EXPECT_EQ(image.exit, 2);
  EXPECT_NE(image.err.find("firmware image"), std::string::npos) << image.err;
}

}  // namespace
