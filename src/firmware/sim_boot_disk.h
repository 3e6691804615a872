// The simulator's boot-loader disk: while the simulated controller sits in its boot
// loader, a directory stands in for the mounted "CRP DISABLD" volume.
#pragma once

#include <string>

#include "device/sim/simulated_controller.h"
#include "firmware/boot_disk.h"

namespace touch {

class SimBootDiskFinder final : public BootDiskFinder {
 public:
  // diskDir is created on demand, private to us (0700), holding firmware.bin (the simulated
  // flash); a folder of that name that is not ours is never used. An empty diskDir stands for
  // a fresh private folder under the temp dir, removed when the finder goes.
  SimBootDiskFinder(sim::SimulatedController& controller, std::string diskDir)
      : sim_(controller), dir_(std::move(diskDir)) {}
  ~SimBootDiskFinder() override;
  SimBootDiskFinder(const SimBootDiskFinder&) = delete;
  SimBootDiskFinder& operator=(const SimBootDiskFinder&) = delete;

  std::vector<Volume> MountedVolumes() override;
  // The simulated boot loader takes the written image (test.bin, else firmware.bin) and
  // restarts into it (SimulatedController::TakeImage).
  void AfterCopy(const Volume& volume) override;

  const std::string& diskDir() const { return dir_; }

 private:
  // The folder, made when missing; false when it cannot be made or is not ours.
  bool Prepare();

  sim::SimulatedController& sim_;
  std::string dir_;
  bool madeTemp_ = false;  // dir_ is a folder of our own under the temp dir
};

// "<flash file>.disk", or "" (a fresh private folder) for a memory-only flash.
[[nodiscard]] std::string SimDiskDirFor(const std::string& flashPath);

// "" when dir is missing or a folder that only we may use (one of ours with wider access is
// closed to 0700 first; create makes a missing one, 0700); else the sentence saying why the
// simulator will not use it. Another user's folder, or a link, could lead our writes anywhere.
[[nodiscard]] std::string CheckPrivateDir(const std::string& dir, bool create);

}  // namespace touch
