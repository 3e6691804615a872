// The project's own stand-in for the hardware: USB-to-I2C bridge, touch controller
// with a 32 KiB flash, and the boot-loader entry. Tests, benchmarks and --sim use it.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "device/hid_transport.h"
#include "device/known_controllers.h"
#include "device/sim/flash_file.h"

namespace touch::sim {

inline constexpr size_t kFlashSize = kFlashFileSize;
inline constexpr size_t kVersionOffset = 484;  // image byte of the version text
inline constexpr uint16_t kSimParameterArea = 0x7000;
inline constexpr size_t kSimParameterBytes = 0x600;  // what Burn commits and Restore resets
inline constexpr size_t kSimErasedBytes = 0x200;     // what Erase wipes in flash
inline constexpr uint16_t kSimRegisterBank = 0x7400;
inline constexpr uint16_t kSimChecksumWords = 0x7FF0;
inline constexpr uint16_t kSimReportLength = 64;  // input and output; no feature reports
// From taking a new image in the boot loader to being back on the HID bus.
inline constexpr std::chrono::milliseconds kSimRestartDelay{2000};

// One simulated bridge; by default at the ids the programs look for first.
struct SimDevice {
  uint16_t vendorId = DefaultController().vendorId;
  uint16_t productId = DefaultController().productId;
  std::string serial{};  // empty: the bridge reports no serial number
};

// Two known controllers of different vendors as --sim-devices takes them ("VID:PID,VID:PID"),
// for help texts: Auto Detect finds both and keeps the later.
std::string ExampleDeviceList();

struct TranscriptEntry {
  bool out = true;  // true: host to device
  std::vector<uint8_t> bytes;
};

// Faults a test can switch on; all off by default.
struct Faults {
  bool absent = false;      // no device enumerates at all
  bool refuseOpen = false;  // devices enumerate but Open fails with kPermissionDenied
  int failFromReport = -1;  // every transfer from the n-th (0-based, both directions) fails
  int unplugAtReport = -1;  // the device leaves the bus at the n-th transfer (it fails)
  // The boot-loader entry report is taken, but the controller resets before the transfer
  // completes: the controller is in its boot loader and the host sees the transfer fail.
  bool resetBeforeEntryAnswer = false;
  int shortReplyBytes = -1;              // replies carry only this many bytes
  bool garbageReply = false;             // replies are random bytes (report id not 4)
  bool keepFirmware = false;             // the boot loader restarts without taking a copied image
  bool ignoreWrites = false;             // Write Data is acknowledged but nothing is stored
  std::chrono::microseconds latency{0};  // per-transfer delay (benchmarks)
  // A controller command (its register byte: 0x92 Write Data, 0x93 Burn, ...) that goes
  // wrong: the report that carries it fails and the command does nothing (failCommand); the
  // device leaves the bus as it arrives (unplugAtCommand); the controller never answers again
  // and the transfer blocks until the process ends (hangAtCommand: a station killed mid-unit).
  int failCommand = -1;
  int unplugAtCommand = -1;
  int hangAtCommand = -1;
};

class SimulatedController final : public HidTransport {
 public:
  // flashPath empty: memory only. A missing file is created with a factory image; a file
  // that exists but is not kFlashSize bytes is refused with std::runtime_error.
  explicit SimulatedController(std::vector<SimDevice> devices = {SimDevice{}},
                               std::string flashPath = {});

  // Parses a list like ExampleDeviceList(), each item VID:PID or VID:PID:SERIAL (a serial of
  // letters, digits, '-' and '_'); nullopt on a malformed list.
  static std::optional<std::vector<SimDevice>> ParseDeviceList(const std::string& text);
  // A plausible factory flash image (tuning values in range, version text, equal checksums).
  static std::array<uint8_t, kFlashSize> FactoryImage();

  // HidTransport
  std::vector<HidInterfaceInfo> Enumerate() override;
  HidHandle Open(const std::string& path, OpenError* why) override;
  void Close(HidHandle handle) override;
  bool GetAttributes(HidHandle handle, uint16_t* vendorId, uint16_t* productId) override;
  ReportLengths GetReportLengths(HidHandle handle) override;
  uint16_t GetInputBufferCount(HidHandle handle) override;
  [[nodiscard]] bool SetOutputReport(HidHandle handle, const uint8_t* data, size_t length) override;
  [[nodiscard]] int GetInputReport(HidHandle handle, uint8_t* data, size_t length) override;
  // With a flash file: flock on "<flash>.lock", which every process on the file shares. In
  // memory only nothing else can reach the controller.
  [[nodiscard]] HoldResult TryHold(HidHandle handle) override;
  // The bridge's descriptor (report 2 out, 4 in, 0x50 out; 64 bytes each); no USB port.
  [[nodiscard]] DeviceDescription Describe(const std::string& path) override;
  static const std::vector<uint8_t>& ReportDescriptor();

  // What the controller holds. ram is the working copy, what Read Data sees and Write Data
  // changes; flash is what Burn commits to (and what the flash file holds). Erase wipes the
  // flash alone; only a power cycle (Replug) brings the flash back into ram. With a flash file
  // both are shared by every process on the file (the working copy beside it, working_copy.h)
  // and every transfer starts from what the files hold then: these references show the last
  // transfer's view, and an edit is kept only through LoadFlash.
  std::array<uint8_t, kFlashSize>& ram() { return ram_; }
  std::array<uint8_t, kFlashSize>& flash() { return flash_; }
  // Sets ram and flash alike (test set-up) and saves the flash file.
  void LoadFlash(const std::array<uint8_t, kFlashSize>& image);

  Faults faults;
  std::vector<TranscriptEntry> transcript;  // every report in both directions
  // The transcript keeps at most this many latest reports (0: none), so that a long session
  // of the window or touchctl does not grow without limit. Tests keep everything.
  size_t transcriptLimit = SIZE_MAX;
  int transfers = 0;                         // count of transfers so far (fault positions)
  int enumerations = 0;                      // count of Enumerate calls so far
  std::chrono::nanoseconds latencySpent{0};  // time really spent in the latency model
  int calibrations = 0;
  int burns = 0;
  int erases = 0;
  int restores = 0;
  std::vector<uint8_t> registerZeroWrites;  // values written to controller register 0x00
  bool inBootLoader = false;                // after report 0x50 3C 00 00 the device left the bus

  void ClearTranscript() { transcript.clear(); }
  // Which listed device a handle belongs to (-1 for none), and how many handles are open.
  int DeviceOf(HidHandle handle) const;
  size_t OpenHandleCount() const { return openHandles_.size(); }
  uint16_t pointer() const { return pointer_; }
  // Plugs the devices back in (after the boot loader or an unplug): the controller was off,
  // so its working copy is the flash again.
  void Replug();
  // The boot loader takes an image (32768 bytes at most; the rest of the flash is erased to
  // 0xFF) and restarts into it: the flash file holds it, the checksum words at 0x7FF0 are the
  // ones the new firmware keeps (hardware word: the sum over its program and parameter
  // words; software word: the one stored at 0x71FC), and the device is back on the bus
  // restartDelay later by clock.
  void TakeImage(std::span<const uint8_t> image, std::chrono::milliseconds restartDelay);
  // The same after restartTime (what the boot loader's disk does with a copied image).
  void TakeImage(std::span<const uint8_t> image) { TakeImage(image, restartTime); }
  std::chrono::milliseconds restartTime = kSimRestartDelay;
  // Told whenever the device leaves or joins the HID bus, as udev tells of a real one's
  // hidraw nodes: after 0 for a change now, else the time until a restart brings it back.
  // Empty: nobody listens (see SimPlugEvents).
  std::function<void(std::chrono::milliseconds after)> announce;
  // The time the restart delay is counted on; tests and touchctl hand in their own, so that
  // waiting for the restart costs no real time.
  std::function<std::chrono::steady_clock::time_point()> clock = [] {
    return std::chrono::steady_clock::now();
  };

 private:
  struct OpenDevice {
    size_t device = 0;     // index into devices_
    unsigned session = 0;  // bus session the handle was opened in
    UniqueFd hold;         // the lock file while TryHold holds the controller
  };

  // Runs use on the controller's state: with a flash file, on the working copy and flash that
  // every process shares, under the working copy's lock; false when use's change could not be
  // kept or the flash file could not be read.
  bool Shared(const std::function<bool()>& use);
  // Applies change to the flash and, with a flash file, to the file (see FlashFile::Update);
  // false when the file could not be written.
  bool ChangeFlash(const std::function<void(FlashImage&)>& change);
  void Announce(std::chrono::milliseconds after) const;
  std::string SaveFailureText() const;
  // With a flash file: "<flash>.bootloader" exists while the controller is in its boot loader.
  std::string BootLoaderMarker() const;
  bool OnBus() const {
    return !faults.absent && !unplugged_ && !inBootLoader &&
           (!restarting_ || clock() >= backOnBus_);
  }
  // Counts a transfer and applies the latency and failure faults; false when it must fail.
  bool BeginTransfer(HidHandle handle);
  // Both return false only when a command's effect could not be kept (flash file unwritable).
  void Record(bool out, const uint8_t* data, size_t length);
  bool Execute(const uint8_t* data, size_t length);
  bool ExecuteControllerCommand(uint8_t reg, const uint8_t* data, uint8_t count);
  void PrepareReadReply(uint8_t target, uint8_t reg, uint8_t count);

  std::vector<SimDevice> devices_;
  std::string flashPath_;
  std::string saveFailure_;  // why the last flash file write failed
  std::array<uint8_t, kFlashSize> ram_{};
  std::array<uint8_t, kFlashSize> flash_{};
  std::map<HidHandle, OpenDevice> openHandles_;
  HidHandle nextHandle_ = 0x100;
  unsigned session_ = 0;  // advances whenever the device leaves the bus
  uint16_t pointer_ = 0;
  std::vector<uint8_t> pendingReply_;
  bool unplugged_ = false;
  bool restarting_ = false;  // took an image; off the bus until backOnBus_
  std::chrono::steady_clock::time_point backOnBus_{};
  uint32_t garbageSeed_ = 0x2545F491u;
};

}  // namespace touch::sim
