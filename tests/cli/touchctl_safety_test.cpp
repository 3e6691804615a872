// What an adversarial user tried and what touchctl now answers: restore of the whole area,
// parameter sets read by one set of rules, register values that do not fit, exit codes that
// scripts can trust, and backups kept private.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "touchctl_rig.h"

namespace {

using namespace touchctl_rig;

constexpr size_t kAreaBytes = 1536;

class Safety : public Touchctl {
 protected:
  void PokeFlash(size_t offset, uint8_t value) {
    std::fstream f(flash(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.put(static_cast<char>(value));
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
};

// Byte 522 lies where the controller takes no write; register 1A is brought back by a
// register write. Restore says which byte it could not bring back and fails.
TEST_F(Safety, RestoreBringsBackTheBankAndNamesWhatItCannot) {
  ASSERT_EQ(Run({"SIM", "checksum"}).exit, 0);
  PokeFlash(kParameterArea + 1024 + 0x1A, 0x3C);
  ASSERT_EQ(Run({"SIM", "read", "-o", "before.par"}).exit, 0);
  ASSERT_EQ(Run({"SIM", "defaults"}).exit, 0);
  Outcome restore = Run({"SIM", "restore", "--latest"});
  EXPECT_EQ(restore.exit, 0) << restore.err;
  ASSERT_EQ(Run({"SIM", "read", "-o", "after.par"}).exit, 0);
  EXPECT_EQ(Run({"diff", "before.par", "after.par"}).exit, 0) << "the register came back";

  PokeFlash(kParameterArea + 522, 0xAB);
  ASSERT_EQ(Run({"SIM", "read", "-o", "before.par"}).exit, 0);
  ASSERT_EQ(Run({"SIM", "defaults"}).exit, 0);
  PokeFlash(kParameterArea + 522, 0x00);  // as a controller whose defaults clear it
  restore = Run({"SIM", "restore", "before.par"});
  EXPECT_EQ(restore.exit, 1);
  EXPECT_NE(restore.err.find("byte 522 (0x20A) is 00, not AB"), std::string::npos) << restore.err;
  EXPECT_EQ(restore.err.find("byte 1050"), std::string::npos) << restore.err;
}

TEST_F(Safety, ParameterSetsAreReadByOneSetOfRules) {
  ASSERT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);
  std::string dense = Slurp(dir_ / "p.par");
  for (char& c : dense) c = c == '\0' ? '\x01' : c;
  dense[0] = '{';
  Write("dense.par", dense);
  Write("notes.txt", "notes!");
  ASSERT_EQ(Run({"SIM", "export", "p.par", "-o", "p.json"}).exit, 0);
  Write("bom.json", "\xEF\xBB\xBF" + Slurp(dir_ / "p.json"));
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string says;  // in stderr
  };
  const std::vector<Case> cases = {
      {{"show", "dense.par"}, 0, ""},
      {{"SIM", "--no-backup", "write", "dense.par"}, 0, ""},
      {{"export", "notes.txt", "-o", "n.json"}, 2, "is 6 bytes"},
      {{"export", "notes.txt", "-o", "n.json"}, 2, "give --pad to fill the rest with zeros"},
      {{"export", "notes.txt", "--pad", "-o", "n.json"}, 0, ""},
      {{"SIM", "write", "notes.txt"}, 2, "is 6 bytes"},
      {{"SIM", "restore", "notes.txt"}, 2, "is 6 bytes"},
      {{"show", "notes.txt"}, 2, "is 6 bytes"},
      {{"diff", "notes.txt", "p.par"}, 2, "is 6 bytes"},
      {{"generate", "flash.bin", "notes.txt", "-o", "fw.bin"}, 2, "is 6 bytes"},
      {{"show", "bom.json"}, 0, ""},
      {{"diff", "bom.json", "p.par"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[c.args[0] == "SIM" ? 1 : 0] + " " + c.args.back());
    const Outcome run = Run(c.args);
    EXPECT_EQ(run.exit, c.exit) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

// The text form builds the very image the binary form does.
TEST_F(Safety, GenerateParsesTheTextForm) {
  ASSERT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);
  ASSERT_EQ(Run({"SIM", "export", "-", "-o", "p.json"}).exit, 0);
  ASSERT_EQ(Run({"generate", "flash.bin", "p.par", "-o", "from-par.bin"}).exit, 0);
  const Outcome text = Run({"generate", "flash.bin", "p.json", "-o", "from-json.bin"});
  ASSERT_EQ(text.exit, 0) << text.err;
  EXPECT_EQ(Slurp(dir_ / "from-json.bin"), Slurp(dir_ / "from-par.bin"));
  const Outcome piped = Run({"generate", "flash.bin", "p.json", "-o", "-"});
  ASSERT_EQ(piped.exit, 0) << piped.err;
  EXPECT_EQ(piped.out, Slurp(dir_ / "from-par.bin"));
}

TEST_F(Safety, ExitCodesAndStandardOutput) {
  ASSERT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);
  std::string other = Slurp(dir_ / "p.par");
  other[7] ^= 1;
  Write("other.par", other);
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"SIM", "reg", "write", "1A", "100"}, 2, "does not fit in a register (0 to FF)"},
      {{"SIM", "reg", "write", "1A", "1FF"}, 2, "nothing was written"},
      {{"SIM", "reg", "write", "1A", "FF"}, 0, ""},
      {{"diff", "p.par", "p.par"}, 0, ""},
      {{"diff", "p.par", "other.par"}, 1, ""},
      {{"SIM", "--sim-devices", "", "diff", "p.par", "-"}, 2, "No controller"},
      {{"diff", "p.par", "missing.par"}, 2, "missing.par"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome run = Run(c.args);
    EXPECT_EQ(run.exit, c.exit) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_EQ(FlashParameterByte(1024 + 0x1A), 0x30) << "nothing was written for 100";

  // The register written above is in the controller's working copy, which a read shows.
  ASSERT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);
  const Outcome piped = Run({"SIM", "read", "-o", "-"});
  ASSERT_EQ(piped.exit, 0) << piped.err;
  EXPECT_EQ(piped.out, Slurp(dir_ / "p.par"));
  EXPECT_FALSE(fs::exists(dir_ / "-"));
  const Outcome imported = Run({"import", "p.json", "-o", "-"});
  EXPECT_EQ(imported.exit, 2) << "no such file";

  // A flash whose checksum words differ: checksum says FAIL and exits 1.
  std::string flashBytes = Flash();
  flashBytes[0x7FF0] ^= 0x01;
  std::ofstream(flash(), std::ios::binary) << flashBytes;
  const Outcome checksum = Run({"SIM", "checksum"});
  EXPECT_EQ(checksum.exit, 1);
  EXPECT_NE(checksum.out.find("FAIL"), std::string::npos) << checksum.out;
}

TEST_F(Safety, BackupsArePrivateAndHaveAPlaceOrAreRefused) {
  // A folder that already exists, wide open, and a umask that hides nothing.
  fs::create_directories(backups());
  fs::permissions(backups(), fs::perms::all);
  const std::string command =
      "cd " + Quote(dir_.string()) + " && umask 000 && XDG_STATE_HOME=" + Quote(state().string()) +
      " " + Quote(TOUCHCTL_PATH) + " --sim " + Quote(flash().string()) + " erase >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  struct stat st {};
  ASSERT_EQ(::stat(backups().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(backups())) {
    ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 1u);

  // Neither HOME nor XDG_STATE_HOME: refused, and nothing lands in the current folder.
  const std::string homeless = "cd " + Quote(dir_.string()) + " && env -u HOME -u XDG_STATE_HOME " +
                               Quote(TOUCHCTL_PATH) + " --sim " + Quote(flash().string()) +
                               " erase >out.txt 2>err.txt";
  const int status = std::system(homeless.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(Slurp(dir_ / "err.txt").find("neither HOME nor XDG_STATE_HOME"), std::string::npos)
      << Slurp(dir_ / "err.txt");
  EXPECT_FALSE(fs::exists(dir_ / ".local"));
}

}  // namespace
