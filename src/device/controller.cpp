/*
 * Builds the controller's commands on CBridge block writes to one target. A command is a code with
 * 1..32 data bytes. A memory read takes two exchanges, SetPointer and then a ReadBlock, and both
 * the parameter image and the checksum words are read through ReadMemory.
 */
#include "device/controller.h"

#include <algorithm>
#include <cstring>

#include "common/little_endian.h"

namespace touch {

uint8_t Controller::Command(uint8_t code, std::span<const uint8_t> data) {
  // The bounds are checked here, before the size is narrowed to uint8_t, so a span of 256 bytes
  // cannot wrap to a count of 0.
  if (data.empty() || data.size() > kMaxBlockCount) return kBadArgument;
  return bridge_.WriteBlock(target_, code, static_cast<uint8_t>(data.size()), data.data());
}

uint8_t Controller::SetPointer(uint16_t address) {
  // @0 address low byte, @1 address high byte
  const std::array<uint8_t, 2> bytes{static_cast<uint8_t>(address & 0xFFu),
                                     static_cast<uint8_t>(address >> 8)};
  return Command(kCmdSetPointer, bytes);
}

uint8_t Controller::WriteData(std::span<const uint8_t> bytes) {
  return Command(kCmdWriteData, bytes);
}
uint8_t Controller::Burn() { return Command(kCmdBurn, kBurnKey); }
uint8_t Controller::RestoreDefaults() { return Command(kCmdRestoreDefaults, kActionKey); }
uint8_t Controller::Erase() { return Command(kCmdErase, kActionKey); }
uint8_t Controller::Calibrate() { return Command(kCmdCalibrate, kActionKey); }

uint8_t Controller::WriteRegister(uint8_t reg, uint8_t value) {
  return bridge_.WriteRegister(target_, reg, value);
}

uint8_t Controller::ReadMemory(uint16_t address, uint8_t n, uint8_t* out) {
  if (n == 0 || n > kMaxReadBytes || out == nullptr) return kBadArgument;
  if (const uint8_t code = SetPointer(address); code != kOk) return code;
  Reply reply{};
  size_t received = 0;
  const uint8_t code = bridge_.ReadBlock(
      target_, kCmdReadData, static_cast<uint8_t>(n + kReplyLeadingBytes), reply, &received);
  if (code != kOk) return code;
  // A reply that stops before our data ends would hand back zeros as if they were memory.
  if (received < kReplyDataOffset + n) return kTransferFailed;
  std::memcpy(out, reply.data() + kReplyDataOffset, n);
  return kOk;
}

uint8_t Controller::ReadParameterBlock(ParameterImage& image) {
  image.fill(0);
  // Blocks follow each other from kParameterArea; the fill above leaves every block from a failed
  // one onward zero.
  for (size_t offset = 0; offset < image.size(); offset += kReadBlockBytes) {
    const uint8_t code = ReadMemory(static_cast<uint16_t>(kParameterArea + offset),
                                    static_cast<uint8_t>(kReadBlockBytes), image.data() + offset);
    if (code != kOk) return code;
  }
  return kOk;
}

ChecksumResult Controller::ChecksumCheck() {
  ChecksumResult result;
  result.code =
      ReadMemory(kChecksumWords, static_cast<uint8_t>(result.bytes.size()), result.bytes.data());
  if (result.code != kOk) {
    // After a failed read, pass stays false and both words read back as 0.
    result.bytes.fill(0);
    return result;
  }
  // HW word is bytes 0..3, SW word bytes 4..7; equal byte for byte means the firmware is intact.
  const auto half = result.bytes.begin() + kChecksumBytes / 2;
  result.pass = std::equal(result.bytes.begin(), half, half);
  return result;
}

uint32_t ChecksumResult::HardwareWord() const { return ReadLittleEndian(bytes.data()); }

uint32_t ChecksumResult::SoftwareWord() const { return ReadLittleEndian(bytes.data() + 4); }

}  // namespace touch
