#include "firmware/firmware_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/file_io.h"
#include "device/result_codes.h"

namespace touch {

namespace {

namespace fs = std::filesystem;

constexpr size_t kWriteChunk = 512;  // one sector per synchronous write, strictly in order

// The disk is gone when its mount point no longer leads to the same filesystem, or the
// block device under that filesystem has left the system.
bool DiskGone(const std::string& mountPoint, dev_t deviceBefore) {
  struct stat st {};
  if (::stat(mountPoint.c_str(), &st) != 0 || st.st_dev != deviceBefore) return true;
  const std::string sysfs = "/sys/dev/block/" + std::to_string(major(deviceBefore)) + ":" +
                            std::to_string(minor(deviceBefore));
  std::error_code ec;
  // Filesystems without a block device (anonymous major 0) cannot vanish this way.
  return major(deviceBefore) != 0 && !fs::exists(sysfs, ec) && !ec;
}

std::vector<Volume> BootVolumes(const std::vector<Volume>& volumes) {
  std::vector<Volume> boot;
  std::copy_if(volumes.begin(), volumes.end(), std::back_inserter(boot),
               [](const Volume& v) { return IsBootLoaderLabel(v.label); });
  return boot;
}

}  // namespace

Result<std::vector<uint8_t>> LoadImageForCopy(const std::string& imagePath) {
  const auto fail = [&](ErrorDetail why, uint64_t size = 0, std::string subject = {}) {
    Error error{.kind = ErrorKind::kBadInput, .message = {}, .detail = why};
    error.path = imagePath;
    error.size = size;
    error.subject = std::move(subject);
    return error;
  };
  if (imagePath.empty()) return fail(ErrorDetail::kCopyNoImage);
  // One byte more than allowed tells an oversized file without reading all of it.
  std::vector<uint8_t> bytes;
  uint64_t fileSize = 0;
  if (std::string reason = ReadFileHead(imagePath, kMaxFirmwareBytes + 1, &bytes, &fileSize);
      !reason.empty()) {
    return fail(ErrorDetail::kCopyUnreadable, 0, std::move(reason));
  }
  if (bytes.empty()) return fail(ErrorDetail::kCopyEmpty);
  if (bytes.size() > kMaxFirmwareBytes) {
    return fail(ErrorDetail::kCopyTooLarge, std::max<uint64_t>(fileSize, bytes.size()));
  }
  return bytes;
}

std::string CopyTargetPath(const std::string& mountPoint, CopyMethod method) {
  return (fs::path(mountPoint) / (method == CopyMethod::kOverwrite ? "firmware.bin" : "test.bin"))
      .string();
}

Result<CopiedImage> CopyImageToDisk(const std::string& imagePath, const std::string& mountPoint,
                                    CopyMethod method) {
  CopiedImage out{.targetPath = CopyTargetPath(mountPoint, method), .diskLeft = false};
  const std::string firmwarePath = CopyTargetPath(mountPoint, CopyMethod::kOverwrite);
  const auto failed = [](ErrorDetail why, const std::string& path, int osError) {
    Error error{.kind = ErrorKind::kFile, .message = {}, .detail = why};
    error.path = path;
    error.osError = osError;
    return error;
  };

  // Everything is checked before the disk is touched: a bad image must not cost the
  // controller the firmware it has.
  const Result<std::vector<uint8_t>> loaded = LoadImageForCopy(imagePath);
  if (!loaded.ok()) return loaded.error();
  const std::vector<uint8_t>& image = *loaded;
  struct stat disk {};
  if (::stat(mountPoint.c_str(), &disk) != 0) {
    return failed(ErrorDetail::kDiskUnreachable, mountPoint, errno);
  }

  // A boot loader's disk holds no links: one there was put by someone else.
  int flags = O_WRONLY | O_CLOEXEC | O_SYNC | O_NOFOLLOW;
  if (method == CopyMethod::kDeleteAndCopy) {
    // The boot loader takes the newest image; whether a firmware.bin was there is not our concern.
    (void)::unlink(firmwarePath.c_str());
    // The deletion goes to the medium before the first sector of the new image does.
    UniqueFd directory(::open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) (void)::fsync(directory.get());
    flags |= O_CREAT | O_TRUNC;
  }
  // Overwrite keeps the boot loader's own file and its length: no O_CREAT, no O_TRUNC.
  UniqueFd fd(::open(out.targetPath.c_str(), flags, 0644));
  if (fd.get() < 0) {
    const int e = errno;
    if (method == CopyMethod::kOverwrite && e == ENOENT) {
      return failed(ErrorDetail::kNothingToOverwrite, mountPoint, e);
    }
    return failed(ErrorDetail::kCopyNotOpened, out.targetPath, e);
  }

  // In order, a sector at a time, each write on the medium before the next starts: the
  // boot loader places the image by the order its sectors arrive.
  size_t done = 0;
  while (done < image.size()) {
    const size_t want = std::min(kWriteChunk, image.size() - done);
    const ssize_t n = ::write(fd.get(), image.data() + done, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Error stopped = failed(ErrorDetail::kCopyStopped, out.targetPath, n < 0 ? errno : 0);
      stopped.size = done;
      stopped.numbers = {static_cast<uint32_t>(image.size())};
      return stopped;
    }
    done += static_cast<size_t>(n);
  }

  // The whole image is on the medium. If the disk leaves from here on, that is the boot
  // loader taking the image and restarting.
  const auto flushFailed = [&](ErrorDetail step, int error) -> Result<CopiedImage> {
    if (!DiskGone(mountPoint, disk.st_dev)) return failed(step, out.targetPath, error);
    out.diskLeft = true;
    return out;
  };
  if (::fsync(fd.get()) != 0) return flushFailed(ErrorDetail::kCopyFlush, errno);
  if (::syncfs(fd.get()) != 0) return flushFailed(ErrorDetail::kCopySync, errno);
  if (fd.Close() != 0) return flushFailed(ErrorDetail::kCopyClose, errno);
  return out;
}

std::chrono::milliseconds RemainingSettleTime(std::chrono::steady_clock::time_point entry,
                                              std::chrono::steady_clock::time_point now) {
  const auto remaining =
      std::chrono::duration_cast<std::chrono::milliseconds>(kUpdateSettleTime - (now - entry));
  return std::max(remaining, std::chrono::milliseconds{0});
}

bool ControllerOnBus(DeviceLink& link) {
  return link.bridge().CountDevices(static_cast<uint16_t>(link.LinkVendorId & 0xFFFF),
                                    static_cast<uint16_t>(link.LinkProductId & 0xFFFF)) > 0;
}

namespace {

// After a failed entry report: whether the controller leaves the bus within
// kEntryDepartureWait (its hidraw node goes once the USB core has seen it disconnect).
bool LeavesTheBus(DeviceLink& link, Waiter* waiter) {
  for (auto polls = kEntryDepartureWait / kDiskPollInterval;; --polls) {
    if (!ControllerOnBus(link)) return true;
    if (waiter == nullptr || polls <= 0) return false;
    waiter->Wait(kDiskPollInterval, "Waiting for the controller to restart into its boot loader");
  }
}

}  // namespace

Status EnterBootLoader(DeviceLink& link, const AfterEntry& afterEntry, Waiter* waiter) {
  CBridge& bridge = link.bridge();
  const auto vendorId = static_cast<uint16_t>(link.LinkVendorId & 0xFFFF);
  const auto productId = static_cast<uint16_t>(link.LinkProductId & 0xFFFF);
  if (bridge.CountDevices(vendorId, productId) <= 0) {
    // A controller this user may not open is not "no device": say what fixes it.
    if (link.device().PermissionDenied()) {
      Error denied = link.ConnectError(ConnectResult::kNoDevice);
      denied.step = FailedStep::kEnterBootLoader;
      return denied;
    }
    return Error{.kind = ErrorKind::kNoDevice, .message = {}, .detail = ErrorDetail::kNoUsbDevice};
  }
  if (bridge.OpenDevice(0, vendorId, productId) != kOk) {
    (void)bridge.CloseDevice();
    bridge.deviceOpen = 0;
    return Error{
        .kind = link.device().PermissionDenied() ? ErrorKind::kNoPermission : ErrorKind::kRefused,
        .message = {},
        .detail = ErrorDetail::kOpenDeviceFailed};
  }
  // Never while another program writes the controller: the restart would cut its write short.
  if (link.device().TryHold() == HoldResult::kBusy) {
    (void)bridge.CloseDevice();
    bridge.deviceOpen = 0;
    return Error{.kind = ErrorKind::kBusy, .message = {}, .detail = ErrorDetail::kUpdateBusy};
  }
  // Restart into the boot loader. The controller resets on this report, often before the
  // transfer completes: a failed transfer after which it leaves the bus reached it. One that is
  // still there refused it: said at once rather than waited out as a missing disk.
  const bool sent = bridge.SendReport(kBootLoaderEntryReport.data(),
                                      static_cast<int>(kBootLoaderEntryReport.size())) == kOk;
  (void)bridge.CloseDevice();
  bridge.deviceOpen = 0;
  if (!sent && !LeavesTheBus(link, waiter)) {
    return Error{
        .kind = ErrorKind::kTransfer, .message = {}, .detail = ErrorDetail::kEntryReportFailed};
  }
  if (afterEntry) afterEntry();
  return {};
}

bool BootDiskPresent(BootDiskFinder& finder) {
  return !finder.UnmountedBootDisks().empty() || !BootVolumes(finder.MountedVolumes()).empty();
}

CollectedVolumes CollectVolumes(BootDiskFinder& finder, Clock& clock, Waiter& waiter,
                                const MountReport& note) {
  CollectedVolumes result;
  std::vector<Volume> pending = finder.UnmountedBootDisks();
  if (!pending.empty()) {
    if (note) note(pending.front(), false);
    // Bounded by the clock and by a count, so a clock that stands still cannot hang us.
    const auto deadline = clock.Now() + kAutomountGrace;
    for (auto polls = kAutomountGrace / kDiskPollInterval; polls > 0 && clock.Now() < deadline;
         --polls) {
      waiter.Wait(kDiskPollInterval, "Waiting for the boot-loader disk to be mounted");
      pending = finder.UnmountedBootDisks();
      if (pending.empty()) break;
    }
    for (const Volume& disk : pending) {
      Error why = MountError(disk, ErrorDetail::kMountNoMountPoint);
      if (const auto mountPoint = finder.TryMount(disk, &why)) {
        Volume mounted = disk;
        mounted.mountPoint = *mountPoint;
        if (note) note(mounted, true);
      } else {
        result.problems.push_back(std::move(why));
      }
    }
  }
  result.volumes = finder.MountedVolumes();
  return result;
}

std::vector<ListedVolume> ListVolumes(BootDiskFinder& finder) {
  std::vector<ListedVolume> listed;
  for (Volume& v : finder.MountedVolumes()) {
    const bool boot = IsBootLoaderLabel(v.label);
    listed.push_back(ListedVolume{.volume = std::move(v), .bootLoader = boot, .mounted = true});
  }
  for (Volume& v : finder.UnmountedBootDisks())
    listed.push_back(ListedVolume{.volume = std::move(v), .bootLoader = true, .mounted = false});
  return listed;
}

}  // namespace touch
