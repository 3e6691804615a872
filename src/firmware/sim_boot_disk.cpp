#include "firmware/sim_boot_disk.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace touch {

namespace fs = std::filesystem;

std::vector<Volume> SimBootDiskFinder::MountedVolumes() {
  if (!sim_.inBootLoader) return {};
  std::error_code ec;
  fs::create_directories(dir_, ec);
  const fs::path firmware = fs::path(dir_) / "firmware.bin";
  // The boot loader shows the firmware it holds, as the real one does.
  if (!ec && !fs::exists(firmware, ec)) {
    std::ofstream out(firmware, std::ios::binary);
    out.write(reinterpret_cast<const char*>(sim_.flash().data()),
              static_cast<std::streamsize>(sim_.flash().size()));
  }
  if (ec) return {};
  return {
      Volume{.device = "sim:" + dir_, .mountPoint = dir_, .label = std::string(kBootLoaderLabel)}};
}

void SimBootDiskFinder::AfterCopy(const Volume& volume) {
  fs::path written = fs::path(volume.mountPoint) / "test.bin";
  std::error_code ec;
  if (!fs::exists(written, ec)) written = fs::path(volume.mountPoint) / "firmware.bin";
  std::ifstream in(written, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  if (!in.eof() && in.fail()) return;
  std::array<uint8_t, sim::kFlashSize> image;
  image.fill(0xFF);
  std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
  sim_.LoadFlash(image);
  // The boot loader restarts into the new firmware: the disk goes, the HID device returns.
  fs::remove_all(dir_, ec);
  sim_.Replug();
}

std::string SimDiskDirFor(const std::string& flashPath) {
  if (!flashPath.empty()) return flashPath + ".disk";
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  return ((ec ? fs::path("/tmp") : temp) / "touch-sim-boot-disk").string();
}

}  // namespace touch
