/*
 * Tests the three ways the boot-disk code finds volumes. A label check passes only an exact
 * prefix. A parser turns mountinfo text into device and mount-point pairs. A system finder joins a
 * mountinfo file with a folder of by-label links. The finder test builds a fake /dev and link
 * folder inside a temporary directory, so no real disk is read, and it also checks a device that
 * has a boot-loader label but appears in no mount line.
 */
#include "firmware/boot_disk.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace touch {
namespace {

// The cases show that the match is case-sensitive, starts at the first character with no trimming,
// and ignores anything after the eleventh character; a ten-character label or an empty one fails.
TEST(BootLoaderLabel, FirstElevenCharactersDecide) {
  struct Case {
    const char* label;
    bool matches;
  };
  const Case cases[] = {
      {"CRP DISABLD", true},   {"CRP DISABLD2", true}, {"CRP DISABLD   x", true},
      {"CRP DISABLE", false},  {"crp disabld", false}, {"XRP DISABLD", false},
      {"CRP  DISABLD", false}, {"CRP DISABL", false},  {"", false},
      {" CRP DISABLD", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsBootLoaderLabel(c.label), c.matches) << '"' << c.label << '"';
}

// Seven lines give three volumes. The proc line has no /dev source, the bind mount's root is
// /home/x, the second /dev/sdb mount is dropped, and the garbage line is skipped. The \040 in a
// mount point becomes a space.
TEST(MountInfo, BlockDeviceRootsOnlyWithEscapesUndone) {
  const char* text =
      "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
      "30 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "41 30 8:17 / /media/user/CRP\\040DISABLD rw,nosuid,nodev shared:7 master:2 - vfat /dev/sdb "
      "rw,fmask=0022\n"
      "42 30 8:1 /home/x /srv/bind rw - ext4 /dev/sda1 rw\n"
      "43 30 7:0 / /mnt/loop rw - vfat /dev/loop0 rw\n"
      "44 30 8:17 / /mnt/again rw - vfat /dev/sdb rw\n"
      "garbage line\n";
  const std::vector<Volume> volumes = ParseMountInfo(text);
  ASSERT_EQ(volumes.size(), 3u);
  EXPECT_EQ(volumes[0].device, "/dev/sda1");
  EXPECT_EQ(volumes[0].mountPoint, "/");
  EXPECT_EQ(volumes[1].device, "/dev/sdb");
  EXPECT_EQ(volumes[1].mountPoint, "/media/user/CRP DISABLD");
  EXPECT_EQ(volumes[2].mountPoint, "/mnt/loop");
}

// Labels come from udev's by-label links when the device itself cannot be probed.
TEST(SystemFinder, LabelsFromByLabelLinksAndUnmountedBootDisks) {
  test::TempDir dir;
  const auto dev = dir.path() / "dev";
  const auto byLabel = dir.path() / "by-label";
  std::filesystem::create_directories(dev);
  std::filesystem::create_directories(byLabel);
  for (const char* name : {"sdb", "sdc", "sdd"}) test::WriteFile((dev / name).string(), {});
  // By-label names write a space as \x20, so the finder must undo that to report "CRP DISABLD";
  // sdd has a boot-loader label but no mount line.
  std::filesystem::create_symlink(dev / "sdb", byLabel / "CRP\\x20DISABLD");
  std::filesystem::create_symlink(dev / "sdc", byLabel / "DATA");
  std::filesystem::create_symlink(dev / "sdd", byLabel / "CRP\\x20DISABLD\\x20B");
  // Sources outside /dev are ignored, so the fake devices are reached through /dev/../<dir>.
  const std::string prefix = "/dev/.." + dev.string();
  std::ofstream(dir / "mountinfo") << "50 1 8:16 / /mnt/a rw - vfat " << prefix << "/sdb rw\n"
                                   << "51 1 8:32 / /mnt/b rw - ext4 " << prefix << "/sdc rw\n";

  // Both the mountinfo file and the link folder are passed in, so the finder reads only what this
  // test wrote.
  SystemBootDiskFinder finder(dir / "mountinfo", byLabel.string());
  const std::vector<Volume> mounted = finder.MountedVolumes();
  ASSERT_EQ(mounted.size(), 2u);
  EXPECT_EQ(mounted[0].label, "CRP DISABLD");
  EXPECT_EQ(mounted[0].mountPoint, "/mnt/a");
  EXPECT_EQ(mounted[1].label, "DATA");

  const std::vector<Volume> unmounted = finder.UnmountedBootDisks();
  ASSERT_EQ(unmounted.size(), 1u);
  EXPECT_EQ(unmounted[0].device, (dev / "sdd").string());
  EXPECT_EQ(unmounted[0].label, "CRP DISABLD B");
}

}  // namespace
}  // namespace touch
