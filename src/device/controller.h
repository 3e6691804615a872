// The touch controller's command set behind the bridge, and its address map.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "device/bridge.h"
#include "device/protocol.h"

namespace touch {

inline constexpr size_t kImageSize = kParameterAreaBytes;     // readable parameter area
inline constexpr size_t kSetBlockBytes = kParameterSetBytes;  // the part Set writes

using ParameterImage = std::array<uint8_t, kImageSize>;

struct ChecksumResult {
  uint8_t code = kOk;                           // kOk only when the words were really read
  std::array<uint8_t, kChecksumBytes> bytes{};  // HW word bytes 0..3, then SW word bytes 0..3
  bool pass = false;                            // each HW byte equals the SW byte in its place

  uint32_t HardwareWord() const;  // little-endian from bytes 0..3
  uint32_t SoftwareWord() const;  // little-endian from bytes 4..7
};

class Controller {
 public:
  explicit Controller(CBridge& bridge, uint8_t target = 0) : bridge_(bridge), target_(target) {}

  [[nodiscard]] uint8_t SetPointer(uint16_t address);
  [[nodiscard]] uint8_t WriteData(std::span<const uint8_t> bytes);  // 1..32 bytes
  [[nodiscard]] uint8_t Burn();                                     // with kBurnKey
  [[nodiscard]] uint8_t RestoreDefaults();                          // with kActionKey
  [[nodiscard]] uint8_t Erase();                                    // with kActionKey
  [[nodiscard]] uint8_t Calibrate();                                // with kActionKey
  [[nodiscard]] uint8_t WriteRegister(uint8_t reg,
                                      uint8_t value);  // single-byte report (keys K, Z)

  // Reads n (1..kReplyCapacity-8) bytes at address: Set Pointer, then a read of count n + 4;
  // the data are reply bytes 8.. . Fails (non-zero) when either transfer failed or the reply
  // was too short; out is then left as it was.
  [[nodiscard]] uint8_t ReadMemory(uint16_t address, uint8_t n, uint8_t* out);

  // Fills image from the parameter area in 48 blocks of 32 bytes. Returns kOk, or the code of
  // the first failed block; on failure image holds zeros from that block on and the caller
  // must not use it.
  [[nodiscard]] uint8_t ReadParameterBlock(ParameterImage& image);
  ChecksumResult ChecksumCheck();

  CBridge& bridge() { return bridge_; }

  static constexpr uint8_t kMaxReadBytes = kReplyCapacity - kReplyDataOffset;

 private:
  [[nodiscard]] uint8_t Command(uint8_t code, std::span<const uint8_t> data);

  CBridge& bridge_;
  uint8_t target_;
};

}  // namespace touch
