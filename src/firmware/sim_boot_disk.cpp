/*
 * Backs the simulator's boot-loader disk with a private directory. MountedVolumes reports that
 * directory as a single volume only while the simulated controller is in its boot loader, seeding
 * firmware.bin from the simulated flash. AfterCopy reads back the written file, removes the folder
 * and hands the bytes to the controller. Prepare either makes a fresh temp folder or vets the
 * given one with CheckPrivateDir. madeTemp_ decides whether the destructor removes the folder and
 * whether AfterCopy forgets its name.
 */
#include "firmware/sim_boot_disk.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/replace_file.h"

namespace touch {

namespace fs = std::filesystem;

SimBootDiskFinder::~SimBootDiskFinder() {
  std::error_code ec;
  // Only a folder this finder made is removed here; a folder named by the caller stays.
  if (madeTemp_) fs::remove_all(dir_, ec);
}

bool SimBootDiskFinder::Prepare() {
  if (dir_.empty()) {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    // /tmp stands in when the temp directory cannot be found; mkdtemp replaces the XXXXXX tail in
    // place, which is why the pattern is a writable string.
    std::string pattern = ((ec ? fs::path("/tmp") : temp) / "touch-sim-disk-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return false;  // mkdtemp makes it 0700
    dir_ = pattern;
    madeTemp_ = true;
    return true;
  }
  // A given folder is made when missing and is vetted again on every call, so a folder replaced or
  // opened up between calls is caught.
  return CheckPrivateDir(dir_, true).empty();
}

std::vector<Volume> SimBootDiskFinder::MountedVolumes() {
  if (!sim_.inBootLoader || !Prepare()) return {};
  const std::string firmware = (fs::path(dir_) / "firmware.bin").string();
  // The boot loader shows the firmware it holds, as the real one does.
  struct stat st {};
  // The flash is written in only when nothing is at that name, so a firmware.bin already there is
  // left as it is; a failed write hides the disk altogether.
  if (::lstat(firmware.c_str(), &st) != 0 && !ReplaceFile(firmware, sim_.flash()).ok()) return {};
  return {
      Volume{.device = "sim:" + dir_, .mountPoint = dir_, .label = std::string(kBootLoaderLabel)}};
}

void SimBootDiskFinder::AfterCopy(const Volume& volume) {
  fs::path written = fs::path(volume.mountPoint) / "test.bin";
  std::error_code ec;
  // test.bin wins when both exist, as kDeleteAndCopy writes it; otherwise the overwritten
  // firmware.bin is read.
  if (!fs::exists(written, ec)) written = fs::path(volume.mountPoint) / "firmware.bin";
  std::ifstream in(written, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  // A read that failed before end-of-file leaves both the folder and the controller untouched.
  if (!in.eof() && in.fail()) return;
  // The boot loader restarts into the new firmware: the disk goes, the HID device returns
  // after the restart delay.
  fs::remove_all(dir_, ec);
  if (madeTemp_) {
    dir_.clear();  // the next boot loader gets a fresh folder, not a name others have seen
    madeTemp_ = false;
  }
  const auto* first = reinterpret_cast<const uint8_t*>(bytes.data());
  sim_.TakeImage(std::span<const uint8_t>(first, bytes.size()));
}

std::string SimDiskDirFor(const std::string& flashPath) {
  // For a flash at a/b.bin the disk is a/b.bin.disk.
  return flashPath.empty() ? std::string() : flashPath + ".disk";
}

std::string CheckPrivateDir(const std::string& dir, bool create) {
  const std::string refused = "The simulator's boot-loader folder " + dir;
  const std::string fix = ": remove it, or give --sim a flash file in a folder of your own.";
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    // Only a missing folder (ENOENT) goes on; any other lstat error refuses it.
    if (errno != ENOENT) return refused + " cannot be checked (" + std::strerror(errno) + ")" + fix;
    if (!create) return {};
    // EEXIST covers a folder made between the lstat and the mkdir; the second lstat then checks
    // whatever is actually there.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return refused + " cannot be made (" + std::strerror(errno) + ")" + fix;
    if (::lstat(dir.c_str(), &st) != 0) return refused + " cannot be checked" + fix;
  }
  // lstat does not follow links, so a link, even one to a folder, fails here as not a folder.
  if (!S_ISDIR(st.st_mode)) return refused + " is not a folder" + fix;
  if (st.st_uid != ::geteuid()) return refused + " belongs to another user" + fix;
  // Group or other access on a folder of our own is taken away with chmod instead of refusing the
  // folder.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return refused + " cannot be made private (" + std::strerror(errno) + ")" + fix;
  return {};
}

}  // namespace touch
