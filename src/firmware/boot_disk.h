// Mounted volumes and the boot-loader disk: the controller's boot loader shows up as a
// small removable disk whose label starts with "CRP DISABLD".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace touch {

inline constexpr std::string_view kBootLoaderLabel = "CRP DISABLD";  // 11 characters compared

struct Volume {
  std::string device;      // block device (/dev/sdb), or a made-up name for the simulator
  std::string mountPoint;  // empty when not mounted
  std::string label;       // empty when the volume has none or it could not be read
};

// The first 11 characters of the label are "CRP DISABLD"; more may follow.
[[nodiscard]] bool IsBootLoaderLabel(std::string_view label);

// Why a boot-loader disk could not be mounted: kNoDevice, the disk's device as subject.
[[nodiscard]] Error MountError(const Volume& disk, ErrorDetail why, int osError = 0,
                               std::string said = {});

class BootDiskFinder {
 public:
  virtual ~BootDiskFinder() = default;
  // Every mounted block-device filesystem, in mount-table order.
  virtual std::vector<Volume> MountedVolumes() = 0;
  // Block devices with a boot-loader label that nothing has mounted (yet).
  virtual std::vector<Volume> UnmountedBootDisks() { return {}; }
  // Mounts an unmounted boot-loader disk (udisks2, as file managers do); the mount point,
  // or nullopt with the reason in *why (MountError's).
  virtual std::optional<std::string> TryMount(const Volume& volume, Error* why) {
    if (why) *why = MountError(volume, ErrorDetail::kMountUnsupported);
    (void)volume;
    return std::nullopt;
  }
  // The image on this volume was written and flushed (the simulator reprograms itself here).
  virtual void AfterCopy(const Volume& volume) { (void)volume; }
};

// The real machine: /proc/self/mountinfo (read by libmount) for the mounts, libblkid (falling
// back to /dev/disk/by-label) for the labels, udisks2 over the system bus for mounting.
class SystemBootDiskFinder final : public BootDiskFinder {
 public:
  explicit SystemBootDiskFinder(std::string mountInfoPath = "/proc/self/mountinfo",
                                std::string byLabelDir = "/dev/disk/by-label");
  std::vector<Volume> MountedVolumes() override;
  std::vector<Volume> UnmountedBootDisks() override;
  std::optional<std::string> TryMount(const Volume& volume, Error* why) override;

 private:
  std::string mountInfoPath_;
  std::string byLabelDir_;
};

// Parses mountinfo text (through libmount) into the block-device mounts (source under /dev/),
// labels empty.
[[nodiscard]] std::vector<Volume> ParseMountInfo(std::string_view text);

}  // namespace touch
