// Numbers typed on the command line: decimal or 0x hex (never octal), each checked against
// what its parameter can hold before anything is sent; parameter files exactly 1536 bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "touchctl_rig.h"

namespace {

using namespace touchctl_rig;

// The flash parameter byte that --sensitivity is expected to change, per the table below.
constexpr size_t kSensitivityByte = 7;

TEST_F(Touchctl, NumberOptionsAreDecimalOrHexNeverOctal) {
  struct Case {
    const char* typed;
    int exit;
    // The "stored" field: -1 means the byte must keep whatever value it held before the run.
    int stored;  // byte 7 after the run (-1: unchanged)
  };
  // Worked: "050" stores 50, not octal 40; "08" stores 8 where an octal reading would reject it;
  // "0x33" stores 51; "5x" and "" exit 2 and change nothing.
  const Case cases[] = {
      {"050", 0, 50}, {"0x33", 0, 51}, {"52", 0, 52}, {"5x", 2, -1}, {"08", 0, 8}, {"", 2, -1},
  };
  // Must succeed before the loop starts, so the first "before" is read after the simulator has run
  // once.
  ASSERT_EQ(Run({"SIM", "checksum"}).exit, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Re-read on every case, so a refused value is compared against what the previous case left.
    const uint8_t before = FlashParameterByte(kSensitivityByte);
    const Outcome apply = Run({"SIM", "apply", "--sensitivity", c.typed});
    EXPECT_EQ(apply.exit, c.exit) << apply.err;
    EXPECT_EQ(FlashParameterByte(kSensitivityByte), c.stored < 0 ? before : c.stored);
  }
  ASSERT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);
  ASSERT_EQ(Run({"generate", "flash.bin", "p.par", "-o", "image.bin"}).exit, 0);
  // Both spellings must mean 10 seconds; an octal reading of "010" would print 8.
  for (const char* wait : {"010", "0xa"}) {
    const Outcome update =
        Run({"SIM", "update", "image.bin", "--wait", wait, "--verify-wait", wait});
    EXPECT_EQ(update.exit, 0) << update.err;
    EXPECT_NE(update.out.find("Waiting up to 10 s for the boot-loader disk"), std::string::npos)
        << update.out;
    EXPECT_NE(update.out.find("Waiting up to 10 s for the controller to come back"),
              std::string::npos)
        << update.out;
  }
  // The simulated device is given as vid 10; the run must succeed with --vid typed as "010".
  const Outcome vid = Run({"SIM", "--vid", "010", "--sim-devices", "10:3", "checksum"});
  EXPECT_EQ(vid.exit, 0) << vid.err;
}

TEST_F(Touchctl, SetRefusesValuesOutsideTheEntrysTypeAndWritesNothing) {
  struct Case {
    std::string assignment;
    int exit;
    const char* says;
  };
  // Each type's extreme is accepted and one step past it is refused: 255 and 300 for u8, -128 and
  // -129 for s8, 0xFFFF and 70000 for u16, 1 and 2 for a flag.
  const std::vector<Case> cases = {
      {"PLUS_THRESHOLD_TOUCH=300", 2, "0..255 (u8)"},
      {"PLUS_THRESHOLD_TOUCH=-1", 2, "0..255 (u8)"},
      {"THFailDeltaMINUS=-129", 2, "-128..127 (s8)"},
      {"THFailDeltaMINUS=128", 2, "-128..127 (s8)"},
      {"Distance_long_Limit=70000", 2, "0..65535 (u16)"},
      {"Noise_Detection_Switch=2", 2, "0..1 (flag)"},
      {"PLUS_THRESHOLD_TOUCH=255", 0, ""},
      {"THFailDeltaMINUS=-128", 0, ""},
      {"Distance_long_Limit=0xFFFF", 0, ""},
      {"Noise_Detection_Switch=1", 0, ""},
  };
  ASSERT_EQ(Run({"SIM", "checksum"}).exit, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment);
    const std::string before = Flash();
    // --trace prints each report sent as an "OUT" line on stderr, so the absence of "OUT" shows
    // nothing reached the device.
    const Outcome set = Run({"SIM", "--trace", "set", "--view", "engineering", c.assignment});
    EXPECT_EQ(set.exit, c.exit) << set.err;
    // Only refusals are checked for their message, their traffic and the flash; accepted values
    // are checked only by exit status.
    if (c.exit != 0) {
      EXPECT_NE(set.err.find(c.says), std::string::npos) << set.err;
      EXPECT_EQ(set.err.find("OUT"), std::string::npos) << "nothing sent";
      EXPECT_EQ(Flash(), before);
    }
  }
}

TEST_F(Touchctl, WriteTakesOnlyAFileOfExactlyOneParameterArea) {
  ASSERT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);
  const std::string par = Slurp(dir_ / "p.par");
  const std::string before = Flash();
  // Three wrong sizes against the 1536-byte file just read: 6 bytes, one byte short (1535) and one
  // byte over (1537).
  for (const std::string& content : {std::string("notes\n"), par.substr(0, 1535), par + "x"}) {
    SCOPED_TRACE(content.size());
    // trunc rewrites the file for each case, so no earlier content is left behind.
    std::ofstream(dir_ / "odd.par", std::ios::binary | std::ios::trunc) << content;
    const Outcome write = Run({"SIM", "--trace", "write", "odd.par"});
    EXPECT_EQ(write.exit, 2) << write.err;
    // The refusal must name the size it found, in bytes.
    EXPECT_NE(write.err.find(std::to_string(content.size()) + " bytes"), std::string::npos)
        << write.err;
    EXPECT_EQ(write.err.find("OUT"), std::string::npos) << "nothing sent";
    EXPECT_EQ(Flash(), before);
  }
  // The untouched file is still accepted, so the refusals above came from size alone.
  EXPECT_EQ(Run({"SIM", "write", "p.par"}).exit, 0);
}

}  // namespace
