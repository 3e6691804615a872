// Several controllers at once: choosing one, and what is refused without a choice.
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "touchctl_rig.h"

namespace touchctl_rig {
namespace {

constexpr size_t kDistanceLongLimit = 10;  // u16 at image byte 10

class TouchctlDevices : public Touchctl {
 protected:
  // The simulator's folder with two controllers of the same ids, the second with a serial.
  std::vector<std::string> Two(std::vector<std::string> args) {
    std::vector<std::string> all{"--sim", (dir_ / "panels/").string(), "--sim-devices",
                                 "8137:3,8137:3:PANEL-B"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  std::string Unit(int n) const {
    return Slurp(dir_ / "panels" / ("sim-" + std::to_string(n) + ".flash"));
  }
  uint16_t Limit(int n) const {
    const std::string flash = Unit(n);
    return static_cast<uint16_t>(
        static_cast<uint8_t>(flash.at(kParameterArea + kDistanceLongLimit)) |
        static_cast<uint8_t>(flash.at(kParameterArea + kDistanceLongLimit + 1)) << 8);
  }
};

TEST_F(TouchctlDevices, AChangeWithoutDeviceIsRefusedNamingEveryCandidate) {
  ASSERT_EQ(Run(Two({"list"})).exit, 0);  // makes both flash files
  const std::string first = Unit(1);
  const std::string second = Unit(2);
  const Outcome refused = Run(Two({"set", "Distance_long_Limit=301"}));
  EXPECT_EQ(refused.exit, 2);
  EXPECT_NE(refused.err.find("sim:0  8137:3  port sim-1"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("sim:1  8137:3  port sim-2  serial PANEL-B"), std::string::npos);
  EXPECT_NE(refused.err.find("--device"), std::string::npos);
  EXPECT_EQ(Unit(1), first);
  EXPECT_EQ(Unit(2), second);
}

TEST_F(TouchctlDevices, DeviceByPortSerialOrPathChangesThatControllerOnly) {
  const struct {
    std::string device;
    int changed;
  } cases[] = {{"sim-2", 2}, {"PANEL-B", 2}, {"sim:0", 1}};
  ASSERT_EQ(Run(Two({"list"})).exit, 0);  // makes both flash files
  uint16_t value = 301;
  for (const auto& c : cases) {
    const uint16_t other = Limit(c.changed == 1 ? 2 : 1);
    const Outcome set =
        Run(Two({"--device", c.device, "set", "Distance_long_Limit=" + std::to_string(value)}));
    ASSERT_EQ(set.exit, 0) << c.device << set.err;
    EXPECT_EQ(Limit(c.changed), value) << c.device;
    EXPECT_EQ(Limit(c.changed == 1 ? 2 : 1), other) << c.device;
    ++value;
  }
}

TEST_F(TouchctlDevices, AReadSaysWhichControllerItUsed) {
  const Outcome got = Run(Two({"get", "Distance_long_Limit"}));
  EXPECT_EQ(got.exit, 0) << got.err;
  EXPECT_NE(got.err.find("Using sim:0 (port sim-1) of 2 controllers"), std::string::npos)
      << got.err;
}

TEST_F(TouchctlDevices, ADeviceNothingAnswersToFailsAndListsWhatIsThere) {
  const Outcome missing = Run(Two({"--device", "1-9", "erase"}));
  EXPECT_EQ(missing.exit, 1);
  EXPECT_NE(missing.err.find("No controller is attached at '1-9'"), std::string::npos);
  EXPECT_NE(missing.err.find("port sim-2"), std::string::npos);
}

TEST_F(TouchctlDevices, ListShowsPortSerialVersionAndFingerprint) {
  const Outcome listed = Run(Two({"list", "--json"}));
  ASSERT_EQ(listed.exit, 0) << listed.err;
  const auto json = nlohmann::json::parse(listed.out);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0]["port"], "sim-1");
  EXPECT_FALSE(json[0].contains("serial"));
  EXPECT_EQ(json[1]["serial"], "PANEL-B");
  EXPECT_EQ(json[1]["version"], "VT2.01.5");
  // Both hold the factory set; a change makes the fingerprints differ.
  EXPECT_EQ(json[0]["fingerprint"], json[1]["fingerprint"]);
  ASSERT_EQ(Run(Two({"--device", "sim-2", "set", "Distance_long_Limit=301"})).exit, 0);
  const auto after = nlohmann::json::parse(Run(Two({"list", "--json"})).out);
  EXPECT_EQ(after[0]["fingerprint"], json[0]["fingerprint"]);
  EXPECT_NE(after[1]["fingerprint"], json[1]["fingerprint"]);
}

// input and map --print-rule open no controller: a second one attached changes nothing they
// say, whatever this machine's input devices are.
TEST_F(TouchctlDevices, CommandsThatOpenNoControllerIgnoreASecondOne) {
  const std::vector<std::vector<std::string>> commands{
      {"input"}, {"input", "--json"}, {"map", "--print-rule"}};
  for (const auto& command : commands) {
    std::vector<std::string> one{"--sim", (dir_ / "one/").string(), "--sim-devices", "8137:3"};
    one.insert(one.end(), command.begin(), command.end());
    const Outcome alone = Run(one);
    const Outcome beside = Run(Two(command));
    EXPECT_NE(beside.exit, 2) << command.front() << beside.err;
    EXPECT_EQ(beside.exit, alone.exit) << command.front() << beside.err;
    EXPECT_EQ(beside.out, alone.out) << command.front();
    EXPECT_EQ(beside.err, alone.err) << command.front();
  }
}

// The simulator's folder with three controllers of the same ids.
std::vector<std::string> Three(const fs::path& dir, std::vector<std::string> args) {
  std::vector<std::string> all{"--sim", (dir / "line/").string(), "--sim-devices",
                               "8137:3,8137:3:B-2,8137:3"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

TEST_F(TouchctlDevices, ProvisionRecordsEveryUnitGoesPastAFailingOneAndLeavesHoldersAlone) {
  // The set: what the first unit holds after one change, read into a file.
  ASSERT_EQ(Run(Three(dir_, {"--device", "sim-1", "set", "Distance_long_Limit=777"})).exit, 0);
  ASSERT_EQ(Run(Three(dir_, {"--device", "sim-1", "read", "-o", "set.par"})).exit, 0);
  ASSERT_EQ(Run(Three(dir_, {"--device", "sim-1", "defaults"})).exit, 0);

  const Outcome first = Run(Three(
      dir_, {"--sim-faulty", "sim-2", "provision", "set.par", "--all", "--report", "r.json"}));
  EXPECT_EQ(first.exit, 1) << first.out << first.err;
  const auto report = nlohmann::json::parse(Slurp(dir_ / "r.json"));
  ASSERT_EQ(report["records"].size(), 3u);
  EXPECT_EQ(report["failed"], 1);
  const std::vector<std::string> results{"written", "failed", "written"};
  for (size_t i = 0; i < 3; ++i) {
    const auto& unit = report["records"][i];
    EXPECT_EQ(unit["port"], "sim-" + std::to_string(i + 1));
    EXPECT_EQ(unit["result"], results[i]) << unit.dump();
    EXPECT_EQ(unit["vid"], 8137);
    EXPECT_EQ(unit["version_before"], "VT2.01.5");
  }
  EXPECT_EQ(report["records"][1]["serial"], "B-2");
  EXPECT_NE(report["records"][1]["message"].get<std::string>().find("holds other parameters"),
            std::string::npos);
  EXPECT_EQ(report["records"][0]["fingerprint"], report["records"][2]["fingerprint"]);
  EXPECT_NE(report["records"][0]["fingerprint"], report["records"][0]["fingerprint_before"]);
  const std::string set = Slurp(dir_ / "set.par");
  for (const char* unit : {"sim-1.flash", "sim-3.flash"}) {
    EXPECT_EQ(Slurp(dir_ / "line" / unit).substr(kParameterArea, 512), set.substr(0, 512)) << unit;
  }

  // Again with --if-changed: only the unit that does not hold the set is erased; the others
  // are left alone.
  const Outcome again = Run(Three(dir_, {"--sim-faulty", "sim-2", "--trace", "--if-changed",
                                         "provision", "set.par", "--all", "--report", "r.csv"}));
  EXPECT_EQ(again.exit, 1);
  size_t erases = 0;
  for (size_t at = again.err.find("OUT 02 00 95 02 12 34"); at != std::string::npos;
       at = again.err.find("OUT 02 00 95 02 12 34", at + 1)) {
    ++erases;
  }
  EXPECT_EQ(erases, 1u) << again.err;
  const std::string csv = Slurp(dir_ / "r.csv");
  EXPECT_NE(csv.find("sim:0,sim-1,,8137,3,VT2.01.5,VT2.01.5,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",unchanged,"), std::string::npos);
  EXPECT_NE(csv.find(",failed,"), std::string::npos);

  // A JUnit report says the same to a test runner.
  ASSERT_EQ(Run(Three(dir_, {"provision", "set.par", "--device", "sim-1", "--device", "B-2",
                             "--report", "r.xml"}))
                .exit,
            0);
  const std::string xml = Slurp(dir_ / "r.xml");
  EXPECT_NE(xml.find("tests=\"2\" failures=\"0\""), std::string::npos) << xml;
}

// The report is checked before any unit is written, names the backup of every unit that was
// backed up (the one that failed too), and is its owner's only; a dry run shows each unit's
// differences.
TEST_F(TouchctlDevices, ProvisionChecksItsReportFirstNamesEveryBackupAndShowsEachDryRun) {
  ASSERT_EQ(Run(Three(dir_, {"--device", "sim-1", "set", "Distance_long_Limit=777"})).exit, 0);
  ASSERT_EQ(Run(Three(dir_, {"--device", "sim-1", "read", "-o", "set.par"})).exit, 0);
  ASSERT_EQ(Run(Three(dir_, {"--device", "sim-1", "defaults"})).exit, 0);
  const auto flashes = [&] {
    std::string all;
    for (const char* unit : {"sim-1.flash", "sim-2.flash", "sim-3.flash"})
      all += Slurp(dir_ / "line" / unit);
    return all;
  };
  const std::string before = flashes();

  for (const std::string& report : {(dir_ / "missing" / "r.json").string(),
                                    (dir_ / "line" / "sim-1.flash" / "r.json").string()}) {
    const Outcome refused = Run(Three(dir_, {"provision", "set.par", "--all", "--report", report}));
    EXPECT_EQ(refused.exit, 2) << report << ": " << refused.out << refused.err;
    EXPECT_NE(refused.err.find("nothing was sent"), std::string::npos) << refused.err;
    EXPECT_EQ(flashes(), before) << report;
  }

  const Outcome dry = Run(Three(dir_, {"--dry-run", "provision", "set.par", "--all"}));
  EXPECT_EQ(dry.exit, 0) << dry.err;
  size_t shown = 0;
  for (size_t at = dry.out.find("Distance_long_Limit"); at != std::string::npos;
       at = dry.out.find("Distance_long_Limit", at + 1)) {
    ++shown;
  }
  EXPECT_EQ(shown, 3u) << dry.out;
  EXPECT_EQ(flashes(), before);

  const Outcome run = Run(Three(
      dir_, {"--sim-faulty", "sim-2", "provision", "set.par", "--all", "--report", "r.json"}));
  EXPECT_EQ(run.exit, 1);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "r.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto report = nlohmann::json::parse(Slurp(dir_ / "r.json"));
  ASSERT_EQ(report["records"].size(), 3u);
  EXPECT_EQ(report["records"][1]["result"], "failed");
  for (const auto& unit : report["records"]) {
    const std::string backup = unit["backup"].get<std::string>();
    EXPECT_FALSE(backup.empty()) << unit.dump();
    EXPECT_TRUE(fs::exists(backup)) << backup;
  }
}

TEST_F(TouchctlDevices, DryRunSendsOnlyReads) {
  const Outcome dry =
      Run(Two({"--device", "sim-2", "--trace", "--dry-run", "set", "Distance_long_Limit=999"}));
  ASSERT_EQ(dry.exit, 0) << dry.err;
  EXPECT_NE(dry.out.find("Distance_long_Limit"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("OUT 02 00 93 02 56 78"), std::string::npos);  // the Burn it would send
  // Sent: only Set Pointer and the link's read request; never Erase, Write Data or Burn.
  for (size_t at = dry.err.find("OUT "); at != std::string::npos;
       at = dry.err.find("OUT ", at + 1)) {
    const std::string head = dry.err.substr(at, 12);
    EXPECT_TRUE(head == "OUT 02 00 91" || head == "OUT 02 10 03") << head;
  }
  EXPECT_EQ(Limit(2), 300);
  EXPECT_NE(dry.out.find("Distance_long_Limit"), std::string::npos);
}

// write and restore write a controller that holds the file already (a read shows its working
// copy, not what it stores); with --if-changed they look first and leave it alone, with no
// backup taken.
TEST_F(TouchctlDevices, WriteAndRestoreLeaveAHolderAloneOnlyIfChanged) {
  ASSERT_EQ(Run({"SIM", "read", "-o", "held.par"}).exit, 0);
  for (const char* command : {"write", "restore"}) {
    SCOPED_TRACE(command);
    fs::remove_all(state());
    const Outcome left = Run({"SIM", "--trace", "--if-changed", command, "held.par"});
    ASSERT_EQ(left.exit, 0) << left.err;
    EXPECT_NE(left.out.find("The controller already holds it; nothing was written."),
              std::string::npos)
        << left.out;
    EXPECT_EQ(left.err.find("OUT 02 00 95"), std::string::npos);  // no Erase
    EXPECT_FALSE(fs::exists(backups())) << "a backup of a controller left alone";

    const Outcome always = Run({"SIM", "--trace", command, "held.par"});
    ASSERT_EQ(always.exit, 0) << always.err;
    EXPECT_NE(always.err.find("OUT 02 00 95 02 12 34"), std::string::npos);
    EXPECT_NE(always.err.find("OUT 02 00 93 02 56 78"), std::string::npos);  // Burn
    EXPECT_TRUE(fs::exists(backups()));
  }
}

TEST_F(TouchctlDevices, RestoreDryRunListsTheBytesAndSendsNoWrite) {
  ASSERT_EQ(Run({"SIM", "read", "-o", "held.par"}).exit, 0);
  ASSERT_EQ(Run({"SIM", "--no-backup", "set", "Distance_long_Limit=4660"}).exit, 0);
  const std::string flash = Flash();
  const Outcome dry = Run({"SIM", "--dry-run", "restore", "held.par"});
  ASSERT_EQ(dry.exit, 0) << dry.err;
  EXPECT_NE(dry.out.find("Distance_long_Limit"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("OUT 02 00 95 02 12 34"), std::string::npos);
  EXPECT_EQ(Flash(), flash);
}

TEST_F(TouchctlDevices, RestoreTakesPadWithAFileAndNeedsAFileOrLatest) {
  // A short raw file with --pad is one restore (the count of options once refused it).
  std::ofstream(dir_ / "short.par", std::ios::binary) << std::string(512, '\x07');
  const Outcome padded = Run({"SIM", "--no-backup", "restore", "--pad", "short.par"});
  EXPECT_NE(padded.exit, 2) << padded.err;
  EXPECT_EQ(padded.err.find("required"), std::string::npos) << padded.err;
  const Outcome nothing = Run({"SIM", "restore"});
  EXPECT_EQ(nothing.exit, 2);
  EXPECT_NE(nothing.err.find("restore needs a FILE or --latest"), std::string::npos) << nothing.err;
}

TEST_F(TouchctlDevices, RestoreLatestTakesOnlyThisControllersOwnBackup) {
  // Each unit gets a backup of its own (set takes one before writing).
  ASSERT_EQ(Run(Two({"--device", "sim-1", "set", "Distance_long_Limit=401"})).exit, 0);
  ASSERT_EQ(Run(Two({"--device", "sim-2", "set", "Distance_long_Limit=402"})).exit, 0);
  ASSERT_EQ(Run(Two({"--device", "sim-2", "set", "Distance_long_Limit=403"})).exit, 0);
  // sim-1's newest backup holds 300, sim-2's newest 402; restore sim-1 (the older backup).
  const Outcome restored = Run(Two({"--device", "sim-1", "restore", "--latest"}));
  ASSERT_EQ(restored.exit, 0) << restored.err;
  EXPECT_EQ(Limit(1), 300);
  EXPECT_EQ(Limit(2), 403);
  ASSERT_EQ(Run(Two({"--device", "PANEL-B", "restore", "--latest"})).exit, 0);
  EXPECT_EQ(Limit(2), 402);

  // Another model at sim-1's place now: its backups are not the new one's.
  std::vector<std::string> other{"--sim", (dir_ / "panels/").string(), "--sim-devices",
                                 "10147:1,8137:3:PANEL-B"};
  auto Other = [&other](std::vector<std::string> args) {
    std::vector<std::string> all = other;
    all.insert(all.end(), args.begin(), args.end());
    return all;
  };
  const std::string before = Unit(1);
  const Outcome refused = Run(Other({"--device", "sim-1", "restore", "--latest"}));
  EXPECT_EQ(refused.exit, 2) << refused.err;
  EXPECT_NE(refused.err.find("--from-other"), std::string::npos) << refused.err;
  EXPECT_EQ(Unit(1), before);
  const Outcome taken = Run(Other({"--device", "sim-1", "restore", "--latest", "--from-other"}));
  EXPECT_EQ(taken.exit, 0) << taken.err;
}

TEST_F(TouchctlDevices, RestoreLatestPassesByABackupOfAnErasedArea) {
  ASSERT_EQ(Run(Two({"--device", "sim-1", "set", "Distance_long_Limit=501"})).exit, 0);
  ASSERT_EQ(Run(Two({"--device", "sim-1", "erase"})).exit, 0);  // backs up 501
  // Switched off and on: the working copy (beside the flash) starts from the erased store.
  fs::remove(dir_ / "panels" / "sim-1.flash.ram");
  // The stored area is erased now; a write backs that erased area up first.
  ASSERT_EQ(Run(Two({"--device", "sim-1", "set", "Distance_long_Limit=502"})).exit, 0);
  const Outcome listed = Run(Two({"backups", "--json"}));
  const auto backups = nlohmann::json::parse(listed.out);
  ASSERT_GE(backups.size(), 3u);
  EXPECT_EQ(backups.back()["erased"], true) << listed.out;
  ASSERT_EQ(Run(Two({"--device", "sim-1", "restore", "--latest"})).exit, 0);
  EXPECT_EQ(Limit(1), 501);
}

}  // namespace
}  // namespace touchctl_rig
