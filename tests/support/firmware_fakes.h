// Clock, waiter and volume list that a test moves by hand.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/hid_transport.h"
#include "device/waiter.h"
#include "firmware/boot_disk.h"
#include "firmware/clock.h"
#include "support/forwarding_transport.h"

namespace touch::test {

struct FakeClock final : Clock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  std::chrono::steady_clock::time_point Now() override { return now; }
};

// Every wait moves the clock by the time asked (or not, to model a clock that stands still).
struct ClockWaiter final : Waiter {
  explicit ClockWaiter(FakeClock& clock, bool advance = true) : clock(clock), advance(advance) {}
  void Wait(std::chrono::milliseconds duration, std::string_view) override {
    total += duration;
    ++count;
    if (advance) clock.now += duration;
  }
  FakeClock& clock;
  bool advance;
  std::chrono::milliseconds total{0};
  int count = 0;
};

struct FakeFinder final : BootDiskFinder {
  std::vector<Volume> mounted;
  std::vector<Volume> unmounted;
  std::map<std::string, std::string> mountable;  // device -> where TryMount puts it
  int automountAfterPolls = -1;  // the desktop mounts unmounted[0] after this many looks
  int unmountedLooks = 0;
  std::vector<std::string> mountRequests;
  std::vector<std::string> copiedTo;

  std::vector<Volume> MountedVolumes() override { return mounted; }
  std::vector<Volume> UnmountedBootDisks() override {
    if (automountAfterPolls >= 0 && unmountedLooks++ >= automountAfterPolls && !unmounted.empty()) {
      Mount(unmounted.front().device, mountable.at(unmounted.front().device));
    }
    return unmounted;
  }
  std::optional<std::string> TryMount(const Volume& volume, Error* why) override {
    mountRequests.push_back(volume.device);
    const auto it = mountable.find(volume.device);
    if (it == mountable.end()) {
      *why = MountError(volume, ErrorDetail::kMountRefused, 0, "Not authorized");
      return std::nullopt;
    }
    Mount(volume.device, it->second);
    return it->second;
  }
  void AfterCopy(const Volume& volume) override {
    copiedTo.push_back(volume.mountPoint);
    if (onCopy) onCopy(volume);
  }
  std::function<void(const Volume&)> onCopy;  // the controller taking the image, say

 private:
  void Mount(const std::string& device, const std::string& mountPoint) {
    for (auto it = unmounted.begin(); it != unmounted.end(); ++it) {
      if (it->device != device) continue;
      Volume v = *it;
      v.mountPoint = mountPoint;
      mounted.push_back(v);
      unmounted.erase(it);
      return;
    }
  }
};

// Passes everything to another transport, and can refuse opens from the n-th on: counting
// the devices opens them too, so this is how a device that counts but will not open looks.
struct OpenFailingTransport final : ForwardingTransport {
  using ForwardingTransport::ForwardingTransport;
  HidHandle Open(const std::string& path, OpenError* why) override {
    if (failOpensFrom >= 0 && opens++ >= failOpensFrom) {
      if (why) *why = OpenError::kOther;
      return -1;
    }
    return inner_.Open(path, why);
  }

  int failOpensFrom = -1;
  int opens = 0;
};

}  // namespace touch::test
