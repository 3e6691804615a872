// The update without the window (touchctl update), against the simulated controller.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/pages/firmware_page.h"
#include "app/pages/map_form.h"
#include "device/sim/simulated_controller.h"
#include "fakes.h"
#include "firmware/firmware_copy.h"
#include "firmware/sim_boot_disk.h"
#include "support/firmware_image.h"
#include "support/temp_dir.h"

namespace touch {
namespace {

using namespace std::chrono_literals;
using test::Pattern;
using test::ReadFile;
using test::WriteFile;
namespace fs = std::filesystem;

// Wires a SimulatedController into a DeviceLink, with a fake clock, a waiter that advances it, and
// a simulated boot disk under the temporary directory; Run records each progress step it reports.
class UpdateTest : public testing::Test {
 protected:
  UpdateResult Run(BootDiskFinder& finder, Waiter& waiter,
                   CopyMethod method = CopyMethod::kDeleteAndCopy) {
    // diskWait bounds the wait for the boot disk to appear; the failure cases expect the "within
    // 20 s" reason and at most 22 s of waiting in total.
    const UpdateOptions options{.imagePath = imagePath, .diskWait = 20s, .method = method};
    return RunFirmwareUpdate(link, finder, clock, waiter, options,
                             [this](std::string_view step) { steps.emplace_back(step); });
  }

  // dir is declared before simDisk and imagePath because members are built in declaration order
  // and both paths are taken from dir.
  test::TempDir dir;
  sim::SimulatedController sim;
  DeviceLink link{sim};
  test::FakeClock clock;
  test::ClockWaiter waiter{clock};
  SimBootDiskFinder simDisk{sim, dir / "flash.bin.disk"};
  std::string imagePath = dir / "new.bin";
  std::vector<std::string> steps;
};

TEST_F(UpdateTest, SimulatorTakesTheImageAndComesBack) {
  const auto image = test::CheckedImage(5);
  WriteFile(imagePath, image);
  for (CopyMethod method : {CopyMethod::kDeleteAndCopy, CopyMethod::kOverwrite}) {
    // Reloading the factory flash and resetting the waited total make each copy method start from
    // the same state.
    sim.LoadFlash(sim::SimulatedController::FactoryImage());
    waiter.total = 0ms;
    steps.clear();
    const UpdateResult r = Run(simDisk, waiter, method);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(std::equal(image.begin(), image.end(), sim.flash().begin()));
    EXPECT_FALSE(sim.inBootLoader) << "replugged after the copy";
    EXPECT_FALSE(fs::exists(simDisk.diskDir())) << "the disk goes with the restart";
    // The expected 15 s is 1.5 s after boot-loader entry plus the rest of the 15 s after the copy.
    EXPECT_EQ(waiter.total, 15s) << "1.5 s after entry, the rest of the 15 s after the copy";
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "Update firmware finish !");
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
    const char* reason;
    bool entrySent;
  };
  // entrySent records whether anything reached the controller: the empty image, the image that
  // fails the size check and the absent controller stop before any message is sent.
  const Case cases[] = {
      {"empty image", {}, [] {}, &simDisk, true, "is empty", false},
      {"no controller", test::CheckedImage(1), [this] { sim.faults.absent = true; }, &simDisk, true,
       "No controller", false},
      {"no disk", test::CheckedImage(1), [] {}, &nothing, true, "appeared within 20 s", true},
      {"clock stands still", test::CheckedImage(1), [] {}, &nothing, false, "appeared within 20 s",
       true},
      {"image fails a check", {1, 2}, [] {}, &simDisk, true, "fails the size check", false},
  };
  for (const Case& c : cases) {
    // Replugging, clearing the faults and clearing the transcript keep one case's controller state
    // from leaking into the next.
    sim.Replug();
    sim.faults = {};
    sim.ClearTranscript();
    WriteFile(imagePath, c.image);
    c.arrange();
    // With clockAdvances false the waiter does not move the clock, and the update must still end
    // with the 20 s reason.
    test::ClockWaiter w(clock, c.clockAdvances);
    const UpdateResult r = Run(*c.finder, w);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.name << ": " << r.reason;
    EXPECT_EQ(!sim.transcript.empty(), c.entrySent) << c.name;
    EXPECT_LE(w.total, 22s) << c.name;
  }
}

// The window's two clicks against the simulator, as touch-utility --sim runs them.
TEST_F(UpdateTest, WindowFlowWithSimulator) {
  // The image is 0x7000 bytes, so flash at 0x7000 just past it shows whether the rest of the flash
  // was erased.
  const auto image = Pattern(0x7000, 8);
  WriteFile(imagePath, image);
  Session session(link, GeneralSettings{});
  MapForm form;
  // Each wait the page asks for advances the fake clock, so its timed steps pass without real
  // delay.
  form.onWait = [this](std::chrono::milliseconds d, std::string_view) { clock.now += d; };
  form.texts["Button14"] = "Connect";
  form.texts["Edit174"] = imagePath;
  FirmwarePage page(session, form, simDisk, clock);
  // The button is clicked twice, starting from its "Connect" caption, and each click must succeed.
  ASSERT_TRUE(page.Button14Click().ok());
  ASSERT_TRUE(page.Button14Click().ok());
  EXPECT_EQ(form.messages, std::vector<std::string>{"Update firmware finish !"});
  EXPECT_EQ(form.waited, 15s);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), sim.flash().begin()));
  EXPECT_EQ(sim.flash()[0x7000], 0xFF) << "the rest of the flash is erased";
  EXPECT_FALSE(sim.inBootLoader);
  // The first line of Memo1 names the boot disk's directory with the "CRP DISABLD" label.
  EXPECT_EQ(form.lines["Memo1"].front(), simDisk.diskDir() + " CRP DISABLD");
}

// Mounted volumes are listed first in the order given, then the unmounted one; only the two
// labelled "CRP DISABLD" are marked as boot loaders.
TEST(ListVolumes, MarksBootDisksAndUnmountedOnes) {
  test::FakeFinder finder;
  finder.mounted = {
      {.device = "/dev/sda1", .mountPoint = "/", .label = "root"},
      {.device = "/dev/sdb", .mountPoint = "/media/u/CRP DISABLD", .label = "CRP DISABLD"}};
  finder.unmounted = {{.device = "/dev/sdc", .mountPoint = "", .label = "CRP DISABLD"}};
  const std::vector<ListedVolume> listed = ListVolumes(finder);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_FALSE(listed[0].bootLoader);
  EXPECT_TRUE(listed[1].bootLoader && listed[1].mounted);
  EXPECT_TRUE(listed[2].bootLoader && !listed[2].mounted);
}

}  // namespace
}  // namespace touch
