// What the two kernel HID devices made through /dev/uhid share: opening it, writing one
// event whole, and the create request.
#pragma once

#include <linux/uhid.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace touch::test {

// /dev/uhid opened for reading and writing, or -1 with why set.
int OpenUhid(std::string* why);

// Writes the event whole (a write interrupted by a signal is repeated).
bool SendUhidEvent(int fd, const uhid_event& event);

// A UHID_CREATE2 request for a USB device with these ids and report descriptor.
struct UhidIdentity {
  std::string name;  // what the kernel shows as the device's name
  std::string phys;
  std::string uniq;  // tells the device from its siblings in sysfs
  uint16_t vendorId = 0;
  uint16_t productId = 0;
};
std::unique_ptr<uhid_event> CreateEvent(const UhidIdentity& identity,
                                        const std::vector<uint8_t>& descriptor);

// Reads the kernel's events from fd and hands each to answer until stop is set or the device
// goes away; looks at stop at least every 50 ms.
void ServeUhidEvents(int fd, const std::atomic<bool>& stop,
                     const std::function<void(const uhid_event&)>& answer);

}  // namespace touch::test
