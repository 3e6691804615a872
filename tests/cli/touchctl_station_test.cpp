// touchctl station over a simulated line (line.json in the --sim folder): units plugged in over
// time, two at once, get their verdicts; SIGTERM stops it with a summary; a station killed
// mid-unit and started again finishes that unit and logs it once. The test waits for the
// station's own lines, never for a fixed time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/child.h"
#include "touchctl_rig.h"

// posix_spawn is handed this environment, so the station inherits the XDG_STATE_HOME that SetUp
// exported and keeps its backups in the scratch state folder.
extern char** environ;

namespace {

using namespace touchctl_rig;
using namespace std::chrono_literals;

// Unlike Run, which waits for touchctl to finish, the station runs as a long-lived child. The test
// reads its stdout line by line from a pipe, and lines_ keeps every line read so far, across Await
// and End.
class Station : public Touchctl {
 protected:
  // A golden set: the factory set with one tuning value changed.
  void MakeGolden() {
    // This read creates the factory flash.bin, which supplies the set that the golden one is
    // copied from.
    ASSERT_EQ(Run({"SIM", "read", "-o", "golden.par"}).exit, 0);
    std::string golden = Slurp(dir_ / "golden.par");
    // Byte 10 is the low byte of Distance_long_Limit. Because it now differs from the factory
    // value, a unit that passes must change, and its fingerprints before and after must differ.
    golden[10] = 0x21;
    std::ofstream(dir_ / "golden.par", std::ios::binary) << golden;
    // The station runs against the line/ folder, so the single flash file is dropped once the
    // golden set is taken.
    fs::remove(flash());
  }
  // Each call overwrites line.json, so a restarted station can be given a different line.
  void Script(const std::string& json) {
    fs::create_directories(dir_ / "line");
    std::ofstream(dir_ / "line" / "line.json") << json;
  }
  // touchctl --sim line/ station --golden golden.par --log day.jsonl, its stdout on a pipe.
  void Start() {
    int out[2];
    // Both ends are close-on-exec. The dup2 onto fd 1 clears that flag on the child's stdout only,
    // so the child does not inherit the read end, and no stray copy of the write end keeps the
    // pipe open.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    std::vector<std::string> argv{TOUCHCTL_PATH, "--sim",      "line/", "station",
                                  "--golden",    "golden.par", "--log", "day.jsonl"};
    std::vector<char*> pointers;
    // posix_spawn wants mutable char*, and argv outlives the call. The list must end with a null
    // pointer.
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string err = (dir_ / "station.err").string();
    // O_APPEND lets a restarted station add to the same stderr file instead of truncating what the
    // previous run said.
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Run from the scratch directory, so the relative paths line/, golden.par and day.jsonl
    // resolve there.
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, TOUCHCTL_PATH, &actions, nullptr, pointers.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // On a restart the previous station's read end is closed before the new one replaces it. The
    // parent has already closed the write end, so a read sees end of file once the child exits.
    if (out_.fd >= 0) ::close(out_.fd);
    out_.fd = out[0];
    child_ = std::make_unique<touch::test::Child>(pid);
  }
  // The station's next stdout line that contains text (the lines before it are kept).
  std::string Await(const std::string& text) {
    // The loop ends as soon as a line holds the text, or when ReadLine gives no line within 60
    // seconds.
    while (auto line = touch::test::ReadLine(out_.fd, 60s)) {
      lines_.push_back(*line);
      if (line->find(text) != std::string::npos) return *line;
    }
    // The failure is non-fatal and the caller gets an empty string, so loops that call Await must
    // check HasFailure to stop.
    ADD_FAILURE() << "the station never said '" << text << "'";
    return {};
  }
  // Ends the station with a signal; its exit status.
  int End(int signal) {
    ::kill(child_->pid(), signal);
    // If the station does not end within 60 seconds, -1 is returned and lines_ is not drained.
    const std::optional<int> status = child_->Wait(60s);
    if (!status) return -1;
    while (auto line = touch::test::ReadLine(out_.fd, 5s)) lines_.push_back(*line);
    // Death by a signal is reported the way a shell does. For example, SIGKILL (9) gives 137,
    // which the killed-station test expects.
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
  }
  std::vector<nlohmann::json> Log() {
    std::vector<nlohmann::json> lines;
    std::ifstream in(dir_ / "day.jsonl");
    // Each log line must be one complete JSON object, or parse throws.
    for (std::string text; std::getline(in, text);) lines.push_back(nlohmann::json::parse(text));
    return lines;
  }
  std::string UnitSet(const std::string& serial) {
    // This is the unit's own flash file in line/, limited to the first 512 bytes of its parameter
    // area, the same span that GoldenSet returns.
    return Slurp(dir_ / "line" / (serial + ".flash")).substr(kParameterArea, 512);
  }
  std::string GoldenSet() { return Slurp(dir_ / "golden.par").substr(0, 512); }

  // The child is dealt with before its pipe is closed, and both before the base class removes the
  // directory that holds its files.
  void TearDown() override {
    child_.reset();
    if (out_.fd >= 0) ::close(out_.fd);
    Touchctl::TearDown();
  }
  struct Pipe {
    // Starting at -1 tells Start and TearDown that no pipe is open yet.
    int fd = -1;
  } out_;
  std::unique_ptr<touch::test::Child> child_;
  std::vector<std::string> lines_;
};

TEST_F(Station, UnitsPluggedInOverTimeGetTheirVerdictsAndAFailingBurnHarmsNoOther) {
  MakeGolden();
  Script(R"({"units": [{"serial": "A1"}, {"serial": "B2"},
                       {"serial": "C3", "arrive_ms": 200},
                       {"serial": "BURN", "arrive_ms": 200, "fault": "burn-fails"}]})");
  Start();
  // Four verdicts in all, whichever order the two pairs end in.
  for (size_t verdicts = 0; verdicts < 4 && !HasFailure();) {
    // A line counts as a verdict only if it holds ": PASS" or ": FAIL". The boolean adds 0 or 1 to
    // the count.
    const std::string line = Await("serial ");
    verdicts +=
        line.find(": PASS") != std::string::npos || line.find(": FAIL") != std::string::npos;
  }
  // Exit status 1 reports that at least one unit failed, even though the station was stopped by
  // SIGTERM.
  EXPECT_EQ(End(SIGTERM), 1) << "a unit failed";
  ASSERT_FALSE(lines_.empty());
  EXPECT_EQ(lines_.back(), "Station stopped: 4 units, 3 PASS, 1 FAIL; log day.jsonl.");

  std::map<std::string, nlohmann::json> bySerial;
  // Records are keyed by serial. Exactly four keys proves each unit was logged and none was logged
  // twice.
  for (const nlohmann::json& line : Log()) bySerial[line["before"]["serial"]] = line;
  ASSERT_EQ(bySerial.size(), 4u);
  for (const char* serial : {"A1", "B2", "C3"}) {
    SCOPED_TRACE(serial);
    EXPECT_EQ(bySerial[serial]["verdict"], "PASS");
    EXPECT_NE(bySerial[serial]["fingerprint_before"], bySerial[serial]["fingerprint_after"]);
    EXPECT_EQ(UnitSet(serial), GoldenSet());
  }
  const nlohmann::json& burn = bySerial["BURN"];
  EXPECT_EQ(burn["verdict"], "FAIL");
  EXPECT_EQ(burn["reason"], "burn: transfer");
  EXPECT_TRUE(fs::exists(burn["backup"].get<std::string>()));
  // The console line that gives BURN's FAIL verdict must tell the operator the restore command for
  // the backup that was logged.
  const std::string failed = *std::ranges::find_if(lines_, [](const std::string& l) {
    return l.find("BURN") != l.npos && l.find("FAIL") != l.npos;
  });
  EXPECT_NE(failed.find("touchctl restore " + burn["backup"].get<std::string>()), std::string::npos)
      << failed;

  // The report needs no controller: it reads only the day's log.
  const Outcome report = Run({"station", "--report", "day.jsonl"});
  EXPECT_EQ(report.exit, 0);
  EXPECT_NE(report.out.find("Units: 4 (4 records)\nPASS: 3\nFAIL: 1\n  burn: transfer: 1\n"),
            std::string::npos)
      << report.out;
}

TEST_F(Station, AStationKilledMidUnitFinishesItWhenStartedAgainAndLogsItOnce) {
  MakeGolden();
  Script(R"({"units": [{"serial": "HALF", "fault": "hangs"}]})");
  Start();
  // The unit's "hangs" fault keeps it busy, so waiting for "started" makes the kill land mid-unit.
  Await("serial HALF: started");
  EXPECT_EQ(End(SIGKILL), 128 + SIGKILL);
  // SIGKILL gives no chance to write a verdict, so the log must still be empty.
  EXPECT_TRUE(Log().empty()) << "killed before its verdict";

  // The fault is removed, so the second run can finish the same unit.
  Script(R"({"units": [{"serial": "HALF"}]})");
  lines_.clear();
  Start();
  Await("serial HALF: taken up again");
  Await("serial HALF: PASS");
  EXPECT_EQ(End(SIGINT), 0);
  const std::vector<nlohmann::json> log = Log();
  ASSERT_EQ(log.size(), 1u);
  // The one record is marked as resumed.
  EXPECT_EQ(log[0]["resumed"], true);
  EXPECT_EQ(UnitSet("HALF"), GoldenSet());

  // Started once more with HALF still attached: done, and not counted again.
  lines_.clear();
  Start();
  // A third start finds the PASS already in the log and does not write a second record.
  Await("serial HALF: already logged PASS");
  EXPECT_EQ(End(SIGTERM), 0);
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(Station, WhatCannotBeUsedIsRefusedBeforeAnyUnitIsTouched) {
  MakeGolden();
  std::ofstream(dir_ / "bad.bin") << "not an image";
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  // Each case exits 2, before any unit is touched.
  for (const Case& c : {Case{{"SIM", "station"}, "station needs --golden"},
                        Case{{"SIM", "station", "--golden", "missing.par"}, "no unit was touched"},
                        Case{{"SIM", "station", "--golden", "golden.par", "--firmware", "bad.bin"},
                             "no unit was touched"}}) {
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.exit, 2) << c.said;
    EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
  }
  // No log file by this name is left behind by any of the refused runs.
  EXPECT_FALSE(fs::exists(dir_ / "station.jsonl"));
}

}  // namespace
