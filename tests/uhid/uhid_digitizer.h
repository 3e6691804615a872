// The simulated panel as a real kernel input device: a multitouch digitizer made through
// /dev/uhid, bound by hid-multitouch. A thread of its own answers the driver's feature-report
// requests and does nothing else (the driver waits for them while it binds the device).
#pragma once

#include <linux/uhid.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/sim/sim_digitizer.h"

namespace touch::test {

class UhidDigitizer {
 public:
  // Opens /dev/uhid; nullptr with the reason in *why when it cannot (the caller skips).
  static std::unique_ptr<UhidDigitizer> Open(std::string* why);
  ~UhidDigitizer();  // destroys the kernel device and stops the thread
  UhidDigitizer(const UhidDigitizer&) = delete;
  UhidDigitizer& operator=(const UhidDigitizer&) = delete;

  // UHID_CREATE2 with the digitizer's descriptor and the given ids on the USB bus.
  bool Create(uint16_t vendorId, uint16_t productId, std::string* why);
  // Waits (bounded) until the driver made the input device; its event node then is known.
  bool WaitForEventNode(std::string* why);
  const std::string& eventNode() const { return eventNode_; }  // "/dev/input/eventN"

  // One frame of contacts as input reports.
  bool Touch(const std::vector<sim::Contact>& frame);

  int featureRequests() const { return featureRequests_.load(); }

 private:
  explicit UhidDigitizer(int fd) : fd_(fd) {}
  bool Send(const uhid_event& event);
  void Serve();
  // *inputSeen: the driver made the input device (its event node may still be missing).
  std::string FindEventNode(bool* inputSeen) const;

  int fd_ = -1;
  std::atomic<bool> created_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> featureRequests_{0};
  std::string uniq_;
  std::string eventNode_;
  std::thread thread_;
};

}  // namespace touch::test
