// The open-on-demand link: which ids to look for, and the bracket every device
// operation puts around its transfers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "common/result.h"
#include "device/bridge.h"
#include "device/chid_device.h"
#include "device/known_controllers.h"
#include "device/waiter.h"

namespace touch {

inline constexpr uint32_t kDefaultVendorId = DefaultController().vendorId;
inline constexpr uint32_t kDefaultProductId = DefaultController().productId;

// What ConnectDevice found: its own outcome, not a device result code. kBusy: another
// program held the controller for longer than the link waits (nothing was sent).
enum class ConnectResult : uint8_t { kOpen, kNoDevice, kOpenFailed, kBusy };

// How long a job waits for another program that holds the controller before it gives up.
inline constexpr std::chrono::seconds kBusyWait{30};
// What the wait for another program's job is called while it lasts.
inline constexpr const char* kWaitingForOtherProgram =
    "Another program is writing this controller: waiting for it to finish";

class DeviceLink {
 public:
  explicit DeviceLink(HidTransport& transport) : device_(transport), bridge_(device_) {}

  // kOpen when the link is open (already or now). Opening it takes the controller for this
  // program alone (CHIDDevice::TryHold) until DisconnectDevice, so that every job, from its
  // first report to its read-back, has the controller to itself; while another program holds
  // it, ConnectDevice waits up to busyWait through busyWaiter, then answers kBusy.
  [[nodiscard]] ConnectResult ConnectDevice();
  // 0 when the link was not open, else the result of Close.
  uint8_t DisconnectDevice();
  bool deviceOpen() const { return bridge_.deviceOpen != 0; }
  // Whether the last ConnectDevice stayed closed because chooseDevice chose none.
  bool notChosen() const { return notChosen_; }
  // Whether the last ConnectDevice gave up because another program held the controller.
  bool busy() const { return busy_; }

  // Why ConnectDevice answered connectResult, as facts: the kind, the ids looked for (low 16
  // bits), and the detail that tells a controller held elsewhere (size: the seconds waited),
  // none chosen, one found at subject that this user may not open, or one that would not open;
  // no controller at all is step kFind.
  [[nodiscard]] Error ConnectError(ConnectResult connectResult) const;

  // The path of the one controller to open among several with the link's ids (the user's
  // choice); empty: the first match, as ever.
  std::string devicePath;

  // Asked each time the link is about to open: may set devicePath to the controller to use
  // (the window's chooser). False when none was chosen: the link stays closed (kNoDevice) and
  // ConnectError says so. nullptr: devicePath as it stands.
  std::function<bool(DeviceLink& link)> chooseDevice;

  // Whom the wait for another program's job goes through, in steps of a fraction of a
  // second (the window's progress dialog, touchctl's note on stderr); nullptr: a silent sleep.
  // Time is counted on the steady clock whatever the waiter does.
  Waiter* busyWaiter = nullptr;
  std::chrono::milliseconds busyWait = kBusyWait;

  uint32_t LinkVendorId = kDefaultVendorId;  // only the low 16 bits take part in matching
  uint32_t LinkProductId = kDefaultProductId;

  CHIDDevice& device() { return device_; }
  CBridge& bridge() { return bridge_; }

 private:
  CHIDDevice device_;
  CBridge bridge_;
  // Takes the opened controller for this program; closes it again unless kOpen.
  ConnectResult HoldController();

  bool notChosen_ = false;  // the last ConnectDevice found chooseDevice declining
  bool busy_ = false;       // the last ConnectDevice found the controller held elsewhere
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
