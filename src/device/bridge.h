// Command reports to the USB-to-I2C bridge and replies from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "device/chid_device.h"
#include "device/protocol.h"

namespace touch {

using Reply = std::array<uint8_t, kReplyCapacity>;

class CBridge {
 public:
  explicit CBridge(CHIDDevice& device) : device_(device) {}

  uint8_t deviceOpen = 0;  // the link flag the window reads and writes

  int CountDevices(uint16_t vendorId, uint16_t productId);
  uint8_t OpenDevice(int which, uint16_t vendorId, uint16_t productId);
  uint8_t CloseDevice();
  [[nodiscard]] uint8_t SendReport(const uint8_t* buffer, int length);
  [[nodiscard]] uint8_t WriteRegister(uint8_t target, uint8_t reg, uint8_t value);
  // Refuses (kBadArgument) a count of 0 or above 32 without sending anything.
  [[nodiscard]] uint8_t WriteBlock(uint8_t target, uint8_t reg, uint8_t count, const uint8_t* data);
  // Sends a read request and fetches the reply (report 4) into reply. Returns the result
  // code of the exchange (kOk only when both transfers went through and the reply carries
  // report id 4); the link's status byte is reply[3].
  // *received (optional) gets the reply's byte count.
  [[nodiscard]] uint8_t ReadBlock(uint8_t target, uint8_t reg, uint8_t count, Reply& reply,
                                  size_t* received = nullptr);

  CHIDDevice& device() { return device_; }

 private:
  CHIDDevice& device_;
};

}  // namespace touch
