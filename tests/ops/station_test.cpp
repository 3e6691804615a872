// The station over a simulated line: units arrive over time, several at once, each with its
// own fault; the log is checked line by line and each unit's flash byte for byte. Time is a
// clock the test moves; the test waits for the station's verdicts, never for a fixed time.
#include "ops/station.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "device/sim/sim_line.h"
#include "firmware/sim_boot_disk.h"
#include "ops/backups.h"
#include "support/firmware_image.h"
#include "support/temp_dir.h"

namespace touch::testing {
namespace {

using namespace std::chrono_literals;
using sim::LineFault;
using sim::LineUnit;
using sim::SimulatedLine;

// The line's clock and the jobs' pauses: a wait moves the time, from any unit's thread.
class SharedTime final : public Clock, public Waiter {
 public:
  // Returns only what MoveTo last set; time never passes on its own.
  std::chrono::steady_clock::time_point Now() override {
    const std::lock_guard lock(mutex_);
    return now_;
  }
  // A pause adds to waited_ but leaves now_ alone. Pauses therefore take no real time, and the
  // line's clock moves only when the test calls MoveTo.
  void Wait(std::chrono::milliseconds duration, std::string_view) override {
    const std::lock_guard lock(mutex_);
    waited_ += duration;
  }
  // Sets an absolute time measured from the steady clock's epoch, not an offset from the current
  // time.
  void MoveTo(std::chrono::milliseconds at) {
    const std::lock_guard lock(mutex_);
    now_ = std::chrono::steady_clock::time_point{} + at;
  }
  // The total of all pauses taken by every unit's jobs.
  std::chrono::milliseconds waited() {
    const std::lock_guard lock(mutex_);
    return waited_;
  }

 private:
  // Guards both fields, because unit threads and the test thread call in concurrently.
  std::mutex mutex_;
  std::chrono::steady_clock::time_point now_{};
  std::chrono::milliseconds waited_{0};
};

// Keeps the verdicts and lets the test wait for a number of them.
class Verdicts final : public StationObserver {
 public:
  // A resumed unit is recorded as its serial plus " resumed", which is the form the restart test
  // compares against.
  void Began(const ControllerIdentity& unit, bool resumed) override {
    const std::lock_guard lock(mutex_);
    began_.push_back(unit.serial + (resumed ? " resumed" : ""));
  }
  void Stepped(const ControllerIdentity& unit, StationStep step) override {
    const std::lock_guard lock(mutex_);
    steps_[unit.serial].push_back(StationStepName(step));
  }
  // Every verdict's log append must have succeeded. notify_all wakes Await after each new verdict
  // so it can recheck the count.
  void Ended(const UnitVerdict& verdict, const Status& logged) override {
    const std::lock_guard lock(mutex_);
    EXPECT_TRUE(logged.ok());
    ended_.push_back(verdict);
    changed_.notify_all();
  }
  // Units the station skipped because the log already shows them done.
  void AlreadyDone(const ControllerIdentity& unit) override {
    const std::lock_guard lock(mutex_);
    done_.push_back(unit.serial);
  }
  // Waits for n verdicts in all; generous, as a busy machine needs.
  bool Await(size_t n) {
    std::unique_lock lock(mutex_);
    // The predicate is rechecked on each wake. The call returns false if 60 s pass first, which
    // the tests turn into a failed ASSERT.
    return changed_.wait_for(lock, 60s, [&] { return ended_.size() >= n; });
  }
  std::vector<std::string> began() {
    const std::lock_guard lock(mutex_);
    return began_;
  }
  std::vector<std::string> done() {
    const std::lock_guard lock(mutex_);
    return done_;
  }
  // The steps each unit was told to start, by serial number.
  std::vector<std::string> stepsOf(const std::string& serial) {
    const std::lock_guard lock(mutex_);
    // operator[] inserts an empty list for an unknown serial, so a unit that never started a step
    // yields an empty list.
    return steps_[serial];
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<UnitVerdict> ended_;
  std::vector<std::string> began_;
  std::vector<std::string> done_;
  std::map<std::string, std::vector<std::string>> steps_;
};

// Collects the fields of each journal entry under a lock. The test reads entries only after Stop
// has joined the station thread.
struct Journal final : StationJournal {
  void Send(const std::vector<std::string>& fields) override {
    const std::lock_guard lock(mutex);
    entries.push_back(fields);
  }
  std::mutex mutex;
  std::vector<std::vector<std::string>> entries;
};

// Takes the parameter image from flash offset 0x7000 and changes bytes 10 and 11. A unit written
// with this golden set can then be told apart from one still holding the factory set.
ParameterImage GoldenOf(const std::vector<uint8_t>& flash) {
  ParameterImage golden{};
  std::copy_n(flash.begin() + 0x7000, golden.size(), golden.begin());
  golden[10] = 0x21;  // a tuning value the factory does not hold
  golden[11] = 0x43;
  return golden;
}

// A station over a line, run on a thread of its own.
class StationRig {
 public:
  // The line's clock lambda calls time, which is declared before line and so is already built.
  // After the move, the request's station, ids and backup folder are always replaced, and only its
  // other fields are kept.
  StationRig(const sim::LineScript& script, const test::TempDir& dir, StationRequest request = {})
      : line(script, dir.File("line"), [this] { return time.Now(); }),
        log(dir.File("units.jsonl")),
        request_(std::move(request)) {
    request_.station = "bench-1";
    request_.vendorId = DefaultController().vendorId;
    request_.productId = DefaultController().productId;
    request_.backupFolder = dir.File("backups");
  }
  // Stops and joins a station that is still running. Otherwise a failed ASSERT would destroy a
  // joinable std::thread, which calls std::terminate.
  ~StationRig() {
    if (thread_.joinable()) {
      station_->Stop();
      thread_.join();
    }
  }
  void Start(const ParameterImage& golden) {
    request_.golden = golden;
    // One SharedTime serves as both the station's clock and its waiter. The finder builds a
    // simulated boot disk for the unit with the given serial.
    StationPlatform platform{
        .transport = line,
        .events = line.events(),
        .clock = time,
        .waiter = time,
        .finder = [this](const ControllerIdentity& unit) -> std::unique_ptr<BootDiskFinder> {
          return std::make_unique<SimBootDiskFinder>(*line.unit(unit.serial), "");
        },
        .journal = &journal};
    // The station is built on the test thread and Run goes on its own thread. result_ is written
    // there and is read by Stop only after join.
    station_ = std::make_unique<Station>(request_, platform, log, verdicts);
    thread_ = std::thread([this] { result_ = station_->Run(); });
  }
  // Time moves first and the line is told afterwards, so it acts on the new time, for example by
  // attaching units due by then.
  void MoveTo(std::chrono::milliseconds at) {
    time.MoveTo(at);
    line.Moved();
  }
  Result<StationTotals> Stop() {
    station_->Stop();
    thread_.join();
    return result_;
  }
  // The log's lines by serial number, in the order written.
  std::map<std::string, nlohmann::json> Lines(size_t* count = nullptr) const {
    std::map<std::string, nlohmann::json> lines;
    std::ifstream in(log.path());
    std::string text;
    size_t n = 0;
    while (std::getline(in, text)) {
      const nlohmann::json line = nlohmann::json::parse(text);
      lines[line["before"]["serial"].get<std::string>()] = line;
      ++n;
    }
    if (count != nullptr) *count = n;
    return lines;
  }
  // Returns a copy of the unit's whole flash, taken when called.
  std::array<uint8_t, sim::kFlashSize> FlashOf(const std::string& serial) {
    return line.unit(serial)->flash();
  }

  SharedTime time;
  SimulatedLine line;
  StationLog log;
  Verdicts verdicts;
  Journal journal;

 private:
  StationRequest request_;
  std::unique_ptr<Station> station_;
  std::thread thread_;
  Result<StationTotals> result_ = StationTotals{};
};

// The factory image as a vector, so it can feed GoldenOf and std::span.
const auto kFactory = [] {
  const auto image = sim::SimulatedController::FactoryImage();
  return std::vector<uint8_t>(image.begin(), image.end());
}();

// Turns the logged steps into "step:result" strings, such as "burn:failed".
std::vector<std::string> StepNames(const nlohmann::json& line) {
  std::vector<std::string> names;
  for (const auto& step : line["steps"]) {
    names.push_back(step["step"].get<std::string>() + ":" + step["result"].get<std::string>());
  }
  return names;
}

TEST(StationTest, UnitsOverTimeEachGetTheirVerdictAndTheOthersAreUnaffected) {
  test::TempDir dir;
  const ParameterImage golden = GoldenOf(kFactory);
  // The golden set is written to a file so that GOLD can start out already holding it.
  std::ofstream(dir.File("golden.par"), std::ios::binary)
      .write(reinterpret_cast<const char*>(golden.data()), golden.size());
  // A1 and B2 are there from time 0, C3 and BURN arrive at 500 ms, and GONE and GOLD arrive at 900
  // ms. BURN's Burn fails and GONE leaves during its write.
  const sim::LineScript script{
      .units = {
          {.serial = "A1"},
          {.serial = "B2"},
          {.serial = "C3", .arrive = 500ms},
          {.serial = "BURN", .arrive = 500ms, .fault = LineFault::kBurnFails},
          {.serial = "GONE", .arrive = 900ms, .fault = LineFault::kLeavesMidWrite},
          {.serial = "GOLD", .arrive = 900ms, .parameters = dir.File("golden.par")},
      }};
  StationRig rig(script, dir);
  rig.Start(golden);
  // Each MoveTo comes only after the verdicts of the units already present, so one batch finishes
  // before the next arrives.
  ASSERT_TRUE(rig.verdicts.Await(2)) << "the two units attached at start";
  rig.MoveTo(500ms);
  ASSERT_TRUE(rig.verdicts.Await(4));
  rig.MoveTo(900ms);
  ASSERT_TRUE(rig.verdicts.Await(6));
  const Result<StationTotals> totals = rig.Stop();
  ASSERT_TRUE(totals.ok());
  // Four passes (A1, B2, C3 and GOLD) and two failures (BURN and GONE).
  EXPECT_EQ(totals->units, 6u);
  EXPECT_EQ(totals->pass, 4u);
  EXPECT_EQ(totals->fail, 2u);

  size_t count = 0;
  const auto lines = rig.Lines(&count);
  ASSERT_EQ(count, 6u) << "one line per unit";
  // Both fingerprints cover only the first kSetBlockBytes. The factory one is read from offset
  // 0x7000 of the factory flash.
  const std::string goldenPrint = ParameterFingerprint(std::span(golden).first(kSetBlockBytes));
  const std::string factoryPrint =
      ParameterFingerprint(std::span(kFactory).subspan(0x7000, kSetBlockBytes));
  struct Expected {
    const char* serial;
    const char* verdict;
    const char* reason;
    std::string fingerprintBefore;
    std::string fingerprintAfter;
  };
  // GOLD holds the golden set both before and after, and GONE, having left, has no fingerprint
  // after.
  for (const Expected& e : {Expected{"A1", "PASS", "", factoryPrint, goldenPrint},
                            Expected{"B2", "PASS", "", factoryPrint, goldenPrint},
                            Expected{"C3", "PASS", "", factoryPrint, goldenPrint},
                            Expected{"GOLD", "PASS", "", goldenPrint, goldenPrint},
                            Expected{"BURN", "FAIL", "burn: transfer", factoryPrint, goldenPrint},
                            Expected{"GONE", "FAIL", "set: transfer", factoryPrint, ""}}) {
    SCOPED_TRACE(e.serial);
    const nlohmann::json& line = lines.at(e.serial);
    EXPECT_EQ(line["verdict"], e.verdict);
    EXPECT_EQ(line["reason"], e.reason);
    EXPECT_EQ(line["station"], "bench-1");
    EXPECT_EQ(line["unit"], std::string("serial:") + e.serial);
    EXPECT_EQ(line["fingerprint_before"], e.fingerprintBefore);
    EXPECT_EQ(line["fingerprint_after"], e.fingerprintAfter);
    EXPECT_FALSE(line["before"]["port"].get<std::string>().empty());
    // Every unit was backed up before anything was written, and the backup is its own.
    const std::string backup = line["backup"].get<std::string>();
    ASSERT_TRUE(std::filesystem::exists(backup));
    // Each backup's path carries its own unit's serial, so two units never share one file.
    EXPECT_NE(backup.find(e.serial), std::string::npos);
    const auto flash = rig.FlashOf(e.serial);
    const bool passed = std::string(e.verdict) == "PASS";
    EXPECT_EQ(std::equal(golden.begin(), golden.begin() + kSetBlockBytes, flash.begin() + 0x7000),
              passed)
        << "only a unit that passed holds the golden set in its flash";
  }
  EXPECT_EQ(StepNames(lines.at("A1")),
            (std::vector<std::string>{"identify:ok", "backup:ok", "firmware:skipped", "erase:ok",
                                      "set:ok", "burn:ok", "read-back:ok", "checksum:ok"}));
  EXPECT_EQ(StepNames(lines.at("BURN")),
            (std::vector<std::string>{"identify:ok", "backup:ok", "firmware:skipped", "erase:ok",
                                      "set:ok", "burn:failed"}));
  // A failed Burn comes after Erase, so the log marks the unit's parameters as possibly erased.
  EXPECT_EQ(lines.at("BURN")["failure"]["may_be_erased"], true);
  // The observer is told each step as it starts, the write's own steps too.
  EXPECT_EQ(rig.verdicts.stepsOf("A1"),
            (std::vector<std::string>{"identify", "backup", "firmware", "erase", "set", "burn",
                                      "read-back", "checksum"}));
  EXPECT_EQ(rig.verdicts.stepsOf("BURN"),
            (std::vector<std::string>{"identify", "backup", "firmware", "erase", "set", "burn"}));
  // The flash of the unit whose Burn failed was erased by the write and is not burnt.
  const auto burnt = rig.FlashOf("BURN");
  // 0x7000..0x7200 is the 512-byte set block, and 0xFF throughout is its erased state.
  EXPECT_TRUE(std::all_of(burnt.begin() + 0x7000, burnt.begin() + 0x7200,
                          [](uint8_t b) { return b == 0xFF; }));
  // Each Set's settle pause is added to waited rather than spent in real time; the bound asks for
  // at least four 2000 ms pauses.
  EXPECT_EQ(rig.time.waited().count() >= 4 * 2000, true) << "each written unit's Set settles";

  // The journal: one entry per unit with the fixed id and the unit's facts.
  ASSERT_EQ(rig.journal.entries.size(), 6u);
  for (const auto& entry : rig.journal.entries) {
    // The fixed message id must be the first field of each entry.
    EXPECT_EQ(entry.front(), std::string("MESSAGE_ID=") + kStationMessageId);
    // Finds the NAME=value field and returns its value, or "(none)" when it is missing so the
    // comparison below fails showing that value.
    const auto field = [&entry](const std::string& name) {
      for (const std::string& f : entry) {
        if (f.starts_with(name + "=")) return f.substr(name.size() + 1);
      }
      return std::string("(none)");
    };
    // Looks up the unit's log line by the serial in its journal entry, and checks each journal
    // field against that line.
    const nlohmann::json& line = lines.at(field("TOUCH_SERIAL"));
    EXPECT_EQ(field("TOUCH_VERDICT"), line["verdict"].get<std::string>());
    EXPECT_EQ(field("TOUCH_REASON"), line["reason"].get<std::string>());
    EXPECT_EQ(field("TOUCH_PORT"), line["before"]["port"].get<std::string>());
    EXPECT_EQ(field("TOUCH_FINGERPRINT"), line["fingerprint_after"].get<std::string>());
    EXPECT_EQ(field("TOUCH_FIRMWARE"), line["firmware_after"].get<std::string>());
  }
  // The summary beside the log: its header and one row per unit.
  std::ifstream csv(rig.log.csvPath());
  std::string header;
  std::getline(csv, header);
  // getline drops the newline, so it is added back before comparing with the header constant.
  EXPECT_EQ(header + "\n", kStationCsvHeader);
  size_t rows = 0;
  for (std::string row; std::getline(csv, row);) ++rows;
  EXPECT_EQ(rows, 6u);
}

TEST(StationTest, AUnitWithOldFirmwareIsUpdatedBeforeItsParametersAreWritten) {
  test::TempDir dir;
  const std::vector<uint8_t> image = test::CheckedImage(7, "TEST 2.0");
  const std::string imagePath = dir.File("golden.bin");
  std::ofstream(imagePath, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  // The golden set is the image's own, version text and all.
  const ParameterImage golden = GoldenOf(image);
  StationRequest request;
  request.firmwareImage = imagePath;
  request.firmwareVersion = "TEST 2.0";
  // The unit reports TEST 1.0 while the request wants TEST 2.0, so the firmware step has to run.
  StationRig rig(sim::LineScript{.units = {{.serial = "OLD", .version = "TEST 1.0"}}}, dir,
                 request);
  rig.Start(golden);
  ASSERT_TRUE(rig.verdicts.Await(1));
  ASSERT_TRUE(rig.Stop().ok());
  const nlohmann::json line = rig.Lines().at("OLD");
  EXPECT_EQ(line["verdict"], "PASS") << line.dump();
  EXPECT_EQ(line["firmware_before"], "TEST 1.0");
  EXPECT_EQ(line["firmware_after"], "TEST 2.0");
  // The firmware step is third, after identify and backup.
  EXPECT_EQ(StepNames(line)[2], "firmware:ok");
  const auto flash = rig.FlashOf("OLD");
  // The first 0x7000 bytes of the unit's flash are the program, and they must now equal the
  // image's.
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x7000, flash.begin()))
      << "the program is the image's";
}

// A station stopped mid-unit leaves the unit's marker; started again it takes that unit up
// under the same run and logs it once, and leaves alone a unit the log shows done.
TEST(StationTest, AStationStartedAgainFinishesTheUnitItWasStoppedInAndCountsNothingTwice) {
  test::TempDir dir;
  const ParameterImage golden = GoldenOf(kFactory);
  const sim::LineScript script{.units = {{.serial = "HALF"}, {.serial = "DONE"}}};
  {
    // The first run: DONE passes; HALF was taken up and its flash erased when the station
    // went down (its marker stays, no line).
    StationRig first(script, dir);
    first.Start(golden);
    ASSERT_TRUE(first.verdicts.Await(2));
    // After the first run, the log holds one line for each unit.
    ASSERT_TRUE(first.Stop().ok());
  }
  StationLog log(dir.File("units.jsonl"));
  std::vector<StationLog::Logged> logged = log.Read();
  ASSERT_EQ(logged.size(), 2u);
  // Undo HALF's line as a crash before its append would have left it, with its marker.
  const auto half = std::ranges::find(logged, std::string("serial:HALF"), &StationLog::Logged::key);
  ASSERT_NE(half, logged.end());
  const std::string halfRun = half->run;
  {
    std::ifstream in(log.path());
    std::string kept;
    for (std::string text; std::getline(in, text);) {
      // Rewrites the log without HALF's line; the ofstream below truncates the file first.
      if (text.find("\"serial:HALF\"") == std::string::npos) kept += text + "\n";
    }
    std::ofstream(log.path(), std::ios::trunc) << kept;
  }
  // The marker records that HALF was taken up under its original run id.
  ASSERT_TRUE(log.Mark({.run = halfRun, .key = "serial:HALF"}).ok());
  // A marker whose line is in the log is a unit done: only dropped.
  const std::string doneRun = logged[0].key == "serial:DONE" ? logged[0].run : logged[1].run;
  ASSERT_TRUE(log.Mark({.run = doneRun, .key = "serial:DONE"}).ok());

  StationRig again(script, dir);
  auto erased = again.FlashOf("HALF");
  // HALF's 512-byte set block is filled with 0xFF, the erased state, before the second station
  // starts.
  std::fill_n(erased.begin() + 0x7000, 0x200, 0xFF);
  again.line.unit("HALF")->LoadFlash(erased);
  again.Start(golden);
  ASSERT_TRUE(again.verdicts.Await(1));
  ASSERT_TRUE(again.Stop().ok());
  // Only HALF is worked on again, and it is marked as resumed. DONE is reported as already done
  // and gets no new line.
  EXPECT_EQ(again.verdicts.began(), (std::vector<std::string>{"HALF resumed"}));
  EXPECT_EQ(again.verdicts.done(), (std::vector<std::string>{"DONE"}));

  size_t count = 0;
  const auto lines = again.Lines(&count);
  EXPECT_EQ(count, 2u) << "HALF once, DONE once";
  EXPECT_EQ(lines.at("HALF")["run"], halfRun);
  EXPECT_EQ(lines.at("HALF")["resumed"], true);
  EXPECT_EQ(lines.at("HALF")["verdict"], "PASS");
  // Once both markers are dealt with, none remain pending.
  EXPECT_TRUE(log.Pending().empty());
  const auto flash = again.FlashOf("HALF");
  EXPECT_TRUE(std::equal(golden.begin(), golden.begin() + kSetBlockBytes, flash.begin() + 0x7000));
}

// The second signal: the running unit stops at its next step and is logged as aborted.
TEST(StationTest, AnAbortedUnitIsLoggedAsFailedAtTheStepItStoppedBefore) {
  test::TempDir dir;
  SharedTime time;
  SimulatedLine line(sim::LineScript{.units = {{.serial = "A1"}}}, "",
                     [&time] { return time.Now(); });
  StationLog log(dir.File("units.jsonl"));
  // Aborts the station as soon as it reports the identify step starting for the unit.
  struct AbortAtIdentify final : StationObserver {
    Station* station = nullptr;
    void Stepped(const ControllerIdentity&, StationStep step) override {
      if (step == StationStep::kIdentify) station->Abort();
    }
  } observer;
  StationRequest request;
  request.golden = GoldenOf(kFactory);
  request.vendorId = DefaultController().vendorId;
  request.productId = DefaultController().productId;
  request.backupFolder = dir.File("backups");
  Station station(request,
                  StationPlatform{.transport = line,
                                  .events = line.events(),
                                  .clock = time,
                                  .waiter = time,
                                  .finder = {},
                                  .journal = nullptr},
                  log, observer);
  observer.station = &station;
  // Run goes on the test thread and returns after the abort has stopped the unit.
  const Result<StationTotals> totals = station.Run();
  ASSERT_TRUE(totals.ok());
  EXPECT_TRUE(totals->aborted);
  EXPECT_EQ(totals->fail, 1u);
  const Result<StationCounts> counts = CountStationLog(log.path());
  ASSERT_TRUE(counts.ok());
  // The unit stopped before its backup step, so that step is the one named in the reason.
  EXPECT_EQ(counts->failReasons, (std::map<std::string, size_t>{{"backup: aborted", 1}}));
  EXPECT_EQ(line.unit("A1")->erases, 0) << "nothing was written after the abort";
}

TEST(StationLogTest, TheReportCountsEachUnitOnceByItsLastVerdictAndSkipsACutLine) {
  test::TempDir dir;
  const std::string path = dir.File("day.jsonl");
  // A is logged twice with a PASS last, C and D fail for the same reason, and E's line is cut off
  // part way.
  std::ofstream(path)
      << R"({"unit":"serial:A","verdict":"FAIL","reason":"burn: transfer","ms":900})"
      << "\n"
      << R"({"unit":"serial:A","verdict":"PASS","reason":"","ms":3000})"
      << "\n"
      << R"({"unit":"serial:B","verdict":"PASS","reason":"","ms":5000})"
      << "\n"
      << R"({"unit":"serial:C","verdict":"FAIL","reason":"set: left-bus","ms":1000})"
      << "\n"
      << R"({"unit":"serial:D","verdict":"FAIL","reason":"set: left-bus","ms":7000})"
      << "\n"
      << R"({"unit":"serial:E","verd)";
  const Result<StationCounts> counts = CountStationLog(path);
  ASSERT_TRUE(counts.ok());
  // Five whole records and one unreadable line. Four units are counted, A only by its last
  // verdict, giving A and B as passes and C and D as failures.
  EXPECT_EQ(counts->records, 5u);
  EXPECT_EQ(counts->unreadable, 1u);
  EXPECT_EQ(counts->units, 4u);
  EXPECT_EQ(counts->pass, 2u);
  EXPECT_EQ(counts->fail, 2u);
  EXPECT_EQ(counts->failReasons, (std::map<std::string, size_t>{{"set: left-bus", 2}}));
  // The times used are A's last 3000 and then 5000, 1000 and 7000. Sorted, the two middle values
  // are 3000 and 5000, whose mean is 4000.
  EXPECT_EQ(counts->medianTime, 4000ms) << "3000, 5000, 1000, 7000";
  // A log file that does not exist is reported as a kFile error.
  EXPECT_EQ(CountStationLog(dir.File("none.jsonl")).kind(), ErrorKind::kFile);
}

}  // namespace
}  // namespace touch::testing
