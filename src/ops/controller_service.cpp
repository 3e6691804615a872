/*
 * Carries out each controller operation on the shared DeviceLink. Each method holds a LinkBracket,
 * so it opens the link only when it is closed and closes only what it opened. It builds a
 * Controller on the link's bridge for the service's target, then issues memory reads,
 * pointer-and-data writes or a keyed command. The link failure or result code is packed into a
 * DeviceStatus or DeviceOutcome. Most reads zero their value on failure so no partial data
 * escapes, and probing rewrites the link's vendor and product ids.
 */
#include "ops/controller_service.h"

#include <cstdio>
#include <span>

#include "device/result_codes.h"
#include "device/udev_rule.h"
#include "ops/session.h"

namespace touch {
namespace {

// code stays kOk, yet ok() is false because connect is not kOpen, so callers look at connect for
// the reason.
DeviceStatus NoLink(const LinkBracket& bracket) { return {.connect = bracket.result()}; }

template <typename T>
DeviceOutcome<T> Unlinked(const LinkBracket& bracket) {
  DeviceOutcome<T> result;
  result.connect = bracket.result();
  return result;
}

}  // namespace

ControllerService::ControllerService(Session& session)
    : link_(session.link), target_(session.controllerTarget) {}

// For example, register 0x120 gives 0x7520, which is past 0x7500, so it becomes 0x74A0, the same
// address as register 0xA0; register 0x90 gives 0x7490 unchanged.
std::optional<uint16_t> RegisterAddress(int32_t reg) {
  constexpr int32_t kLastRegister = kHighRegisters + kRegistersPerHalf - 1;  // 0x17F
  if (reg < kLowRegisters || reg > kLastRegister) return std::nullopt;
  const int32_t address = kRegisterBank + reg;
  return static_cast<uint16_t>(
      address >= kRegisterBank + kHighRegisters ? address - kRegistersPerHalf : address);
}

std::string RegisterValueText(uint8_t value) {
  // A byte prints as at most two hex digits, so four chars hold it with its terminator; 0x0A gives
  // "a".
  char text[4];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

DeviceOutcome<ParameterRead> ControllerService::ReadParameters() {
  LinkBracket bracket(link_);
  if (!bracket.ok()) return Unlinked<ParameterRead>(bracket);
  DeviceOutcome<ParameterRead> result;
  Controller device = controller();
  result.code = device.ReadParameterBlock(result.value.image);
  // The checksum is checked only after every block arrived, and its code becomes the outcome's
  // code, so a bad checksum fails the read.
  if (result.ok()) {
    result.value.checksum = device.ChecksumCheck();
    result.code = result.value.checksum.code;
  }
  if (!result.ok()) result.value = {};
  return result;
}

DeviceOutcome<ParameterImage> ControllerService::ReadArea() {
  LinkBracket bracket(link_);
  if (!bracket.ok()) return Unlinked<ParameterImage>(bracket);
  DeviceOutcome<ParameterImage> result;
  result.code = controller().ReadParameterBlock(result.value);
  if (!result.ok()) result.value.fill(0);
  return result;
}

DeviceStatus ControllerService::ReadAreaRange(size_t offset, size_t length, ParameterImage& image) {
  // Comparing length with size minus offset avoids overflowing offset plus length; a bad range
  // returns kBadArgument without opening the link.
  if (length == 0 || offset >= image.size() || length > image.size() - offset) {
    return {.code = kBadArgument};
  }
  LinkBracket bracket(link_);
  if (!bracket.ok()) return NoLink(bracket);
  Controller device = controller();
  // Whole blocks are read: with 32-byte blocks, offset 40 and length 30 give blocks 1 through 2,
  // so bytes 32..95 of image are overwritten.
  const size_t first = offset / kReadBlockBytes;
  const size_t last = (offset + length - 1) / kReadBlockBytes;
  for (size_t block = first; block <= last; ++block) {
    const size_t start = block * kReadBlockBytes;
    const uint8_t code =
        device.ReadMemory(static_cast<uint16_t>(kParameterArea + start),
                          static_cast<uint8_t>(kReadBlockBytes), image.data() + start);
    // On failure the blocks already read stay in image; the rest keep their old bytes.
    if (code != kOk) return {.code = code};
  }
  return {};
}

DeviceOutcome<ChecksumResult> ControllerService::ReadChecksum() {
  LinkBracket bracket(link_);
  if (!bracket.ok()) return Unlinked<ChecksumResult>(bracket);
  DeviceOutcome<ChecksumResult> result;
  result.value = controller().ChecksumCheck();
  result.code = result.value.code;
  return result;
}

DeviceOutcome<ParameterSet> ControllerService::ReadParameterSet() {
  LinkBracket bracket(link_);
  if (!bracket.ok()) return Unlinked<ParameterSet>(bracket);
  DeviceOutcome<ParameterSet> result;
  Controller device = controller();
  // The loop stops at the first refused block, and the fill below then clears whatever had
  // arrived.
  for (size_t offset = 0; result.ok() && offset < result.value.size(); offset += kReadBlockBytes) {
    result.code =
        device.ReadMemory(static_cast<uint16_t>(kParameterArea + offset),
                          static_cast<uint8_t>(kReadBlockBytes), result.value.data() + offset);
  }
  if (!result.ok()) result.value.fill(0);
  return result;
}

DeviceOutcome<VersionField> ControllerService::ReadVersionField() {
  LinkBracket bracket(link_);
  if (!bracket.ok()) return Unlinked<VersionField>(bracket);
  DeviceOutcome<VersionField> result;
  result.code =
      controller().ReadMemory(static_cast<uint16_t>(kParameterArea + image::kVersionOffset),
                              static_cast<uint8_t>(result.value.size()), result.value.data());
  if (!result.ok()) result.value.fill(0);
  return result;
}

DeviceStatus ControllerService::WriteImage(const ParameterImage& image, Waiter& sink) {
  LinkBracket bracket(link_);
  if (!bracket.ok()) return NoLink(bracket);
  Controller device = controller();
  uint8_t code = device.SetPointer(kParameterArea);
  // The pointer advances with each block, so it is set once.
  for (size_t block = 0; code == kOk && block < kParameterSetBytes / kMaxBlockCount; ++block) {
    code = device.WriteData(
        std::span<const uint8_t>(image.data() + block * kMaxBlockCount, kMaxBlockCount));
  }
  if (code != kOk) return {.code = code};
  // The wait runs only after every block was accepted, through the caller's Waiter, for
  // kSetSettleTime (2000 ms).
  sink.Wait(kSetSettleTime, "Storing the parameters in the controller");
  return {};
}

// The keyed commands share this one path through a pointer to the Controller member that sends
// them.
DeviceStatus ControllerService::Send(uint8_t (Controller::*command)()) {
  LinkBracket bracket(link_);
  if (!bracket.ok()) return NoLink(bracket);
  Controller device = controller();
  return {.code = (device.*command)()};
}

DeviceOutcome<uint8_t> ControllerService::ReadRegister(uint16_t address) {
  LinkBracket bracket(link_);
  if (!bracket.ok()) return Unlinked<uint8_t>(bracket);
  DeviceOutcome<uint8_t> result;
  // The address is used as given; callers get it from RegisterAddress.
  result.code = controller().ReadMemory(address, 1, &result.value);
  return result;
}

DeviceStatus ControllerService::WriteRegister(uint16_t address, uint8_t value) {
  LinkBracket bracket(link_);
  if (!bracket.ok()) return NoLink(bracket);
  Controller device = controller();
  uint8_t code = device.SetPointer(address);
  // The byte is written only when Set Pointer was accepted; otherwise the pointer's code is
  // returned.
  if (code == kOk) code = device.WriteData(std::span<const uint8_t>(&value, 1));
  return {.code = code};
}

ProbeOutcome ControllerService::ProbeControllers(std::span<const ProbeEntry> table) {
  const bool wasOpen = link_.deviceOpen();
  ProbeOutcome outcome;
  for (const ProbeEntry& probe : table) {
    link_.LinkVendorId = probe.vendorId;
    link_.LinkProductId = probe.productId;
    const ConnectResult result = link_.ConnectDevice();
    // answered is overwritten by each row that opens, so the last one wins; refused keeps only the
    // first.
    if (result == ConnectResult::kOpen) {
      outcome.answered = &probe;
    } else if (outcome.refused == nullptr &&
               (result != ConnectResult::kNoDevice || link_.device().PermissionDenied())) {
      // A controller that enumerates but may not be opened is not "nothing there".
      outcome.refused = &probe;
    }
    // A link that was open before probing is not closed here; one opened by the probe is closed
    // again after each row.
    if (!wasOpen) (void)link_.DisconnectDevice();
  }
  // When nothing was chosen, the ids stay at the last row probed.
  if (const ProbeEntry* chosen = outcome.chosen()) {
    link_.LinkVendorId = chosen->vendorId;
    link_.LinkProductId = chosen->productId;
  }
  return outcome;
}

DeviceOutcome<RegisterBank> ControllerService::ReadBank() {
  LinkBracket bracket(link_);
  if (!bracket.ok()) return Unlinked<RegisterBank>(bracket);
  DeviceOutcome<RegisterBank> result;
  Controller device = controller();
  for (size_t block = 0; block < result.value.size() / kReadBlockBytes; ++block) {
    result.code = device.ReadMemory(static_cast<uint16_t>(kRegisterBank + block * kReadBlockBytes),
                                    static_cast<uint8_t>(kReadBlockBytes),
                                    result.value.data() + block * kReadBlockBytes);
    // The first refused block clears the whole bank and ends the read.
    if (!result.ok()) {
      result.value.fill(0);
      return result;
    }
  }
  return result;
}

}  // namespace touch
