/*
 * Builds and removes the boot loader's disk for the uhid tests by running shell commands.
 * ShowLoopBootDisk creates a 2 MB vfat image next to the folder, loop-mounts it there and writes
 * the simulator's flash as firmware.bin. CopiedImage returns test.bin only when it has the full
 * flash size and no process holds it open. HideLoopBootDisk unmounts the disk and deletes the
 * image.
 */
#include "loop_boot_disk.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace touch::test {
namespace {

namespace fs = std::filesystem;

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

bool ShowLoopBootDisk(sim::SimulatedController& sim, const std::string& folder, std::string* why) {
  const std::string image = folder + ".img";
  fs::create_directories(folder);
  // The commands are chained with &&, so a failure at any step makes system return nonzero and
  // reports the disk as unavailable.
  if (!Shell("truncate -s 2M " + Quote(image) + " && mkfs.vfat -n 'CRP DISABLD' " + Quote(image) +
             " >/dev/null && mount -o loop " + Quote(image) + " " + Quote(folder))) {
    *why = "cannot make and mount the boot-loader disk";
    return false;
  }
  std::ofstream(folder + "/firmware.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(sim.flash().data()),
             static_cast<std::streamsize>(sim.flash().size()));
  // sync pushes firmware.bin through the loop device into the image before the disk is announced.
  Shell("sync");
  return true;
}

std::vector<uint8_t> CopiedImage(const std::string& folder) {
  const fs::path target = fs::path(folder) / "test.bin";
  std::error_code ec;
  const auto size = fs::file_size(target, ec);
  // A file of any other size, including a copy still growing, counts as not yet copied.
  if (ec || size != sim::kFlashSize) return {};
  // The copy ends with fsync and close; a writer still holding it open shows in /proc.
  const fs::path canonical = fs::canonical(target, ec);
  // Scanning every process's open descriptors for the canonical path finds a writer that has not
  // yet closed the file, and the copy is reported as incomplete.
  for (const auto& process : fs::directory_iterator("/proc", ec)) {
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", ec)) {
      if (fs::read_symlink(fd.path(), ec) == canonical) return {};
    }
  }
  std::ifstream in(target, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void HideLoopBootDisk(const std::string& folder) {
  // A lazy unmount is the fallback when the disk is still busy, so the image can be removed
  // anyway.
  if (!Shell("umount " + Quote(folder))) Shell("umount -l " + Quote(folder));
  fs::remove(folder + ".img");
}

}  // namespace touch::test
