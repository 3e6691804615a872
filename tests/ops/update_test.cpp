// The update without the window (touchctl update), against the simulated controller.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "common/little_endian.h"
#include "device/sim/simulated_controller.h"
#include "firmware/firmware_copy.h"
#include "firmware/image_builder.h"
#include "firmware/sim_boot_disk.h"
#include "ops/backups.h"
#include "ops/update_job.h"
#include "support/firmware_fakes.h"
#include "support/firmware_image.h"
#include "support/temp_dir.h"
#include "support/update_sink.h"

namespace touch {
namespace {

using namespace std::chrono_literals;
using test::AsTaken;
using test::Pattern;
using test::ReadFile;
using test::WriteFile;
namespace fs = std::filesystem;

const std::vector<uint8_t> kEntryReport{0x50, 0x3C, 0x00, 0x00};

bool Told(const test::StepSink& sink, UpdateNote note) {
  return std::find(sink.notes.begin(), sink.notes.end(), note) != sink.notes.end();
}

class UpdateTest : public testing::Test {
 protected:
  // State is redirected into the temporary folder so that backups and ListBackups use a folder
  // private to this test, and the simulator reads the fake clock so that its restart delay is
  // counted in test time.
  void SetUp() override {
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    sim.clock = [this] { return clock.Now(); };
  }

  // Each call writes over the options' image path with the fixture's file, so a test only has to
  // write that file before it runs the update.
  Result<UpdateDone> Run(BootDiskFinder& finder, UpdateSink& sink, UpdateOptions options = {}) {
    options.imagePath = imagePath;
    return RunFirmwareUpdate(link, finder, clock, sink, options);
  }
  // What a run said when it failed ("" when it went through).
  static std::string Why(const Result<UpdateDone>& r) { return r.ok() ? "" : r.message(); }
  // Looks in the simulator's transcript for any outgoing transfer whose bytes equal kEntryReport,
  // which shows whether the run asked the controller to enter its boot loader.
  bool EntrySent() const {
    return std::any_of(
        sim.transcript.begin(), sim.transcript.end(),
        [](const sim::TranscriptEntry& e) { return e.out && e.bytes == kEntryReport; });
  }
  // Returns a copy of the simulated flash, so later changes to the simulator do not alter a value
  // a test is already comparing.
  std::vector<uint8_t> Flash() { return {sim.flash().begin(), sim.flash().end()}; }

  test::TempDir dir;
  sim::SimulatedController sim;
  DeviceLink link{sim};
  test::FakeClock clock;
  test::StepSink sink{clock};
  // The simulated boot disk lives under the test's temporary folder; the verified test checks that
  // this folder is gone after the controller restarts.
  SimBootDiskFinder simDisk{sim, dir / "flash.bin.disk"};
  std::string imagePath = dir / "new.bin";
};

TEST_F(UpdateTest, SimulatorTakesTheImageComesBackAndIsVerified) {
  const auto image = test::CheckedImage(5);
  WriteFile(imagePath, image);
  // Both copy methods must give the same result, so each pass reloads the factory flash first and
  // the second pass does not start from what the first one wrote.
  for (CopyMethod method : {CopyMethod::kDeleteAndCopy, CopyMethod::kOverwrite}) {
    sim.LoadFlash(sim::SimulatedController::FactoryImage());
    // The parameter area is taken from flash offset 0x7000 before the update, so the backup can be
    // compared against the bytes as they stood.
    const ParameterImage before = [&] {
      ParameterImage area;
      std::copy_n(sim.flash().begin() + 0x7000, area.size(), area.begin());
      return area;
    }();
    const size_t backupsBefore = ListBackups().size();
    // A fresh sink for each method keeps the notes and total time of one pass out of the next
    // pass's checks.
    test::StepSink sink(clock);
    UpdateOptions options;
    options.method = method;
    const Result<UpdateDone> r = Run(simDisk, sink, options);
    ASSERT_TRUE(r.ok()) << r.message();
    ASSERT_TRUE(r->verified.has_value());
    EXPECT_EQ(r->verified->verdict, Verdict::kUpdated);
    EXPECT_EQ(Flash(), AsTaken(image));
    EXPECT_FALSE(sim.inBootLoader);
    EXPECT_FALSE(fs::exists(simDisk.diskDir())) << "the disk goes with the restart";
    // The fake clock moves only through the sink's waits, so the total is exact: the waits for
    // entry and settling add up to 15 s.
    EXPECT_EQ(sink.total, 15s) << "1.5 s after entry, the rest of the 15 s after the copy; the "
                                  "controller is back by then";
    EXPECT_TRUE(Told(sink, UpdateNote::kFinished));
    EXPECT_EQ(sink.notes.back(), UpdateNote::kUpdated);
    EXPECT_TRUE(r->verified->version.starts_with("TEST 1.0"));
    ASSERT_TRUE(r->verified->versionBefore.has_value());
    EXPECT_TRUE(r->verified->versionBefore->starts_with("VT2.01.5"));
    // The parameter area as it stood is kept as a backup.
    const std::vector<BackupEntry> backups = ListBackups();
    ASSERT_EQ(backups.size(), backupsBefore + 1);
    EXPECT_EQ(backups.back().path, r->backupPath);
    const auto saved = ReadFile(r->backupPath);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), saved.begin(), saved.end()));
  }
}

TEST_F(UpdateTest, FailuresStopWithOneReason) {
  test::FakeFinder nothing;
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    std::function<void()> arrange;
    BootDiskFinder* finder;
    bool clockAdvances;
    ErrorDetail detail;
    bool entrySent;
    ErrorKind kind;  // what touchctl's exit code follows
  };
  const Case cases[] = {
      {"empty image",
       {},
       [] {},
       &simDisk,
       true,
       ErrorDetail::kCopyEmpty,
       false,
       ErrorKind::kBadInput},
      {"no controller", test::CheckedImage(1), [this] { sim.faults.absent = true; }, &simDisk, true,
       ErrorDetail::kNoUsbDevice, false, ErrorKind::kNoDevice},
      {"no disk", test::CheckedImage(1), [] {}, &nothing, true, ErrorDetail::kNoBootDisk, true,
       ErrorKind::kTimedOut},
      {"clock stands still", test::CheckedImage(1), [] {}, &nothing, false,
       ErrorDetail::kNoBootDisk, true, ErrorKind::kTimedOut},
      {"image fails a check",
       {1, 2},
       [] {},
       &simDisk,
       true,
       ErrorDetail::kImageSize,
       false,
       ErrorKind::kBadInput},
      {"area cannot be read", test::CheckedImage(1),
       [this] { sim.faults.failFromReport = sim.transfers; }, &simDisk, true, ErrorDetail::kNone,
       false, ErrorKind::kTransfer},
      {"backup cannot be written", test::CheckedImage(1),
       [this] {
         // A plain file is put where the state folder should be, so creating the backup folder
         // under it must fail and the run must end with kDeclined before anything is sent.
         WriteFile(dir / "not-a-folder", {1});
         ::setenv("XDG_STATE_HOME", (dir / "not-a-folder").c_str(), 1);
       },
       &simDisk, true, ErrorDetail::kBackupFolderNotMade, false, ErrorKind::kDeclined},
  };
  for (const Case& c : cases) {
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    // Each case begins from a controller that is plugged in, has no faults and has an empty
    // transcript, so EntrySent reports only this case's traffic.
    sim.Replug();
    sim.faults = {};
    sim.ClearTranscript();
    WriteFile(imagePath, c.image);
    c.arrange();
    // When clockAdvances is false, the sink's waits do not move the clock; the no-disk case must
    // still end with kTimedOut and not wait forever.
    test::StepSink s(clock, c.clockAdvances);
    const Result<UpdateDone> r = Run(*c.finder, s);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.kind(), c.kind) << c.name << ": " << r.message();
    EXPECT_EQ(r.error().detail, c.detail) << c.name;
    if (c.detail == ErrorDetail::kNoBootDisk) {
      // With this detail the error carries the number 20, the same in both no-disk cases whether
      // or not the clock moves.
      EXPECT_EQ(r.error().size, 20u) << c.name;
    }
    // A failed read names its step for the front ends to word.
    if (c.kind == ErrorKind::kTransfer) {
      EXPECT_EQ(r.error().step, FailedStep::kUpdateBackUp);
    }
    EXPECT_EQ(EntrySent(), c.entrySent) << c.name;
    // Every failure, including the timed-out search for the disk, has to finish within 22 s of
    // test time.
    EXPECT_LE(s.total, 22s) << c.name;
  }
  ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
}

// A boot loader that restarts into the firmware it had is caught even when the image changes
// only parameters: the version is the same, the parameter area is not.
TEST_F(UpdateTest, AParameterOnlyImageTheBootLoaderDidNotTakeFails) {
  const auto image = test::CheckedImage(4, "SAME 1.0");
  const std::vector<uint8_t> taken = AsTaken(image);
  // The flash starts as the image in its taken form and is zero everywhere else, so the version
  // the controller reports matches the image's version before and after the copy.
  std::array<uint8_t, sim::kFlashSize> flash{};
  std::copy(taken.begin(), taken.end(), flash.begin());
  sim.LoadFlash(flash);
  auto tuned = image;
  // Flipping the low four bits of parameter byte 20 changes only the parameter area, so the
  // version check cannot tell the two images apart.
  tuned[kImageParameterOffset + 20] ^= 0x0F;
  WriteFile(imagePath, tuned);
  // With keepFirmware set, the boot loader restarts into the old flash, so only the parameter
  // comparison can find the difference; differing 1 and numbers[0] == 20 name that one byte.
  sim.faults.keepFirmware = true;
  const Result<UpdateDone> r = Run(simDisk, sink);
  ASSERT_TRUE(sink.verified.has_value()) << Why(r);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.kind(), ErrorKind::kMismatch);
  EXPECT_EQ(sink.verified->verdict, Verdict::kNotTaken);
  EXPECT_EQ(r.error().detail, ErrorDetail::kBackOtherParameters);
  EXPECT_EQ(r.error().differing, 1);
  EXPECT_EQ(r.error().numbers.at(0), 20u) << "the byte the image tuned";
  EXPECT_EQ(Flash(), AsTaken(image)) << "the fault kept the old firmware";
}

// What the controller shows after the copy decides the verdict; each says it plainly.
TEST_F(UpdateTest, VerificationTellsWhatCameBack) {
  const std::string mount = dir / "boot";
  fs::create_directory(mount);
  test::FakeFinder finder;
  finder.mounted = {{.device = "/dev/sdq", .mountPoint = mount, .label = "CRP DISABLD"}};
  const auto good = test::CheckedImage(3, "NEW 2.0");
  auto badSum = good;
  badSum[0x100] ^= 0xFF;  // the stored word no longer matches the program
  // The same program and version with one parameter tuned: the checksum does not cover it.
  auto tuned = good;
  tuned[kImageParameterOffset + 7] ^= 0x55;
  // Another program whose checksum is whole, with the same parameters and version.
  const std::vector<uint8_t> otherProgram = [&] {
    FirmwareImage whole{};
    std::copy(badSum.begin(), badSum.end(), whole.begin());
    // The checksum is worked out again over the changed program, so this image passes its checksum
    // but has different program words, which gives the kBackOtherWords case.
    WriteLittleEndian(whole.data() + kImageChecksumOffset, ImageChecksum(whole));
    return std::vector<uint8_t>(whole.begin(), whole.end());
  }();
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    std::function<void()> onCopy;  // what the controller does with it
    Verdict verdict;
    ErrorDetail detail;
    std::string subject;  // the version the controller came back with, where it tells
  };
  const Case cases[] = {
      {"taken", good, [&] { sim.TakeImage(good); }, Verdict::kUpdated, ErrorDetail::kNone,
       "NEW 2.0"},
      {"never back", good, [] {}, Verdict::kNotBack, ErrorDetail::kNotBack, ""},
      {"checksum fails", badSum, [&] { sim.TakeImage(badSum); }, Verdict::kChecksumFails,
       ErrorDetail::kBackChecksumFails, "NEW 2.0"},
      {"old firmware back", good, [&] { sim.TakeImage(test::CheckedImage(3, "OLD 1.0")); },
       Verdict::kOtherVersion, ErrorDetail::kBackOtherVersion, "OLD 1.0"},
      {"parameters not taken", tuned, [&] { sim.TakeImage(good); }, Verdict::kNotTaken,
       ErrorDetail::kBackOtherParameters, ""},
      {"other program", good, [&] { sim.TakeImage(otherProgram); }, Verdict::kNotTaken,
       ErrorDetail::kBackOtherWords, ""},
      {"unprintable version", good, [&] { sim.TakeImage(test::CheckedImage(3, "OLD\xFF")); },
       Verdict::kOtherVersion, ErrorDetail::kBackOtherVersion, "OLD\\xFF"},
  };
  for (const Case& c : cases) {
    sim.Replug();
    sim.LoadFlash(sim::SimulatedController::FactoryImage());
    WriteFile(imagePath, c.image);
    // onCopy runs when the image is copied to the volume, so each case decides what the controller
    // comes back with; it captures c by reference, and c stays valid for the whole of its loop
    // pass.
    finder.onCopy = [&](const Volume&) { c.onCopy(); };
    test::StepSink s(clock);
    UpdateOptions options;
    // force lets the badSum image go past its checks and reach the copy, so the controller's own
    // checksum verdict can be tested.
    options.force = true;
    options.verifyWait = 7s;
    const Result<UpdateDone> r = Run(finder, s, options);
    ASSERT_TRUE(s.verified.has_value()) << c.name << ": " << Why(r);
    EXPECT_EQ(s.verified->verdict, c.verdict) << c.name;
    EXPECT_EQ(r.ok(), c.verdict == Verdict::kUpdated) << c.name;
    // When the verification records no failure, an Error with an empty second field is compared
    // instead, so the taken case checks its detail against kNone.
    const Error failure = s.verified->failure.value_or(Error{ErrorKind::kBadInput, {}});
    EXPECT_EQ(failure.detail, c.detail) << c.name;
    EXPECT_EQ(r.ok() ? ErrorDetail::kNone : r.error().detail, c.detail) << c.name;
    // On success the new version is read from the verification; on failure it comes from the
    // error's subject, which is empty for the parameter and program cases and escaped for the
    // unprintable one ("OLD\\xFF").
    const std::string& version =
        c.verdict == Verdict::kUpdated ? s.verified->version : failure.subject;
    EXPECT_TRUE(version.starts_with(c.subject)) << c.name << ": " << version;
    // The limit is the 15 s settle time, plus the 7 s verifyWait, plus 250 ms of margin; "never
    // back" must give up within it.
    EXPECT_LE(s.total, 15s + 7s + 250ms) << c.name << ": the wait for it is bounded";
  }

  // --no-verify ends with the copy and the settle time, without looking.
  sim.Replug();
  // Clearing onCopy means the controller takes nothing, which does not matter here because
  // verification is turned off.
  finder.onCopy = {};
  test::StepSink s(clock);
  UpdateOptions options;
  options.verify = false;
  const Result<UpdateDone> r = Run(finder, s, options);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_FALSE(r->verified.has_value());
  EXPECT_FALSE(s.verified.has_value());
  EXPECT_EQ(s.notes.back(), UpdateNote::kFinished);
  // Without verification the run ends right after the settle time, so the total is exactly 15 s
  // and no verdict is recorded.
  EXPECT_EQ(s.total, 15s);
}

// A controller left in its boot loader: nothing to back up, no entry report, the copy
// finishes the job.
TEST_F(UpdateTest, ControllerInItsBootLoaderIsRecoveredWithoutABackup) {
  const auto image = test::CheckedImage(9, "REC 3.1");
  WriteFile(imagePath, image);
  // A controller that is already in its boot loader has no parameter area to read, so the run must
  // skip the backup and the entry report and go straight to the copy.
  sim.inBootLoader = true;
  const size_t backupsBefore = ListBackups().size();
  const Result<UpdateDone> r = Run(simDisk, sink);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_FALSE(EntrySent());
  EXPECT_EQ(ListBackups().size(), backupsBefore);
  EXPECT_TRUE(r->backupPath.empty());
  EXPECT_TRUE(Told(sink, UpdateNote::kNothingToBackUp));
  EXPECT_TRUE(Told(sink, UpdateNote::kAlreadyInBootLoader));
  EXPECT_FALSE(Told(sink, UpdateNote::kEntering));
  EXPECT_EQ(sink.notes.back(), UpdateNote::kUpdated);
  // Nothing was read before the copy, so there is no earlier version to report.
  EXPECT_FALSE(r->verified->versionBefore.has_value()) << "nothing was read before";
  EXPECT_EQ(Flash(), AsTaken(image));
}

// A short image (forced past its checks) is all the boot loader gets: the rest of the
// flash is erased, and only the checksum words the controller keeps are written there.
TEST_F(UpdateTest, ForcedShortImageLeavesTheRestOfTheFlashErased) {
  // The image is shorter than the flash; the check below compares only the image's own length at
  // the start of the flash.
  const auto image = Pattern(0x7000, 8);
  WriteFile(imagePath, image);
  UpdateOptions options;
  options.force = true;
  const Result<UpdateDone> r = Run(simDisk, sink, options);
  ASSERT_TRUE(sink.verified.has_value()) << Why(r);
  const std::vector<uint8_t> flash = Flash();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
  for (size_t at = image.size(); at < flash.size(); ++at) {
    // The eight bytes from 0x7FF0 are left out of the erased check; the last comparison with
    // AsTaken covers what was written there.
    if (at >= 0x7FF0 && at < 0x7FF8) continue;
    ASSERT_EQ(flash[at], 0xFF) << "byte " << at;
  }
  EXPECT_EQ(Flash(), AsTaken(image));
}

// The simulated controller comes back only after its restart delay, counted on its clock.
TEST_F(UpdateTest, SimulatorRestartTakesItsDelay) {
  sim.TakeImage(test::CheckedImage(2), 2s);
  EXPECT_FALSE(ControllerOnBus(link));
  // At 1999 ms the controller is still away, and it comes back at exactly 2000 ms, so the delay is
  // counted to the millisecond on the fake clock.
  clock.now += 1999ms;
  EXPECT_FALSE(ControllerOnBus(link));
  clock.now += 1ms;
  EXPECT_TRUE(ControllerOnBus(link));
}

TEST(ListVolumes, MarksBootDisksAndUnmountedOnes) {
  test::FakeFinder finder;
  finder.mounted = {
      {.device = "/dev/sda1", .mountPoint = "/", .label = "root"},
      {.device = "/dev/sdb", .mountPoint = "/media/u/CRP DISABLD", .label = "CRP DISABLD"}};
  finder.unmounted = {{.device = "/dev/sdc", .mountPoint = "", .label = "CRP DISABLD"}};
  const std::vector<ListedVolume> listed = ListVolumes(finder);
  // Mounted volumes are listed first and then unmounted ones, in the finder's order; only the two
  // with the boot-disk label are marked as boot loaders.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_FALSE(listed[0].bootLoader);
  EXPECT_TRUE(listed[1].bootLoader && listed[1].mounted);
  EXPECT_TRUE(listed[2].bootLoader && !listed[2].mounted);
}

}  // namespace
}  // namespace touch

namespace touch {
namespace {

// A sink whose answers come from the test, keeping which steps began and the weight before each.
struct ScriptedUpdateSink final : UpdateSink {
  explicit ScriptedUpdateSink(test::FakeClock& clock) : clock(clock) {}
  // Waiting moves the fake clock at once, so steps that wait take no real time but their delays
  // still count.
  void Wait(std::chrono::milliseconds duration, std::string_view) override {
    clock.now += duration;
  }
  // Records each step as it begins, with the weight already done, so a test can check both the
  // order and the running total.
  void Begins(const UpdateStepInfo& info, int done) override {
    begun.emplace_back(info.step, done);
  }
  // Counts how many times the run asks about an image that failed its checks, and gives the answer
  // the test set.
  bool UseFailedImage(const ImageCheckResult&) override {
    ++asked;
    return useFailedImage;
  }
  test::FakeClock& clock;
  std::vector<std::pair<UpdateStep, int>> begun;
  bool useFailedImage = false;
  int asked = 0;
};

// The declared list run whole: every step once, in the list's order, each told the weight of
// the steps before it.
TEST_F(UpdateTest, TheDeclaredStepsRunInTheirOrderWithTheirWeights) {
  WriteFile(imagePath, test::CheckedImage(5));
  ScriptedUpdateSink script(clock);
  FirmwareUpdate update(link, simDisk, clock, script);
  // Start has to be called on the update before RunUpdateSteps runs the steps.
  update.Start();
  UpdatePlan plan;
  plan.imagePath = imagePath;
  plan.backupFolder = dir / "backups";
  const Result<UpdateDone> done = RunUpdateSteps(update, plan);
  ASSERT_TRUE(done.ok()) << done.message();
  ASSERT_EQ(script.begun.size(), kUpdateSteps.size());
  int weight = 0;
  // Step i must begin with the summed weight of steps 0 to i-1: the first step is told 0, and the
  // second is told the first step's weight.
  for (size_t i = 0; i < kUpdateSteps.size(); ++i) {
    EXPECT_EQ(script.begun[i].first, kUpdateSteps[i].step) << i;
    EXPECT_EQ(script.begun[i].second, weight) << i;
    weight += kUpdateSteps[i].weight;
  }
  // The weights of all steps add up to kUpdateWeight, so a front end's progress reaches full only
  // when the last step ends.
  EXPECT_EQ(weight, kUpdateWeight);
  ASSERT_TRUE(done->verified.has_value());
  EXPECT_TRUE(done->verified->ok());
  EXPECT_FALSE(done->backupPath.empty());
  EXPECT_EQ(Flash(), AsTaken(test::CheckedImage(5)));
}

// An image that fails a check is a question: No sends nothing, Yes updates with it.
TEST_F(UpdateTest, AnImageThatFailsItsChecksIsAskedAboutAndNoSendsNothing) {
  std::vector<uint8_t> image = test::CheckedImage(5);
  image[0x71FC] ^= 0xFF;  // the stored sum no longer matches
  WriteFile(imagePath, image);
  UpdatePlan plan;
  plan.imagePath = imagePath;
  plan.backupFolder = dir / "backups";
  for (const bool answer : {false, true}) {
    SCOPED_TRACE(answer ? "Yes" : "No");
    sim.ClearTranscript();
    ScriptedUpdateSink script(clock);
    script.useFailedImage = answer;
    FirmwareUpdate update(link, simDisk, clock, script);
    update.Start();
    const Result<UpdateDone> done = RunUpdateSteps(update, plan);
    EXPECT_EQ(script.asked, 1);
    if (!answer) {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.kind(), ErrorKind::kBadInput);
      // Answering No ends the run after the image check: nothing was sent to the controller, and
      // only one step began.
      EXPECT_TRUE(sim.transcript.empty());
      EXPECT_EQ(script.begun.size(), 1u);
    } else {
      // Answering Yes runs the whole update with the image that failed, so the entry report is
      // sent and the flash ends up holding that image.
      EXPECT_TRUE(EntrySent());
      EXPECT_EQ(Flash(), AsTaken(image));
    }
  }
}

}  // namespace
}  // namespace touch
