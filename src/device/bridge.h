// Command reports to the USB-to-I2C bridge and replies from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "device/chid_device.h"

namespace touch {

inline constexpr uint8_t kBridgeTarget = 0x10;        // the link's own registers
inline constexpr uint8_t kBridgeReadRegister = 0x03;  // read request register
inline constexpr uint8_t kBridgeCommandReport = 0x02;
inline constexpr uint8_t kBridgeReplyReport = 0x04;
inline constexpr size_t kRegisterReportLength =
    36;  // @0 id 0x02, @1 target, @2 reg, @3 0x01, @4 value
inline constexpr size_t kBlockReportLength =
    60;  // @0 id 0x02, @1 target, @2 reg, @3 count, @4.. data
inline constexpr uint8_t kMaxBlockCount = 32;
inline constexpr size_t kReplyCapacity = 256;  // every reply buffer holds this much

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
