// --record, --replay and support-bundle end to end: a session recorded on the simulated
// controller replays with the same output and exit status; a replay whose program asks
// something else stops at that step; the support bundle's index lists every part.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "touchctl_rig.h"

namespace {

using touchctl_rig::Outcome;
using touchctl_rig::Slurp;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// Reads and writes JSON files in the test folder, so a recording can be inspected and edited
// between runs.
class Recording : public touchctl_rig::Touchctl {
 protected:
  Json Load(const std::string& name) { return Json::parse(Slurp(dir_ / name)); }
  void Save(const std::string& name, const Json& document) {
    // Pretty-printed with an indent of 2, in binary mode so no newline is translated.
    std::ofstream(dir_ / name, std::ios::binary) << document.dump(2);
  }
};

struct Command {
  const char* name;
  std::vector<std::string> args;
};

TEST_F(Recording, DetectReadAndSetReplayWithTheSameOutputAndExitStatus) {
  // Includes a refused set and a run with no device attached: a failing exit status has to be
  // recorded and replayed too.
  const std::vector<Command> commands{
      {"detect", {"detect"}},
      {"detect-json", {"detect", "--json"}},
      {"read", {"read", "-o", "p.par"}},
      {"set", {"set", "Distance_long_Limit=0x1234", "Edit1=7"}},
      {"set-out-of-range", {"set", "Sensitivity=500"}},
      {"nothing-attached", {"--sim-devices", "", "detect"}},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    // One file per command, so a later recording does not overwrite an earlier one.
    const std::string file = std::string(c.name) + ".json";
    std::vector<std::string> recorded{"SIM", "--record", file};
    recorded.insert(recorded.end(), c.args.begin(), c.args.end());
    const Outcome live = Run(recorded);

    const Json document = Load(file);
    EXPECT_EQ(document["format"], "touch-recording");
    EXPECT_EQ(document["version"], 1);
    // The recording stores the exit status and stdout of the live run it was made from.
    EXPECT_EQ(document["result"]["exit"], live.exit);
    EXPECT_EQ(document["result"]["stdout"], live.out);
    // The command that replays it: the simulator's options are not part of it.
    std::vector<std::string> args = c.args;
    // "nothing-attached" begins with "--sim-devices" and its empty value; dropping both leaves
    // only "detect".
    if (args.front() == "--sim-devices") args.erase(args.begin(), args.begin() + 2);
    EXPECT_EQ(document["command"].get<std::vector<std::string>>(), args);

    std::vector<std::string> replayed{"--replay", file};
    replayed.insert(replayed.end(), args.begin(), args.end());
    // The replay is run without the simulator, so everything it gets comes from the recording.
    const Outcome again = Run(replayed);
    EXPECT_EQ(again.exit, live.exit) << again.err;
    EXPECT_EQ(again.out, live.out);
    EXPECT_EQ(again.err, live.err);
  }
}

TEST_F(Recording, KeepsTheDevicesIdentityAndEveryReport) {
  ASSERT_EQ(Run({"SIM", "--trace", "--record", "r.json", "checksum"}).exit, 0);
  const Json document = Load("r.json");
  // rfind with position 0 matches only at the start of the string, so this is a prefix test.
  EXPECT_EQ(document["program"].get<std::string>().rfind("touchctl ", 0), 0u);
  EXPECT_EQ(document["device"]["vid"], 8137);
  EXPECT_EQ(document["device"]["pid"], 3);
  EXPECT_EQ(document["device"]["report_lengths"]["output"], 64);
  EXPECT_FALSE(document["device"]["descriptor"].get<std::string>().empty());
  // Every report the trace shows is in the recording, in order.
  std::vector<std::string> reports;
  // Only "out" and "in" steps are reports; steps with any other op are not counted.
  for (const Json& step : document["exchanges"]) {
    if (step["op"] == "out" || step["op"] == "in") reports.push_back(step["bytes"]);
  }
  // The --trace lines went to stderr, which the run left in err.txt.
  const std::string trace = Slurp(dir_ / "err.txt");
  size_t lines = 0;
  // Counts every "OUT " and every "IN " in the trace; the total must equal the number of reports
  // in the recording.
  for (size_t at = trace.find("OUT "); at != std::string::npos; at = trace.find("OUT ", at + 1))
    ++lines;
  for (size_t at = trace.find("IN "); at != std::string::npos; at = trace.find("IN ", at + 1))
    ++lines;
  EXPECT_EQ(reports.size(), lines);
}

TEST_F(Recording, AChangedRequestStopsTheReplayAtItsStep) {
  ASSERT_EQ(Run({"SIM", "--record", "set.json", "set", "Distance_long_Limit=0x1234"}).exit, 0);
  Json document = Load("set.json");
  // Change the recorded request of the first Set Pointer (02 00 91 ...): the program now asks
  // what the recording does not hold.
  int changed = 0;
  // Stops at the first OUT report that begins with the hex bytes 02 00 91.
  for (Json& step : document["exchanges"]) {
    if (step["op"] != "out") continue;
    std::string bytes = step["bytes"];
    if (bytes.rfind("020091", 0) != 0) continue;
    // Two hex characters per byte put byte 4 at characters 8 and 9; flipping character 8 between
    // '0' and '1' changes that byte, which is what the expected message names.
    bytes[8] = bytes[8] == '0' ? '1' : '0';
    step["bytes"] = bytes;
    // Remembers which step was edited; 0 means no matching step was found, and the assert below
    // catches that.
    changed = step["step"];
    break;
  }
  ASSERT_NE(changed, 0);
  Save("changed.json", document);

  // Replays the same command as recorded, so the edited byte is the only difference.
  const Outcome replay = Run({"--replay", "changed.json", "set", "Distance_long_Limit=0x1234"});
  EXPECT_NE(replay.exit, 0);
  EXPECT_NE(replay.err.find("at step " + std::to_string(changed) + ": byte 4 of the OUT report"),
            std::string::npos)
      << replay.err;
}

// An update's first steps (image check, backup, boot-loader entry) replay as recorded; the
// boot loader's disk is the machine's, not the recording's, so the replay stops there.
TEST_F(Recording, AnUpdatesFirstStepsReplay) {
  // A program file of 1000 identical bytes, wrapped by generate into an update image below.
  std::ofstream(dir_ / "prog.FW", std::ios::binary) << std::string(1000, '\x5a');
  ASSERT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);
  ASSERT_EQ(Run({"generate", "prog.FW", "p.par", "-o", "fw.bin"}).exit, 0);
  const Outcome live = Run({"SIM", "--record", "update.json", "update", "fw.bin"});
  ASSERT_EQ(live.exit, 0) << live.err;
  // The loop has no break, so it keeps the last step that sends these bytes.
  int entry = 0;  // the step that sends the boot-loader entry 50 3c 00 00
  const Json recorded = Load("update.json");
  for (const Json& step : recorded["exchanges"]) {
    if (step["op"] == "out" && step["bytes"] == "503c0000") entry = step["step"];
  }
  ASSERT_NE(entry, 0);

  // "--wait 1" lets the replay look for the boot-loader disk for only one second.
  const Outcome replay = Run({"--replay", "update.json", "update", "fw.bin", "--wait", "1"});
  EXPECT_EQ(replay.exit, 1);
  const std::string entering = "Entering the boot loader.\n";
  ASSERT_NE(live.out.find(entering), std::string::npos);
  // The cut-off point is taken from the live output and applied to both outputs, so stdout must
  // match up to and including the boot-loader line.
  EXPECT_EQ(replay.out.substr(0, live.out.find(entering) + entering.size()),
            live.out.substr(0, live.out.find(entering) + entering.size()));
  EXPECT_NE(replay.err.find("No boot-loader disk"), std::string::npos) << replay.err;
  // What the replay did not get to comes after the boot-loader entry.
  const size_t at = replay.err.find("at step ");
  ASSERT_NE(at, std::string::npos) << replay.err;
  // stoi reads the number after "at step " (8 characters on); it must come after the boot-loader
  // entry step.
  EXPECT_GT(std::stoi(replay.err.substr(at + 8)), entry) << replay.err;
}

TEST_F(Recording, AReplayOfAnotherCommandFails) {
  ASSERT_EQ(Run({"SIM", "--record", "r.json", "checksum"}).exit, 0);
  // The recording was made for checksum, so replaying it as bank has to fail once the two runs
  // differ.
  const Outcome replay = Run({"--replay", "r.json", "bank"});
  EXPECT_EQ(replay.exit, 1);
  EXPECT_NE(replay.err.find("departs from the recording at step"), std::string::npos) << replay.err;
}

TEST_F(Recording, BadRecordingsAndTargetsAreRefused) {
  // Valid JSON, but its "format" is not a recording.
  std::ofstream(dir_ / "not.json") << "{\"format\": \"touch-parameter-set\", \"version\": 1}";
  Outcome outcome = Run({"--replay", "not.json", "detect"});
  EXPECT_EQ(outcome.exit, 2);
  EXPECT_NE(outcome.err.find("'not.json' is not a recording"), std::string::npos) << outcome.err;

  outcome = Run({"--replay", "missing.json", "detect"});
  EXPECT_EQ(outcome.exit, 2);
  EXPECT_NE(outcome.err.find("could not be read"), std::string::npos) << outcome.err;

  // Asking for both the simulator and a replay is refused with exit 2.
  outcome = Run({"SIM", "--replay", "not.json", "detect"});
  EXPECT_EQ(outcome.exit, 2);

  fs::create_directory(dir_ / "folder");
  // A folder given as the record target is refused with exit 2.
  outcome = Run({"SIM", "--record", "folder", "detect"});
  EXPECT_EQ(outcome.exit, 2) << outcome.err;
}

TEST_F(Recording, PathsOfTheUsersFilesAreNotKept) {
  const std::string output = (dir_ / "p.par").string();
  ASSERT_EQ(Run({"SIM", "--record", "r.json", "read", "-o", output}).exit, 0);
  const std::string text = Slurp(dir_ / "r.json");
  // Neither the file text nor the stored command may contain the test folder; the stored command
  // holds only "p.par".
  EXPECT_EQ(text.find(dir_.string()), std::string::npos);
  EXPECT_EQ(Load("r.json")["command"], Json({"read", "-o", "p.par"}));
  // And it still replays where it is kept.
  const Outcome replay = Run({"--replay", "r.json", "read", "-o", "p.par"});
  EXPECT_EQ(replay.exit, 0) << replay.err;
}

TEST_F(Recording, SupportBundleListsEachPartInItsIndex) {
  const Outcome bundle = Run({"SIM", "support-bundle", "-o", "bundle.tar.gz"});
  ASSERT_EQ(bundle.exit, 0) << bundle.err;
  EXPECT_NE(bundle.out.find("Nothing was sent anywhere"), std::string::npos) << bundle.out;

  // test -f makes the command fail when the index is missing, so the assert catches a bundle
  // without it.
  const std::string unpack = "cd " + touchctl_rig::Quote(dir_.string()) +
                             " && tar -xzf bundle.tar.gz && test -f touch-support/index.json";
  ASSERT_EQ(std::system(unpack.c_str()), 0);
  const Json index = Json::parse(Slurp(dir_ / "touch-support" / "index.json"));
  EXPECT_EQ(index["format"], "touch-support-bundle");
  std::map<std::string, Json> parts;
  // Parts are keyed by file name; if a name appears twice, the last entry wins.
  for (const Json& part : index["parts"]) parts[part["file"]] = part;
  for (const char* included : {"versions.txt", "list.json", "detect-recording.json",
                               "descriptor.bin", "parameters.json", "backups.json"}) {
    // Asserted first because map::operator[] would otherwise insert a null entry, and get<bool> on
    // that null would throw.
    ASSERT_TRUE(parts.contains(included)) << included;
    EXPECT_TRUE(parts[included]["included"].get<bool>()) << included << ": " << parts[included];
    EXPECT_TRUE(fs::exists(dir_ / "touch-support" / included)) << included;
  }
  // What a simulator has not got is listed with the reason.
  for (const char* missing : {"udev.txt", "input-devices.txt", "settings"}) {
    ASSERT_TRUE(parts.contains(missing)) << missing;
    EXPECT_FALSE(parts[missing]["included"].get<bool>());
    EXPECT_FALSE(parts[missing]["why"].get<std::string>().empty());
  }
  // The recording of detect replays.
  const Outcome replay = Run({"--replay", "touch-support/detect-recording.json", "detect"});
  EXPECT_EQ(replay.exit, 0) << replay.err;
}

}  // namespace
