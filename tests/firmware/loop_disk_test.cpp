// The whole update against a real FAT filesystem labelled "CRP DISABLD", found through the
// mount table and libblkid: needs root, mkfs.vfat and loop devices.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include "device/sim/simulated_controller.h"
#include "firmware/firmware_copy.h"
#include "support/firmware_fakes.h"
#include "support/firmware_image.h"
#include "support/temp_dir.h"
#include "support/update_sink.h"

namespace touch {
namespace {

using namespace std::chrono_literals;
using test::Pattern;
using test::ReadFile;
using test::WriteFile;
namespace fs = std::filesystem;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The command's output, for a skip reason that says what the machine refused.
std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    ::pclose(pipe);
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Only the volume this test made, so a real boot-loader disk on the machine is never written.
class OnlyUnder final : public BootDiskFinder {
 public:
  OnlyUnder(BootDiskFinder& real, std::string mountPoint)
      : real_(real), mountPoint_(std::move(mountPoint)) {}
  std::vector<Volume> MountedVolumes() override {
    std::vector<Volume> mine;
    for (Volume& v : real_.MountedVolumes())
      if (v.mountPoint == mountPoint_) mine.push_back(std::move(v));
    return mine;
  }

 private:
  BootDiskFinder& real_;
  std::string mountPoint_;
};

// Unmounts on every way out of the test, failures included; the loop device goes with it.
class LoopMount {
 public:
  LoopMount(const std::string& image, const std::string& mountPoint) : mountPoint_(mountPoint) {
    error_ = Output("mount -o loop " + Quote(image) + " " + Quote(mountPoint));
    mounted_ = Shell("mountpoint -q " + Quote(mountPoint));
  }
  ~LoopMount() {
    if (mounted_ && !Shell("umount " + Quote(mountPoint_)))
      (void)Shell("umount -l " + Quote(mountPoint_));
  }
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string mountPoint_;
  bool mounted_ = false;
  std::string error_;
};

TEST(LoopDisk, WholeUpdateThroughMountTableAndBlkid) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to loop-mount a FAT image";
  if (!Shell("command -v mkfs.vfat")) GTEST_SKIP() << "mkfs.vfat is missing (install dosfstools)";
  if (!fs::exists("/dev/loop-control"))
    GTEST_SKIP() << "no loop devices here (/dev/loop-control missing)";

  test::TempDir dir;
  const std::string image = dir / "disk.img";
  const std::string mountPoint = dir / "mnt";
  fs::create_directory(mountPoint);
  ASSERT_TRUE(Shell("truncate -s 2M " + Quote(image)));
  ASSERT_TRUE(Shell("mkfs.vfat -n 'CRP DISABLD' " + Quote(image)));
  std::optional<LoopMount> mount(std::in_place, image, mountPoint);
  if (!mount->mounted() && mount->error().find("unknown filesystem type") != std::string::npos &&
      Shell("command -v mkfs.ext2")) {
    // A kernel without FAT (some containers) still shows the finder and the copy at work:
    // the label and the mount table are what they look at, not the filesystem type.
    std::cout
        << "[   NOTE   ] this kernel cannot mount FAT; using an ext2 image labelled CRP DISABLD\n";
    mount.reset();
    ASSERT_TRUE(Shell("mkfs.ext2 -q -F -L 'CRP DISABLD' " + Quote(image)));
    mount.emplace(image, mountPoint);
  }
  if (!mount->mounted()) GTEST_SKIP() << "mount -o loop is not possible here: " << mount->error();

  SystemBootDiskFinder real;
  OnlyUnder finder(real, mountPoint);
  const std::vector<Volume> seen = finder.MountedVolumes();
  ASSERT_EQ(seen.size(), 1u) << "the loop mount is not in /proc/self/mountinfo";
  EXPECT_EQ(seen[0].label, "CRP DISABLD");
  EXPECT_TRUE(seen[0].device.starts_with("/dev/loop")) << seen[0].device;

  const auto oldFirmware = Pattern(0x8000, 0x33);
  const auto newFirmware = test::CheckedImage(0x44);
  const std::string firmwareBin = mountPoint + "/firmware.bin";
  WriteFile(firmwareBin, oldFirmware);
  WriteFile(dir / "new.bin", newFirmware);
  WriteFile(dir / "empty.bin", {});

  sim::SimulatedController sim;
  DeviceLink link(sim);
  test::FakeClock clock;
  test::StepSink sink(clock);
  ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  const auto update = [&](const std::string& imagePath) {
    sim.Replug();
    // Nothing brings the simulated controller back from this disk: there is nothing to verify.
    UpdateOptions options;
    options.imagePath = imagePath;
    options.verify = false;
    return RunFirmwareUpdate(link, finder, clock, sink, options);
  };

  // A bad image first: the disk keeps its firmware.
  const Result<UpdateDone> bad = update(dir / "empty.bin");
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(ReadFile(firmwareBin), oldFirmware);
  EXPECT_FALSE(fs::exists(mountPoint + "/test.bin"));

  const Result<UpdateDone> good = update(dir / "new.bin");
  ASSERT_TRUE(good.ok()) << good.message();
  EXPECT_TRUE(sim.inBootLoader);
  EXPECT_FALSE(fs::exists(firmwareBin));
  EXPECT_EQ(ReadFile(mountPoint + "/test.bin"), newFirmware);

  // The copy-time check also guards the disk itself, not only the update's first look.
  WriteFile(firmwareBin, oldFirmware);
  const Result<CopiedImage> refused = CopyImageToDisk(dir / "empty.bin", mountPoint);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.kind(), ErrorKind::kBadInput);
  EXPECT_EQ(ReadFile(firmwareBin), oldFirmware);
}

}  // namespace
}  // namespace touch
