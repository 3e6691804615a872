// Automatic backups: every command that erases or rewrites the parameter area first saves the
// area as it was, and restore brings it back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "touchctl_rig.h"

namespace {

using namespace touchctl_rig;

constexpr size_t kAreaBytes = 1536;

std::vector<fs::path> BackupFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

class Backups : public Touchctl {
 protected:
  std::string Area() const { return Flash().substr(kParameterArea, kAreaBytes); }
  // A flash whose parameter area is no one's defaults, so a restore that did nothing shows.
  void Tune() {
    ASSERT_EQ(
        Run({"SIM", "--no-backup", "set", "PLUS_THRESHOLD_TOUCH=77", "Distance_long_Limit=1234"})
            .exit,
        0);
    ASSERT_TRUE(BackupFiles(backups()).empty()) << "--no-backup saved one";
  }
};

TEST_F(Backups, EveryDestructiveCommandSavesTheAreaFirstAndRestoreBringsItBack) {
  // Differs from any tuned area in the bytes the controller takes (0-511 and the bank) and
  // holds the factory's elsewhere, so that restore can bring every byte back.
  ASSERT_EQ(Run({"SIM", "read", "-o", "factory.par"}).exit, 0);
  std::string par = Slurp(dir_ / "factory.par");
  fs::remove(flash());
  for (size_t i = 0; i < 512; ++i) par[i] = static_cast<char>(i * 7 + 3);
  std::ofstream(dir_ / "other.par", std::ios::binary) << par;
  const std::vector<std::vector<std::string>> commands = {
      {"SIM", "erase"},
      {"SIM", "defaults"},
      {"SIM", "set", "PLUS_THRESHOLD_TOUCH=12"},
      {"SIM", "write", "other.par"},
      {"SIM", "--vid", "8137", "--pid", "3", "apply", "--sensitivity", "40"},
      {"SIM", "restore", "other.par"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[1] == "--vid" ? "apply" : command[1]);
    fs::remove_all(state());
    fs::remove(flash());
    Tune();
    const std::string before = Area();
    const Outcome run = Run(command);
    ASSERT_EQ(run.exit, 0) << run.err;
    const auto files = BackupFiles(backups());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Slurp(files[0]), before) << "the backup is not the area as it was";
    EXPECT_NE(files[0].filename().string().find("_8137-3.par"), std::string::npos) << files[0];

    const Outcome restore = Run({"SIM", "restore", "--latest"});
    ASSERT_EQ(restore.exit, 0) << restore.err;
    EXPECT_EQ(Area(), before) << "restore --latest did not bring the area back";
  }
}

TEST_F(Backups, ListsThemKeepsTheNewest100AndRestoreRefusesWrongSizes) {
  Tune();
  fs::create_directories(backups());
  for (int i = 0; i < 101; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "20200101-000000-%06d_10147-1.par", i);
    std::ofstream(backups() / name, std::ios::binary) << std::string(kAreaBytes, 'x');
  }
  ASSERT_EQ(Run({"SIM", "erase"}).exit, 0);
  const auto files = BackupFiles(backups());
  ASSERT_EQ(files.size(), 100u);
  EXPECT_EQ(files.front().filename(), "20200101-000000-000002_10147-1.par");

  const Outcome json = Run({"backups", "--json"});
  ASSERT_EQ(json.exit, 0) << json.err;
  EXPECT_NE(json.out.find("\"time\": \"2020-01-01 00:00:00 UTC\", \"vid\": 10147, \"pid\": 1"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"file\": \"" + files.back().string() + "\""), std::string::npos);
  const Outcome list = Run({"backups"});
  EXPECT_NE(list.out.find("8137:3"), std::string::npos) << list.out;

  const std::string flashBefore = Flash();
  for (const size_t size : {size_t{6}, kAreaBytes + 1}) {
    std::ofstream(dir_ / "odd.par", std::ios::binary) << std::string(size, 'a');
    const Outcome restore = Run({"SIM", "restore", "odd.par"});
    EXPECT_EQ(restore.exit, 2) << size;
    EXPECT_NE(restore.err.find("not a parameter file (1536 bytes)"), std::string::npos)
        << restore.err;
  }
  EXPECT_EQ(Flash(), flashBefore) << "a refused restore sent something";
  EXPECT_EQ(BackupFiles(backups()).size(), 100u);
}

TEST_F(Backups, ABackupThatCannotBeWrittenStopsTheCommandUnlessNoBackup) {
  Tune();
  const std::string flashBefore = Flash();
  // A file where the folder should be: no backup can be written.
  fs::create_directories(backups().parent_path());
  std::ofstream(backups()) << "in the way";
  const Outcome stopped = Run({"SIM", "erase"});
  EXPECT_EQ(stopped.exit, 1);
  EXPECT_NE(stopped.err.find("--no-backup"), std::string::npos) << stopped.err;
  EXPECT_EQ(Flash(), flashBefore);
  const Outcome forced = Run({"SIM", "--no-backup", "erase"});
  EXPECT_EQ(forced.exit, 0) << forced.err;
  EXPECT_NE(Flash(), flashBefore);
}

// A backup for restore --latest to find: the area as a file in the backup folder and, unless
// recorded is false, its record.
void PlantBackup(const fs::path& backups, const std::string& stem, const std::string& bytes,
                 const std::string& serial, bool recorded = true) {
  fs::create_directories(backups);
  std::ofstream(backups / (stem + ".par"), std::ios::binary) << bytes;
  if (!recorded) return;
  const fs::path records = backups.string() + ".records";
  fs::create_directories(records);
  std::ofstream(records / (stem + ".json"))
      << R"({"seq": 1, "time_us": 1700000000000000, "vid": 8137, "pid": 3, "port": "", )"
      << R"("serial": ")" << serial << R"(", "erased": false})";
}

// restore --latest on a unit that tells no serial number: a backup recorded with one came from
// another unit and is not taken; one recorded without is.
TEST_F(Backups, RestoreLatestTakesNoBackupOfAnotherSerialNumber) {
  Tune();
  ASSERT_EQ(Run({"SIM", "read", "-o", "area.par"}).exit, 0);
  std::string saved = Slurp(dir_ / "area.par");
  saved[10] = 0x39;  // Distance_long_Limit 1337
  saved[11] = 0x05;
  const struct {
    const char* serial;
    int exit;
  } cases[] = {{"OTHER-UNIT", 2}, {"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    fs::remove_all(state());
    const std::string stem = std::string("20250101-000000-000000_8137-3") +
                             (*c.serial != '\0' ? std::string("_serial-") + c.serial : "");
    PlantBackup(backups(), stem, saved, c.serial);
    const std::string before = Flash();
    const Outcome restore = Run({"SIM", "restore", "--latest"});
    EXPECT_EQ(restore.exit, c.exit) << restore.err;
    if (c.exit != 0) {
      EXPECT_NE(restore.err.find("There is no backup"), std::string::npos) << restore.err;
      EXPECT_EQ(Flash(), before);
    } else {
      EXPECT_EQ(FlashParameterByte(10), 0x39);
    }
  }
}

// A file that differs from what the controller holds only where restore cannot write: the
// look before writing and the read-back after --always say the same about it.
TEST_F(Backups, HeldOrNotIsOneVerdictWithAndWithoutAlways) {
  Tune();
  ASSERT_EQ(Run({"SIM", "read", "-o", "held.par"}).exit, 0);
  std::string file = Slurp(dir_ / "held.par");
  file[600] = static_cast<char>(file[600] ^ 0x5A);  // outside the Set block and the bank
  std::ofstream(dir_ / "held.par", std::ios::binary | std::ios::trunc) << file;
  for (const bool always : {false, true}) {
    SCOPED_TRACE(always ? "--always" : "without --always");
    std::vector<std::string> args{"SIM"};
    if (always) args.emplace_back("--always");
    args.insert(args.end(), {"restore", "held.par"});
    const Outcome restore = Run(args);
    EXPECT_EQ(restore.exit, 1) << restore.out << restore.err;
    EXPECT_EQ(restore.out.find("already holds it"), std::string::npos) << restore.out;
    EXPECT_NE(restore.err.find("holds 1 byte other than held.par: byte 600 (0x258)"),
              std::string::npos)
        << restore.err;
  }
}

// restore --latest --pad of a backup cut short: the bytes the file has are written, the
// register bank it lacks stays as the controller holds it, and the message says so.
TEST_F(Backups, APaddedShortBackupLeavesWhatItLacksAsItIs) {
  Tune();
  ASSERT_EQ(Run({"SIM", "read", "-o", "area.par"}).exit, 0);
  const std::string bank = Flash().substr(kParameterArea + 1024, 256);
  ASSERT_NE(bank, std::string(256, '\0'));
  std::string cut = Slurp(dir_ / "area.par").substr(0, 700);
  cut[10] = 0x39;
  cut[11] = 0x05;
  PlantBackup(backups(), "20250101-000000-000000_8137-3", cut, "", false);
  const Outcome restore = Run({"SIM", "restore", "--latest", "--pad"});
  ASSERT_EQ(restore.exit, 0) << restore.err;
  EXPECT_EQ(restore.out.find("byte for byte"), std::string::npos) << restore.out;
  EXPECT_NE(restore.out.find("the file holds 700 of 1536 bytes"), std::string::npos) << restore.out;
  EXPECT_EQ(FlashParameterByte(10), 0x39);
  EXPECT_EQ(Flash().substr(kParameterArea + 1024, 256), bank) << "the bank was overwritten";
}

}  // namespace
