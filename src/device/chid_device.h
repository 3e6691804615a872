// The one HID device the program talks to: finds it by vendor and product id,
// opens the n-th match in enumeration order, and moves single reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "device/hid_transport.h"
#include "device/identity.h"
#include "device/result_codes.h"

namespace touch {

enum class ReportDirection { kOut, kIn };
// Called for every report that went out (sent or attempted) and every report that came in.
using ReportObserver = std::function<void(ReportDirection, const uint8_t* data, size_t length)>;

class CHIDDevice {
 public:
  static constexpr unsigned kMaxInterfaces = 64;  // positions 0..63 are scanned
  static constexpr size_t kMaxPathLength = 255;   // longer paths are skipped, never truncated

  explicit CHIDDevice(HidTransport& transport);
  virtual ~CHIDDevice();
  CHIDDevice(const CHIDDevice&) = delete;
  CHIDDevice& operator=(const CHIDDevice&) = delete;

  void Reset();
  // 1 when an interface exists at that position (path written), else 0.
  int FindDevicePath(unsigned position, std::string* path);
  // An open handle for a path whose ids match, or -1.
  HidHandle OpenCandidate(const std::string& path, uint16_t vendorId, uint16_t productId);
  int CountDevices(uint16_t vendorId, uint16_t productId);
  uint8_t Open(int which, uint16_t vendorId, uint16_t productId, uint16_t bufferCount);
  // Opens the interface listed under path when its ids match (kNoDevice otherwise): a
  // controller chosen by the user among several with the same ids.
  uint8_t OpenPath(const std::string& path, uint16_t vendorId, uint16_t productId,
                   uint16_t bufferCount);
  uint8_t Close();
  int IsOpen();
  // Tries to take the opened controller for this program alone (HidTransport::TryHold); the
  // hold ends with Close.
  [[nodiscard]] HoldResult TryHold();
  [[nodiscard]] uint8_t WriteReport(const uint8_t* buffer, int length);
  // buffer[0] holds the wanted report id; *received (optional) gets the bytes received.
  [[nodiscard]] uint8_t ReadReport(uint8_t* buffer, unsigned capacity, size_t* received = nullptr);
  uint16_t ReportLength() const { return OutputReportLength; }

  // Path, port, serial and ids of the device opened last (empty path when none was).
  [[nodiscard]] ControllerIdentity OpenedIdentity();

  void SetObserver(ReportObserver observer) { observer_ = std::move(observer); }
  // True when the last scan met a device with the wanted ids that we were not allowed to open.
  bool PermissionDenied() const { return permissionDenied_; }
  const std::string& DeniedPath() const { return deniedPath_; }

  HidHandle Handle = -1;
  int Opened = 0;
  uint16_t InputReportLength = 0;
  uint16_t OutputReportLength = 0;
  uint16_t FeatureReportLength = 0;
  uint16_t InputBufferCount = 0;

 private:
  void StartScan();  // forgets the previous scan's permission verdict
  void Adopt(HidHandle handle, uint16_t bufferCount);  // the opened handle becomes ours

  HidTransport& transport_;
  ReportObserver observer_;
  HidInterfaceInfo lastFound_;  // the interface FindDevicePath named last
  HidInterfaceInfo opened_;     // the interface opened last
  bool permissionDenied_ = false;
  std::string deniedPath_;
};

}  // namespace touch
