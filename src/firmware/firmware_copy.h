// Putting an image onto the boot-loader disk so that the boot loader reads it back whole:
// written in order with synchronous writes and flushed before anyone says it is done.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "device/link.h"
#include "device/waiter.h"
#include "firmware/boot_disk.h"
#include "firmware/clock.h"

namespace touch {

inline constexpr size_t kMaxFirmwareBytes = 0x8000;
inline constexpr std::chrono::milliseconds kAfterEntryWait{1500};
inline constexpr std::chrono::seconds kUpdateSettleTime{15};  // from boot-loader entry to "finish"

enum class CopyMethod {
  kDeleteAndCopy,  // delete firmware.bin, write test.bin (the default)
  kOverwrite,      // overwrite firmware.bin in place, no truncation
};

struct CopiedImage {
  std::string targetPath;  // the file written
  bool diskLeft = false;   // the disk left right after the write: the controller restarts
};

// The image as it will be copied: readable, 1..32768 bytes; else kBadInput naming the image
// (path; the file's own fault in subject) and what is wrong with it (detail, size).
[[nodiscard]] Result<std::vector<uint8_t>> LoadImageForCopy(const std::string& imagePath);

// The file the image goes to on the disk mounted at mountPoint (test.bin, or firmware.bin for
// kOverwrite).
[[nodiscard]] std::string CopyTargetPath(const std::string& mountPoint, CopyMethod method);

// Checks the image first (the disk is untouched when it is bad: kBadInput), then writes it to
// CopyTargetPath (a disk that cannot be reached or written: kFile, with the path, the
// system's errno and how far the write came).
[[nodiscard]] Result<CopiedImage> CopyImageToDisk(const std::string& imagePath,
                                                  const std::string& mountPoint,
                                                  CopyMethod method = CopyMethod::kDeleteAndCopy);

// What is still to wait so that kUpdateSettleTime has passed since entry (zero if it has).
[[nodiscard]] std::chrono::milliseconds RemainingSettleTime(
    std::chrono::steady_clock::time_point entry, std::chrono::steady_clock::time_point now);

// Whether a device with the link's ids enumerates now.
[[nodiscard]] bool ControllerOnBus(DeviceLink& link);

// How long a controller whose entry report failed is given to leave the bus, looked at every
// kDiskPollInterval. The entry report is the one report after which the controller resets: one
// that resets before the transfer's status stage fails the transfer although it took the report.
inline constexpr std::chrono::milliseconds kEntryDepartureWait{3000};

using AfterEntry = std::function<void()>;  // runs after the report, before the link closes
// The boot-loader entry report (kBootLoaderEntryReport) sent to device 0 with the link's ids.
// Fails with kNoDevice (kNoUsbDevice), kNoPermission (kNoUsbDevice, the fix in the message, or
// kOpenDeviceFailed), kRefused (kOpenDeviceFailed: the device is there but would not open),
// kBusy (kUpdateBusy) or kTransfer (kEntryReportFailed: the report itself failed and the
// controller is still there).
// A transfer that failed counts as entered when the controller then leaves the bus (watched
// for kEntryDepartureWait through waiter; without one, looked at once). afterEntry runs once
// entered, after the report. The link is closed either way.
[[nodiscard]] Status EnterBootLoader(DeviceLink& link, const AfterEntry& afterEntry = {},
                                     Waiter* waiter = nullptr);

// The volumes to inspect: the mounted ones, after giving an unmounted boot-loader disk a
// bounded time (kAutomountGrace) to be automounted and then asking for it to be mounted.
struct CollectedVolumes {
  std::vector<Volume> volumes;  // mounted, in mount-table order
  std::vector<Error> problems;  // a boot-loader disk that could not be mounted (MountError)
};
// What the collection tells as it goes: a disk waits to be mounted (mounted false), or was
// mounted (true; the volume's mountPoint says where).
using MountReport = std::function<void(const Volume& disk, bool mounted)>;
[[nodiscard]] CollectedVolumes CollectVolumes(BootDiskFinder& finder, Clock& clock, Waiter& waiter,
                                              const MountReport& note = {});

inline constexpr std::chrono::seconds kAutomountGrace{5};
inline constexpr std::chrono::milliseconds kDiskPollInterval{250};

// touchctl disks
struct ListedVolume {
  Volume volume;
  bool bootLoader = false;
  bool mounted = true;
};
[[nodiscard]] std::vector<ListedVolume> ListVolumes(BootDiskFinder& finder);
// Whether a boot-loader disk is attached now, mounted or not.
[[nodiscard]] bool BootDiskPresent(BootDiskFinder& finder);

}  // namespace touch
