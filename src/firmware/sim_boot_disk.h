// The simulator's boot-loader disk: while the simulated controller sits in its boot
// loader, a directory stands in for the mounted "CRP DISABLD" volume.
#pragma once

#include <string>

#include "device/sim/simulated_controller.h"
#include "firmware/boot_disk.h"

namespace touch {

class SimBootDiskFinder final : public BootDiskFinder {
 public:
  // diskDir is created on demand, holding firmware.bin (the simulated flash).
  SimBootDiskFinder(sim::SimulatedController& controller, std::string diskDir)
      : sim_(controller), dir_(std::move(diskDir)) {}

  std::vector<Volume> MountedVolumes() override;
  // Loads the written image (test.bin, else firmware.bin) into the flash and replugs.
  void AfterCopy(const Volume& volume) override;

  const std::string& diskDir() const { return dir_; }

 private:
  sim::SimulatedController& sim_;
  std::string dir_;
};

// "<flash file>.disk", or a directory under the temp dir for a memory-only flash.
[[nodiscard]] std::string SimDiskDirFor(const std::string& flashPath);

}  // namespace touch
