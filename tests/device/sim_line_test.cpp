// The simulated line: units arrive and leave at the script's moments on a clock the test
// moves, each with its own flash and fault, announced on the plug events' descriptor.
#include "device/sim/sim_line.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace touch::testing {
namespace {

using namespace std::chrono_literals;
using sim::SimulatedLine;

// Polls the plug-event descriptor with a zero timeout, so it tells only whether an announcement is
// already pending and never waits.
bool Readable(PlugEvents& events) {
  pollfd fd{.fd = events.Descriptor(), .events = POLLIN, .revents = 0};
  return ::poll(&fd, 1, 0) == 1;
}

std::vector<std::string> Serials(SimulatedLine& line) {
  std::vector<std::string> serials;
  for (const HidInterfaceInfo& info : line.Enumerate()) serials.push_back(info.serial);
  return serials;
}

// Lets a test set the line's current time directly. The lambda captures this, so the clock must
// outlive the line that holds its source.
struct MovedClock {
  std::chrono::steady_clock::time_point now{};
  SimulatedLine::TimeSource source() {
    return [this] { return now; };
  }
};

TEST(SimLineTest, UnitsComeAndGoAtTheScriptsMomentsAndAreAnnounced) {
  std::string why;
  const auto script = sim::ParseLineScript(R"({"units": [
      {"serial": "A1"}, {"serial": "B2", "leave_ms": 800},
      {"serial": "C3", "arrive_ms": 500},
      {"serial": "B2", "arrive_ms": 1200}]})",
                                           "", &why);
  ASSERT_TRUE(script) << why;
  MovedClock clock;
  SimulatedLine line(*script, "", clock.source());
  EXPECT_EQ(line.size(), 3u) << "B2 twice is one unit plugged in again";
  EXPECT_EQ(Serials(line), (std::vector<std::string>{"A1", "B2"}));
  // The first change after time zero is C3 arriving at 500ms, which comes before B2 leaves at
  // 800ms.
  EXPECT_EQ(line.NextMoment(), 500ms);

  // A handle opened on B2 before it leaves fails after, as a real node's would.
  OpenError error = OpenError::kNone;
  const HidHandle b2 = line.Open(SimulatedLine::PathOf("B2"), &error);
  ASSERT_GE(b2, 0);
  (void)line.events().Take();

  struct Moment {
    std::chrono::milliseconds at;
    std::vector<std::string> present;
  };
  // Each moment sits one millisecond before or exactly on a scripted change, so 499ms still shows
  // the start and 500ms shows C3 arriving. Every step must raise an event on the descriptor once
  // Moved has been called.
  for (const Moment& moment : std::vector<Moment>{{499ms, {"A1", "B2"}},
                                                  {500ms, {"A1", "B2", "C3"}},
                                                  {800ms, {"A1", "C3"}},
                                                  {1200ms, {"A1", "B2", "C3"}}}) {
    clock.now = std::chrono::steady_clock::time_point{} + moment.at;
    line.Moved();
    EXPECT_TRUE(Readable(line.events())) << moment.at.count();
    EXPECT_GE(line.events().Take(), 1);
    EXPECT_EQ(Serials(line), moment.present) << moment.at.count();
  }
  const std::array<uint8_t, 8> report{0x02, 0x00, 0x91, 0x02, 0x00, 0x70};
  EXPECT_FALSE(line.SetOutputReport(b2, report.data(), report.size()))
      << "the handle belongs to the visit that ended";
  line.Close(b2);
  // After B2 returns at 1200ms no scripted change is left, so NextMoment has no value.
  EXPECT_FALSE(line.NextMoment());
}

// Each case opens one unit, sends a burn report and then a write report, and checks which of the
// two were taken and whether the unit is still listed afterward.
TEST(SimLineTest, FaultsActOnTheirUnitAlone) {
  MovedClock clock;
  SimulatedLine line(
      sim::LineScript{.units = {{.serial = "OK"},
                                {.serial = "BURN", .fault = sim::LineFault::kBurnFails},
                                {.serial = "GONE", .fault = sim::LineFault::kLeavesMidWrite}}},
      "", clock.source());
  const std::array<uint8_t, 8> burn{0x02, 0x00, 0x93, 0x02, 0x56, 0x78};
  const std::array<uint8_t, 8> write{0x02, 0x00, 0x92, 0x01, 0x11};
  struct Case {
    const char* serial;
    bool burnTakes;
    bool writeTakes;
    bool staysListed;
  };
  // BURN refuses only the burn and stays listed. GONE takes the burn, fails the write and drops
  // from the list, while OK is unaffected by either.
  for (const Case& c : {Case{"OK", true, true, true}, Case{"BURN", false, true, true},
                        Case{"GONE", true, false, false}}) {
    OpenError error = OpenError::kNone;
    const HidHandle handle = line.Open(SimulatedLine::PathOf(c.serial), &error);
    ASSERT_GE(handle, 0) << c.serial;
    EXPECT_EQ(line.SetOutputReport(handle, burn.data(), burn.size()), c.burnTakes) << c.serial;
    EXPECT_EQ(line.SetOutputReport(handle, write.data(), write.size()), c.writeTakes) << c.serial;
    line.Close(handle);
    const std::vector<std::string> listed = Serials(line);
    EXPECT_EQ(std::ranges::find(listed, c.serial) != listed.end(), c.staysListed) << c.serial;
  }
  // Only OK's burn was taken; BURN's refused burn leaves its count at zero.
  EXPECT_EQ(line.unit("OK")->burns, 1);
  EXPECT_EQ(line.unit("BURN")->burns, 0);
}

TEST(SimLineTest, ANewUnitIsMadeAsTheScriptSaysAndKeepsItsFlashAfter) {
  test::TempDir dir;
  const std::string par = dir.File("golden.par");
  // Every byte of the golden area is 0x5A, so any byte read back from the parameter area shows
  // which file it came from.
  std::array<uint8_t, sim::kSimParameterBytes> area{};
  area.fill(0x5A);
  std::ofstream(par, std::ios::binary)
      .write(reinterpret_cast<const char*>(area.data()), static_cast<std::streamsize>(area.size()));
  // The parameters path is relative, and it is found because the temp dir is passed to
  // ParseLineScript as the base folder.
  const std::string json = R"({"units": [{"serial": "OLD", "version": "V0.9"},
                                         {"serial": "GOLD", "parameters": "golden.par"}]})";
  std::string why;
  const auto script = sim::ParseLineScript(json, dir.path().string(), &why);
  ASSERT_TRUE(script) << why;
  {
    // The line keeps its units under this folder. The inner scope ends this line before a second
    // one is built on the same folder.
    SimulatedLine line(*script, dir.File("line"));
    const auto& old = line.unit("OLD")->flash();
    // The version is read as a NUL-terminated string at offset 484 of the parameter area at
    // 0x7000.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(old.data() + 0x7000 + 484)), "V0.9");
    EXPECT_EQ(line.unit("GOLD")->flash()[0x7000 + 100], 0x5A);
    auto changed = line.unit("OLD")->flash();
    changed[0x7000] = 0x42;
    line.unit("OLD")->LoadFlash(changed);
  }
  // Started again, the units are the ones the folder holds, not new ones.
  SimulatedLine again(*script, dir.File("line"));
  EXPECT_EQ(again.unit("OLD")->flash()[0x7000], 0x42);
}

// Each input breaks one rule: a missing serial, a serial with a space, an unknown fault, a leave
// before the arrival, and JSON that does not parse. Every one must fail and leave a non-empty
// reason.
TEST(SimLineTest, AMalformedScriptIsRefusedWithItsReason) {
  for (const char* json :
       {R"({"units": [{"arrive_ms": 0}]})", R"({"units": [{"serial": "a b"}]})",
        R"({"units": [{"serial": "A", "fault": "melts"}]})",
        R"({"units": [{"serial": "A", "arrive_ms": 500, "leave_ms": 100}]})", "[1,"}) {
    std::string why;
    EXPECT_FALSE(sim::ParseLineScript(json, "", &why)) << json;
    EXPECT_FALSE(why.empty()) << json;
  }
}

}  // namespace
}  // namespace touch::testing
