#include "device/link.h"

#include <cstdio>

#include "device/udev_rule.h"

namespace touch {

ConnectResult DeviceLink::ConnectDevice() {
  if (bridge_.deviceOpen == 1) return ConnectResult::kOpen;
  notChosen_ = chooseDevice && !chooseDevice(*this);
  if (notChosen_) return ConnectResult::kNoDevice;
  const auto vendorId = static_cast<uint16_t>(LinkVendorId & 0xFFFF);
  const auto productId = static_cast<uint16_t>(LinkProductId & 0xFFFF);
  if (!devicePath.empty()) {
    // The chosen controller or none: never another one that happens to share its ids.
    if (device_.OpenPath(devicePath, vendorId, productId, 0) != kOk) {
      return device_.PermissionDenied() ? ConnectResult::kOpenFailed : ConnectResult::kNoDevice;
    }
    bridge_.deviceOpen = 1;
    return ConnectResult::kOpen;
  }
  if (device_.CountDevices(vendorId, productId) == 0) return ConnectResult::kNoDevice;
  if (device_.Open(0, vendorId, productId, 0) != kOk) return ConnectResult::kOpenFailed;
  bridge_.deviceOpen = 1;
  return ConnectResult::kOpen;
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
