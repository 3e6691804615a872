#include "device/link.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "device/udev_rule.h"

namespace touch {
namespace {

// How often a waiting job looks whether the other program has let the controller go.
constexpr std::chrono::milliseconds kBusyPoll{200};

}  // namespace

ConnectResult DeviceLink::HoldController() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + busyWait;
  for (;;) {
    switch (device_.TryHold()) {
      case HoldResult::kHeld:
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
      busy_ = true;
      return ConnectResult::kBusy;
    }
    const auto step = std::min<std::chrono::milliseconds>(
        kBusyPoll, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    if (busyWaiter != nullptr) busyWaiter->Wait(step, kWaitingForOtherProgram);
    // A waiter that returns at once (a simulator's, a test's) must not make this a busy loop.
    std::this_thread::sleep_until(std::min(now + step, deadline));
  }
}

ConnectResult DeviceLink::ConnectDevice() {
  if (bridge_.deviceOpen == 1) return ConnectResult::kOpen;
  busy_ = false;
  notChosen_ = chooseDevice && !chooseDevice(*this);
  if (notChosen_) return ConnectResult::kNoDevice;
  const auto vendorId = static_cast<uint16_t>(LinkVendorId & 0xFFFF);
  const auto productId = static_cast<uint16_t>(LinkProductId & 0xFFFF);
  if (!devicePath.empty()) {
    // The chosen controller or none: never another one that happens to share its ids.
    if (device_.OpenPath(devicePath, vendorId, productId, 0) != kOk) {
      return device_.PermissionDenied() ? ConnectResult::kOpenFailed : ConnectResult::kNoDevice;
    }
    return HoldController();
  }
  if (device_.CountDevices(vendorId, productId) == 0) return ConnectResult::kNoDevice;
  if (device_.Open(0, vendorId, productId, 0) != kOk) return ConnectResult::kOpenFailed;
  return HoldController();
}

uint8_t DeviceLink::DisconnectDevice() {
  if (bridge_.deviceOpen == 0) return 0;
  bridge_.deviceOpen = 0;
  return device_.Close();
}

std::string DeviceLink::ConnectFailureText(ConnectResult connectResult) const {
  const unsigned vendorId = LinkVendorId & 0xFFFF;
  const unsigned productId = LinkProductId & 0xFFFF;
  char ids[16];
  std::snprintf(ids, sizeof ids, "%04x:%04x", vendorId, productId);
  if (connectResult == ConnectResult::kBusy) {
    return "Another program is writing this controller and did not finish within " +
           std::to_string(std::chrono::ceil<std::chrono::seconds>(busyWait).count()) +
           " s: nothing was sent; try again when it has finished.";
  }
  if (notChosen_) {
    std::snprintf(ids, sizeof ids, "%u:%u", vendorId, productId);
    return std::string("Several controllers ") + ids +
           " are attached and none was chosen: nothing was sent.";
  }
  if (device_.PermissionDenied()) {
    return std::string("A controller ") + ids + " was found at " + device_.DeniedPath() +
           " but this user may not open it: " +
           PermissionAdvice(
               CheckUdevRules(static_cast<uint16_t>(vendorId), static_cast<uint16_t>(productId)),
               static_cast<uint16_t>(vendorId), static_cast<uint16_t>(productId));
  }
  if (connectResult == ConnectResult::kOpenFailed) {
    return std::string("The controller ") + ids +
           " was found but could not be opened: re-plug it and try again.";
  }
  char text[200];
  std::snprintf(text, sizeof text,
                "No controller with vendor id %u (0x%04x) and product id %u was found: check the "
                "cable and the VID/PID values.",
                vendorId, vendorId, productId);
  return text;
}

}  // namespace touch
