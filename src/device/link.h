// The open-on-demand link: which ids to look for, and the bracket every device
// operation puts around its transfers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "device/bridge.h"
#include "device/chid_device.h"
#include "device/known_controllers.h"

namespace touch {

inline constexpr uint32_t kDefaultVendorId = DefaultController().vendorId;
inline constexpr uint32_t kDefaultProductId = DefaultController().productId;

// What ConnectDevice found: its own outcome, not a device result code.
enum class ConnectResult : uint8_t { kOpen, kNoDevice, kOpenFailed };

class DeviceLink {
 public:
  explicit DeviceLink(HidTransport& transport) : device_(transport), bridge_(device_) {}

  // kOpen when the link is open (already or now).
  [[nodiscard]] ConnectResult ConnectDevice();
  // 0 when the link was not open, else the result of Close.
  uint8_t DisconnectDevice();
  bool deviceOpen() const { return bridge_.deviceOpen != 0; }
  // Whether the last ConnectDevice stayed closed because chooseDevice chose none.
  bool notChosen() const { return notChosen_; }

  // One sentence for a person when ConnectDevice failed: names the ids, and when the
  // device exists but may not be opened, the fix (udev rule, re-plug).
  std::string ConnectFailureText(ConnectResult connectResult) const;

  // The path of the one controller to open among several with the link's ids (the user's
  // choice); empty: the first match, as ever.
  std::string devicePath;

  // Asked each time the link is about to open: may set devicePath to the controller to use
  // (the window's chooser). False when none was chosen: the link stays closed (kNoDevice) and
  // ConnectFailureText says so. nullptr: devicePath as it stands.
  std::function<bool(DeviceLink& link)> chooseDevice;

  uint32_t LinkVendorId = kDefaultVendorId;  // only the low 16 bits take part in matching
  uint32_t LinkProductId = kDefaultProductId;

  CHIDDevice& device() { return device_; }
  CBridge& bridge() { return bridge_; }

 private:
  CHIDDevice device_;
  CBridge bridge_;
  bool notChosen_ = false;  // the last ConnectDevice found chooseDevice declining
};

// Remembers whether the link was open, opens it, and closes it again on scope exit
// only if it opened it. An operation started inside another shares its caller's link.
class LinkBracket {
 public:
  explicit LinkBracket(DeviceLink& link)
      : link_(link), wasOpen_(link.deviceOpen()), result_(link.ConnectDevice()) {}
  ~LinkBracket() {
    if (!wasOpen_ && result_ == ConnectResult::kOpen) link_.DisconnectDevice();
  }
  LinkBracket(const LinkBracket&) = delete;
  LinkBracket& operator=(const LinkBracket&) = delete;

  bool ok() const { return result_ == ConnectResult::kOpen; }
  ConnectResult result() const { return result_; }
  bool wasOpen() const { return wasOpen_; }

 private:
  DeviceLink& link_;
  bool wasOpen_;
  ConnectResult result_;
};

}  // namespace touch
