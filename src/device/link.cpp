/*
 * Opens the controller on demand and takes it for this program alone. ConnectDevice first asks
 * chooseDevice for a path. It then opens either that exact path or the first device with the
 * link's ids, and hands the open device to HoldController. HoldController retries TryHold in steps
 * of at most kBusyPoll, through busyWaiter, until busyWait has passed. ConnectDevice leaves
 * notChosen_ and busy_ behind, and the device keeps its permission state. ConnectError reads all
 * of these, so it explains only the ConnectDevice call made just before it.
 */
#include "device/link.h"

#include <algorithm>
#include <string>
#include <thread>

namespace touch {
namespace {

// How often a waiting job looks whether the other program has let the controller go.
constexpr std::chrono::milliseconds kBusyPoll{200};

}  // namespace

// The deadline is fixed once, before the first TryHold, so the whole wait stays within busyWait
// however long each try or the waiter takes.
ConnectResult DeviceLink::HoldController() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + busyWait;
  for (;;) {
    switch (device_.TryHold()) {
      case HoldResult::kHeld:
        // Only a held controller marks the bridge open. In both failing cases the device is closed
        // here and deviceOpen stays 0, so DisconnectDevice has nothing to undo.
        bridge_.deviceOpen = 1;
        return ConnectResult::kOpen;
      case HoldResult::kFailed:
        (void)device_.Close();
        return ConnectResult::kOpenFailed;
      case HoldResult::kBusy:
        break;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      (void)device_.Close();
      // Set only on this path; ConnectError turns it into kBusy with the seconds waited.
      busy_ = true;
      return ConnectResult::kBusy;
    }
    // The step never overshoots the deadline. With 50 ms left it is 50, not 200, and 0.3 ms left
    // rounds up to 1 ms rather than down to a zero step.
    const auto step = std::min<std::chrono::milliseconds>(
        kBusyPoll, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    if (busyWaiter != nullptr) busyWaiter->Wait(step, kWaitingForOtherProgram);
    // A waiter that returns at once (a simulator's, a test's) must not make this a busy loop.
    std::this_thread::sleep_until(std::min(now + step, deadline));
  }
}

ConnectResult DeviceLink::ConnectDevice() {
  // An open link answers at once and leaves busy_ and notChosen_ as the earlier call set them.
  if (bridge_.deviceOpen == 1) return ConnectResult::kOpen;
  busy_ = false;
  // An empty chooseDevice counts as chosen, so notChosen_ stays false and devicePath is used as it
  // stands.
  notChosen_ = chooseDevice && !chooseDevice(*this);
  if (notChosen_) return ConnectResult::kNoDevice;
  const auto vendorId = static_cast<uint16_t>(LinkVendorId & 0xFFFF);
  const auto productId = static_cast<uint16_t>(LinkProductId & 0xFFFF);
  if (!devicePath.empty()) {
    // The chosen controller or none: never another one that happens to share its ids.
    if (device_.OpenPath(devicePath, vendorId, productId, 0) != kOk) {
      // A path that exists but may not be opened is kOpenFailed; any other failure means the
      // chosen controller is gone, which is kNoDevice.
      return device_.PermissionDenied() ? ConnectResult::kOpenFailed : ConnectResult::kNoDevice;
    }
    return HoldController();
  }
  // Counting before opening makes a missing controller kNoDevice, which ConnectError reports as
  // step kFind, rather than an open failure.
  if (device_.CountDevices(vendorId, productId) == 0) return ConnectResult::kNoDevice;
  if (device_.Open(0, vendorId, productId, 0) != kOk) return ConnectResult::kOpenFailed;
  return HoldController();
}

uint8_t DeviceLink::DisconnectDevice() {
  if (bridge_.deviceOpen == 0) return 0;
  bridge_.deviceOpen = 0;
  return device_.Close();
}

// The checks run in order: busy wins over everything, then a declined choice, then a denied
// permission, then a failed open. For example, a busyWait of 1500 ms reports size 2, because the
// seconds are rounded up.
Error DeviceLink::ConnectError(ConnectResult connectResult) const {
  Error error{.kind = ErrorKind::kNoDevice,
              .message = {},
              .vendorId = LinkVendorId & 0xFFFF,
              .productId = LinkProductId & 0xFFFF};
  if (connectResult == ConnectResult::kBusy) {
    error.kind = ErrorKind::kBusy;
    error.detail = ErrorDetail::kHeldElsewhere;
    error.size = static_cast<uint64_t>(std::chrono::ceil<std::chrono::seconds>(busyWait).count());
  } else if (notChosen_) {
    error.kind = ErrorKind::kDeclined;
    error.detail = ErrorDetail::kNoneChosen;
  } else if (device_.PermissionDenied()) {
    error.kind = ErrorKind::kNoPermission;
    error.detail = ErrorDetail::kOpenDenied;
    error.subject = device_.DeniedPath();
  } else if (connectResult == ConnectResult::kOpenFailed) {
    error.kind = ErrorKind::kNotOpened;
    error.detail = ErrorDetail::kOpenFailed;
  } else {
    error.step = FailedStep::kFind;
  }
  return error;
}

}  // namespace touch
