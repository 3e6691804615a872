// The simulator's boot-loader folder: private to us, made 0700, another's refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "device/sim/simulated_controller.h"
#include "firmware/sim_boot_disk.h"
#include "support/temp_dir.h"

namespace touch {
namespace {

namespace fs = std::filesystem;

// Returns only the permission bits, or 0 when lstat fails. lstat reads a symlink's own mode
// without following it.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(SimDiskFolder, IsMadePrivateAndRefusedWhenNotOurs) {
  test::TempDir dir;
  const std::string missing = dir / "new.disk";
  // With false, a missing folder passes and nothing is created; with true, the folder is made at
  // 0700.
  EXPECT_EQ(CheckPrivateDir(missing, false), "");
  EXPECT_FALSE(fs::exists(missing)) << "checking alone makes nothing";
  EXPECT_EQ(CheckPrivateDir(missing, true), "");
  EXPECT_EQ(ModeOf(missing), 0700u);

  const std::string open = dir / "open.disk";
  fs::create_directory(open);
  // A folder that is ours but open to everyone is not refused; it is narrowed to 0700.
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  EXPECT_EQ(CheckPrivateDir(open, true), "");
  EXPECT_EQ(ModeOf(open), 0700u) << "ours, but closed to others before use";

  const std::string link = dir / "link.disk";
  // A symlink is refused even when it points to a valid private folder.
  fs::create_directory_symlink(missing, link);
  EXPECT_NE(CheckPrivateDir(link, true).find("is not a folder"), std::string::npos);

  // Only root can give the folder to another owner, so this case runs only as root.
  if (::geteuid() == 0) {
    const std::string theirs = dir / "theirs.disk";
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_NE(CheckPrivateDir(theirs, true).find("belongs to another user"), std::string::npos);
  }
}

TEST(SimDiskFolder, AMemoryFlashGetsAFreshPrivateFolderThatGoesWithTheFinder) {
  sim::SimulatedController sim;
  sim.inBootLoader = true;
  std::string made;
  {
    SimBootDiskFinder finder(sim, SimDiskDirFor(""));
    const std::vector<Volume> volumes = finder.MountedVolumes();
    ASSERT_EQ(volumes.size(), 1u);
    made = volumes[0].mountPoint;
    EXPECT_EQ(ModeOf(made), 0700u);
    EXPECT_TRUE(fs::exists(fs::path(made) / "firmware.bin"));
    // A second finder built the same way gets a different folder.
    SimBootDiskFinder other(sim, SimDiskDirFor(""));
    EXPECT_NE(other.MountedVolumes().at(0).mountPoint, made) << "never a shared fixed name";
  }
  // Leaving the scope destroys the finder, and its folder goes with it.
  EXPECT_FALSE(fs::exists(made));
}

}  // namespace
}  // namespace touch
