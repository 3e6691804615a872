// The simulated controller as a real kernel HID device: /dev/uhid creates the device, and a
// thread answers the kernel's output reports and input-report requests from the simulator.
// Whatever reaches the simulator this way has gone through hidraw and back.
#pragma once

#include <linux/uhid.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/hid_transport.h"
#include "device/sim/simulated_controller.h"
#include "support/forwarding_transport.h"

namespace touch::test {

// Vendor page, one application collection: output report 2 (63 data bytes, so 64 with the
// id), input report 4 (64 with the id), output report 0x50 (3 data bytes, the boot-loader
// entry). The lengths the host computes from it are the bridge's: 64 in, 64 out.
const std::vector<uint8_t>& BridgeReportDescriptor();

inline constexpr std::chrono::seconds kKernelWait{5};

class UhidDevice {
 public:
  // Opens /dev/uhid; on failure returns nullptr with the reason in *why (the caller skips).
  static std::unique_ptr<UhidDevice> Open(std::string* why);
  // Takes over a descriptor that speaks the uhid protocol (tests play the kernel's part on a
  // SOCK_SEQPACKET socket pair).
  static std::unique_ptr<UhidDevice> Adopt(int fd) {
    return std::unique_ptr<UhidDevice>(new UhidDevice(fd));
  }
  ~UhidDevice();  // destroys the kernel device (if still there) and stops the thread
  UhidDevice(const UhidDevice&) = delete;
  UhidDevice& operator=(const UhidDevice&) = delete;

  // Creates the kernel device for sim's first device ids and starts answering for it; waits
  // (bounded) for its hidraw node. False with *why when the kernel made none.
  bool Create(sim::SimulatedController& sim, std::string* why) {
    return Start(sim, why) && WaitForNode(why);
  }
  // The two halves of Create: UHID_CREATE2 and the answering thread; the hidraw node.
  bool Start(sim::SimulatedController& sim, std::string* why);
  bool WaitForNode(std::string* why);
  // The device leaves the bus (UHID_DESTROY); the simulator is no longer reachable.
  void Destroy();
  // From now on the device leaves the bus as soon as a report has sent the controller to its
  // boot loader, before answering it, as a real controller that resets at once: a SET_REPORT
  // of the entry report then fails on the host although the controller took it.
  void LeaveOnBootLoaderEntry() { leaveOnEntry_ = true; }

  const std::string& node() const { return node_; }  // "/dev/hidrawN"

  // Runs check under the lock that guards the simulator until it holds or kKernelWait passed;
  // reports go to the simulator from the event thread, so look at it only through this.
  bool WaitUntil(const std::function<bool(sim::SimulatedController&)>& check);

  // Kernel requests the thread could not answer as asked (unexpected report kinds).
  int refused() const { return refused_.load(); }

  // How the reports arrived: an output report on the interrupt path (UHID_OUTPUT), as a
  // SET_REPORT of type Output, and input reports fetched by GET_REPORT of type Input.
  struct EventCounts {
    int output = 0;
    int setReportOutput = 0;
    int getReportInput = 0;
  };
  EventCounts counts() {
    std::lock_guard lock(mutex_);
    return counts_;
  }

 private:
  explicit UhidDevice(int fd) : fd_(fd) {}
  bool Send(const uhid_event& event);
  void Serve();
  void Answer(const uhid_event& event);
  std::string FindHidrawNode() const;

  // After a report: true when the device left the bus instead of answering it.
  bool LeftOnEntry();

  int fd_ = -1;
  std::atomic<bool> created_{false};
  std::atomic<bool> leaveOnEntry_{false};
  std::string uniq_;
  std::string node_;
  sim::SimulatedController* sim_ = nullptr;
  HidHandle simHandle_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> stop_{false};
  std::atomic<int> refused_{0};
  EventCounts counts_;  // guarded by mutex_
  std::thread thread_;
};

// hidapi, but listing only the one node given: the test must not open any other hidraw node
// of the machine it runs on (CHIDDevice opens every listed interface to read its ids).
class OneNodeTransport final : public ForwardingTransport {
 public:
  OneNodeTransport(HidTransport& inner, std::string node)
      : ForwardingTransport(inner), node_(std::move(node)) {}

  std::vector<HidInterfaceInfo> Enumerate() override;

 private:
  std::string node_;
};

}  // namespace touch::test
