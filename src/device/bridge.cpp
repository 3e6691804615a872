#include "device/bridge.h"

#include <algorithm>
#include <cstring>

namespace touch {

int CBridge::CountDevices(uint16_t vendorId, uint16_t productId) {
  return device_.CountDevices(vendorId, productId);
}

uint8_t CBridge::OpenDevice(int which, uint16_t vendorId, uint16_t productId) {
  return device_.Open(which, vendorId, productId, 0);
}

uint8_t CBridge::CloseDevice() { return device_.Close(); }

uint8_t CBridge::SendReport(const uint8_t* buffer, int length) {
  return device_.WriteReport(buffer, length);
}

uint8_t CBridge::WriteRegister(uint8_t target, uint8_t reg, uint8_t value) {
  // @0 report id 0x02, @1 target, @2 register, @3 count 1, @4 value, @5..35 zero
  std::array<uint8_t, kRegisterReportLength> report{};
  report[0] = kBridgeCommandReport;
  report[1] = target;
  report[2] = reg;
  report[3] = 1;
  report[4] = value;
  return device_.WriteReport(report.data(), static_cast<int>(report.size()));
}

uint8_t CBridge::WriteBlock(uint8_t target, uint8_t reg, uint8_t count, const uint8_t* data) {
  // The report has room for 32 data bytes; anything else would overrun it or send nothing useful.
  if (count == 0 || count > kMaxBlockCount || data == nullptr) return kBadArgument;
  // @0 report id 0x02, @1 target, @2 register, @3 count, @4.. data, then zeros to byte 59
  std::array<uint8_t, kBlockReportLength> report{};
  report[0] = kBridgeCommandReport;
  report[1] = target;
  report[2] = reg;
  report[3] = count;
  std::memcpy(report.data() + kBlockHeaderLength, data, count);
  return device_.WriteReport(report.data(), static_cast<int>(report.size()));
}

uint8_t CBridge::ReadBlock(uint8_t target, uint8_t reg, uint8_t count, Reply& reply,
                           size_t* received) {
  if (received != nullptr) *received = 0;
  // @0 target to read, @1 its register, @2 byte count, @3 zero
  const std::array<uint8_t, kReadRequestLength> request{target, reg, count, 0};
  const uint8_t sent = WriteBlock(kBridgeTarget, kBridgeReadRegister,
                                  static_cast<uint8_t>(request.size()), request.data());
  // The reply is fetched at once, as the link expects. A device claiming reports longer than
  // our buffer gets a capacity it cannot fit in, and ReadReport refuses without touching it.
  reply[0] = kBridgeReplyReport;
  const unsigned capacity =
      std::min<unsigned>(device_.ReportLength(), static_cast<unsigned>(reply.size()));
  const uint8_t fetched = device_.ReadReport(reply.data(), capacity, received);
  if (sent != kOk) return sent;
  if (fetched != kOk) return fetched;
  if (reply[0] != kBridgeReplyReport) return kTransferFailed;
  return kOk;
}

}  // namespace touch
