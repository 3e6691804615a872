// The controller's operations by intent, with no user interface: read the parameter area
// with its checksum verdict, write an image, the keyed commands, one register, bank 0. Each
// opens the link on demand and closes it only if it opened it, so operations called inside a
// caller's bracket share its link; pauses go to the caller's Waiter (the window's progress
// dialog, the command line's sleep, an instant one in tests).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "device/controller.h"
#include "device/known_controllers.h"
#include "device/link.h"
#include "device/waiter.h"
#include "model/image_layout.h"

namespace touch {

struct Session;

// How a device operation ended: the link could not be opened (connect says why, nothing was
// sent), or the controller's result code (kOk, or which report failed and how).
struct [[nodiscard]] DeviceStatus {
  ConnectResult connect = ConnectResult::kOpen;
  uint8_t code = kOk;  // meaningful only once linked
  bool linked() const { return connect == ConnectResult::kOpen; }
  bool ok() const { return linked() && code == kOk; }
};

template <typename T>
struct [[nodiscard]] DeviceOutcome : DeviceStatus {
  T value{};
};

struct ParameterRead {
  ParameterImage image{};
  ChecksumResult checksum;
};

using RegisterBank = std::array<uint8_t, image::kBankBytes>;
// The part of the area that Set writes (its first kSetBlockBytes).
using ParameterSet = std::array<uint8_t, kSetBlockBytes>;
// The version text's field as the controller holds it (byte 484 of the area, 23 bytes).
using VersionField = std::array<uint8_t, image::kEngineeringVersionLength>;

// One row of the Auto Detect probe table; probed in this order, the last row that answers wins.
struct ProbeEntry {
  int index;  // the value detectedVariant takes
  uint32_t vendorId;
  uint32_t productId;
};

// Auto Detect's probes: every known controller, detectedVariant its row's variant.
inline constexpr auto kProbeTable = [] {
  std::array<ProbeEntry, kKnownControllers.size()> table{};
  for (size_t i = 0; i < table.size(); ++i) {
    const KnownController& controller = kKnownControllers[i];
    table[i] = {.index = controller.variant,
                .vendorId = controller.vendorId,
                .productId = controller.productId};
  }
  return table;
}();

// The display buttons' probes: the controllers that drive a second display. A display
// button sets detectedVariant to the product id that answered.
inline constexpr auto kDisplayProbeTable = [] {
  std::array<ProbeEntry, kSecondDisplayControllerCount> table{};
  size_t i = 0;
  for (const KnownController& controller : kKnownControllers) {
    if (!controller.secondDisplay) continue;
    table[i++] = {.index = controller.productId,
                  .vendorId = controller.vendorId,
                  .productId = controller.productId};
  }
  return table;
}();

struct ProbeOutcome {
  const ProbeEntry* answered = nullptr;  // the last row whose controller opened
  const ProbeEntry* refused = nullptr;   // the first row found but not opened (no permission)
  // The row whose ids the link keeps: answered, else refused, else nullptr (the last row's).
  const ProbeEntry* chosen() const { return answered != nullptr ? answered : refused; }
};

inline constexpr std::chrono::milliseconds kSetSettleTime{2000};

// The bank address of a register number 0..17F: 0x7400 + the number, less 0x80 from 0x7500
// on (100..17F share the bank's second half with 80..FF); nullopt for any other number.
[[nodiscard]] std::optional<uint16_t> RegisterAddress(int32_t reg);
// A register's value as the register tools show it: lower-case hex, no leading zero.
[[nodiscard]] std::string RegisterValueText(uint8_t value);

class ControllerService {
 public:
  explicit ControllerService(DeviceLink& link, uint8_t target = 0) : link_(link), target_(target) {}
  // The session's controller: a front end hands its session to a job, never a service.
  ControllerService(Session& session);  // NOLINT(google-explicit-constructor)

  // The 1536-byte area in 48 blocks, then the checksum words: value holds both only when
  // everything arrived.
  DeviceOutcome<ParameterRead> ReadParameters();
  // The area alone.
  DeviceOutcome<ParameterImage> ReadArea();
  // Only the 32-byte blocks of the area that hold bytes offset..offset+length-1, into those
  // blocks of image (every other byte as it was): what a caller needing a few values reads.
  DeviceStatus ReadAreaRange(size_t offset, size_t length, ParameterImage& image);
  DeviceOutcome<ChecksumResult> ReadChecksum();
  // The part Set writes, in blocks as the area is read.
  DeviceOutcome<ParameterSet> ReadParameterSet();
  // The version text's field alone, in one read.
  DeviceOutcome<VersionField> ReadVersionField();
  // Set: Set Pointer to the area, the first 512 bytes in 16 Write Data, then the settle time.
  // Stops at the first refused block (the caller must then not Burn) and does not wait.
  DeviceStatus WriteImage(const ParameterImage& image, Waiter& sink);
  DeviceStatus Burn() { return Send(&Controller::Burn); }
  DeviceStatus Erase() { return Send(&Controller::Erase); }
  DeviceStatus RestoreDefaults() { return Send(&Controller::RestoreDefaults); }
  DeviceStatus Calibrate() { return Send(&Controller::Calibrate); }
  DeviceOutcome<uint8_t> ReadRegister(uint16_t address);
  DeviceStatus WriteRegister(uint16_t address, uint8_t value);
  DeviceOutcome<RegisterBank> ReadBank();
  // Auto Detect: opens each row's ids in turn (closing again what it opened) and leaves the
  // link's ids at the chosen row's.
  ProbeOutcome ProbeControllers(std::span<const ProbeEntry> table);

  DeviceLink& link() { return link_; }
  uint8_t target() const { return target_; }

 private:
  DeviceStatus Send(uint8_t (Controller::*command)());
  Controller controller() { return Controller(link_.bridge(), target_); }

  DeviceLink& link_;
  uint8_t target_;
};

}  // namespace touch
