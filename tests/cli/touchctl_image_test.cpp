// The image checks: touchctl image reports them, and update refuses a failing image before
// anything reaches the controller unless --force is given.
#include <cstring>
#include <fstream>

#include "touchctl_rig.h"

namespace {

using namespace touchctl_rig;

constexpr size_t kVersionAt = kParameterArea + 484;

class TouchctlImage : public Touchctl {
 protected:
  // A well-formed image generated from the simulator's own parameters.
  std::string GoodImage() {
    std::ofstream(dir_ / "prog.FW", std::ios::binary) << std::string(1000, '\x5a');
    EXPECT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);
    EXPECT_EQ(Run({"generate", "prog.FW", "p.par", "-o", "good.bin"}).exit, 0);
    return Slurp(dir_ / "good.bin");
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
};

TEST_F(TouchctlImage, ImageReportsEveryCheckAndUpdateStopsBeforeTheController) {
  const std::string good = GoodImage();
  struct Case {
    const char* name;
    std::string bytes;
    const char* failedCheck;           // "" when the image passes
    const char* updateSays = nullptr;  // when not "fails the <check> check"
  };
  std::string badSum = good;
  badSum[10] = static_cast<char>(badSum[10] ^ 1);
  std::string unprintable = good;  // the version block is not summed, so only the text fails
  unprintable[kVersionAt + 1] = '\xff';
  std::string noVersion = good;
  noVersion[kVersionAt] = '\0';
  std::string afterNul = good;  // what follows the text's NUL is the controller's business
  std::memcpy(&afterNul[kVersionAt], "V1\0\xff\x01", 5);
  const Case cases[] = {
      {"generated", good, ""},
      {"text file", "firmware notes\nversion 2\n", "size"},
      // More than the flash holds is refused as it always was, --force or not.
      {"one byte long", good + "x", "size", "32769 bytes; the controller holds at most 32768"},
      {"checksum", badSum, "checksum"},
      {"unprintable version", unprintable, "version"},
      {"empty version", noVersion, "version"},
      {"bytes after the NUL", afterNul, ""},
  };
  const std::string flashBefore = Flash();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("candidate.bin", c.bytes);
    const bool passes = std::strlen(c.failedCheck) == 0;
    const Outcome json = Run({"image", "candidate.bin", "--json"});
    EXPECT_EQ(json.exit, passes ? 0 : 2) << json.out << json.err;
    EXPECT_NE(json.out.find("\"size\": " + std::to_string(c.bytes.size())), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find(std::string("\"failed_check\": \"") + c.failedCheck + "\""),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find(passes ? "\"verdict\": \"PASS\"" : "\"verdict\": \"FAIL\""),
              std::string::npos)
        << json.out;
    if (passes) continue;
    const Outcome update = Run({"SIM", "--trace", "update", "candidate.bin"});
    EXPECT_EQ(update.exit, 2) << update.out << update.err;
    const std::string says = c.updateSays != nullptr
                                 ? std::string(c.updateSays)
                                 : std::string("fails the ") + c.failedCheck + " check";
    EXPECT_NE(update.err.find(says), std::string::npos) << update.err;
    EXPECT_EQ(update.err.find("OUT"), std::string::npos) << update.err;
    EXPECT_EQ(Flash(), flashBefore);
  }
}

TEST_F(TouchctlImage, ImageShowsChecksumsVersionAndSettings) {
  std::string image = GoodImage();
  std::memcpy(&image[kVersionAt], "AB\x01\0", 4);
  Write("odd.bin", image);
  const Outcome shown = Run({"image", "odd.bin"});
  EXPECT_EQ(shown.exit, 2);
  EXPECT_NE(shown.out.find("Size: 32768 bytes"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Stored checksum: 0x"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Computed checksum: 0x"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Version: AB\\x01\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Verdict: FAIL"), std::string::npos) << shown.out;
  const uint8_t sensitivity = static_cast<uint8_t>(image[kParameterArea + 7]);
  EXPECT_NE(shown.out.find("sensitivity: " + std::to_string(sensitivity) + "\n"), std::string::npos)
      << shown.out;
  EXPECT_NE(shown.out.find("initial-contact: "), std::string::npos) << shown.out;

  const Outcome missing = Run({"image", "nope.bin"});
  EXPECT_EQ(missing.exit, 2);
  EXPECT_NE(missing.err.find("fails the file check"), std::string::npos) << missing.err;
}

TEST_F(TouchctlImage, ForceCopiesAFailingImage) {
  (void)GoodImage();
  Write("notes.txt", "not firmware at all\n");
  const Outcome update = Run({"SIM", "--force", "update", "notes.txt"});
  EXPECT_NE(update.out.find("fails the size check"), std::string::npos) << update.out;
  // It went through; what came back is no working firmware, and the check afterwards says so.
  EXPECT_NE(update.out.find("Update firmware finish !"), std::string::npos) << update.out;
  EXPECT_EQ(update.exit, 1) << update.out << update.err;
  EXPECT_NE(update.err.find("version \\xFF\\xFF"), std::string::npos) << update.err;
  EXPECT_NE(update.err.find("its checksum fails"), std::string::npos) << update.err;
  const std::string flash = WithoutChecksumWords(Flash());
  EXPECT_EQ(flash.substr(0, 20), "not firmware at all\n");
  EXPECT_EQ(flash.find_first_not_of('\xff', 20), 0x7FF0u) << "the rest of the flash is left erased";
  EXPECT_EQ(flash.find_first_not_of('\xff', 0x7FF8), std::string::npos);

  // --no-verify ends after the restart time without looking.
  const Outcome unverified = Run({"SIM", "--force", "update", "--no-verify", "notes.txt"});
  EXPECT_EQ(unverified.exit, 0) << unverified.out << unverified.err;
  EXPECT_EQ(unverified.out.find("come back"), std::string::npos) << unverified.out;
}

}  // namespace

namespace {

using namespace touchctl_rig;

// A controller left in its boot loader by one touchctl stays there for the next, which
// recovers it with update alone.
TEST_F(TouchctlImage, RecoversAControllerLeftInItsBootLoader) {
  std::ofstream(dir_ / "prog.FW", std::ios::binary) << std::string(1000, '\x5a');
  ASSERT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);
  {
    std::fstream par(dir_ / "p.par", std::ios::binary | std::ios::in | std::ios::out);
    par.seekp(484);
    par << "VT9.00.1";
  }
  ASSERT_EQ(Run({"generate", "prog.FW", "p.par", "-o", "good.bin"}).exit, 0);

  const Outcome entered = Run({"SIM", "bootloader"});
  ASSERT_EQ(entered.exit, 0) << entered.err;
  const Outcome detect = Run({"SIM", "detect"});
  EXPECT_EQ(detect.exit, 1);
  EXPECT_NE(detect.err.find("in its boot loader"), std::string::npos) << detect.err;

  const Outcome update = Run({"SIM", "--trace", "update", "good.bin"});
  EXPECT_EQ(update.exit, 0) << update.out << update.err;
  EXPECT_NE(update.out.find("The controller is already in its boot loader; copying the image."),
            std::string::npos)
      << update.out;
  EXPECT_EQ(update.err.find("OUT 50 3c"), std::string::npos) << "entered again: " << update.err;
  EXPECT_NE(update.out.find("there is no backup"), std::string::npos) << update.out;
  EXPECT_NE(update.out.find("Firmware updated: version VT9.00.1, checksum PASS"), std::string::npos)
      << update.out;
  EXPECT_EQ(WithoutChecksumWords(Flash()), WithoutChecksumWords(Slurp(dir_ / "good.bin")));

  const Outcome back = Run({"SIM", "detect"});
  EXPECT_EQ(back.exit, 0) << back.err;
  EXPECT_NE(back.out.find("PASS"), std::string::npos) << back.out;
  EXPECT_NE(back.out.find("FW version: VT9.00.1"), std::string::npos) << back.out;
}

// What stops the update tells the exit code: an image it refuses is bad input (2); a backup
// that cannot be written stops it before the entry report, with the way on (1); a generated
// image that cannot be written is a failure (1), a program that is not there bad input (2).
TEST_F(TouchctlImage, RefusalsAndFailuresKeepTheirExitCodes) {
  const std::string good = GoodImage();
  const std::string flashBefore = Flash();
  fs::remove_all(state());
  std::ofstream(state()) << "a file where the backups' folder would go";
  const Outcome noBackup = Run({"SIM", "--trace", "update", "good.bin"});
  EXPECT_EQ(noBackup.exit, 1) << noBackup.err;
  EXPECT_NE(noBackup.err.find("; nothing was sent; free the folder or give --no-backup to go on "
                              "without one."),
            std::string::npos)
      << noBackup.err;
  EXPECT_EQ(noBackup.err.find("OUT 50 3c"), std::string::npos) << "entered: " << noBackup.err;
  EXPECT_EQ(Flash(), flashBefore);

  const Outcome nowhere = Run({"generate", "prog.FW", "p.par", "-o", "no-such-folder/fw.bin"});
  EXPECT_EQ(nowhere.exit, 1) << nowhere.err;
  EXPECT_NE(nowhere.err.find("give -o a file path in a writable folder"), std::string::npos)
      << nowhere.err;
  const Outcome noProgram = Run({"generate", "none.FW", "p.par", "-o", "fw.bin"});
  EXPECT_EQ(noProgram.exit, 2) << noProgram.err;
  EXPECT_FALSE(fs::exists(dir_ / "fw.bin"));
}

}  // namespace
