// Real devices: hidapi (hidraw backend) lists them; reports move on the hidraw node itself,
// output reports by write() (the kernel picks the endpoint: output_path.h), input reports by
// GET_REPORT. Report lengths come from the hidraw node's report descriptor
// in sysfs, split per top-level collection.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device/hid_descriptor.h"
#include "device/hid_transport.h"
#include "device/sysfs_hidraw.h"

namespace touch {

// A hidraw node carries every top-level collection of its device, where Windows lists each
// collection as an interface of its own with its own report lengths. A node with several
// collections is therefore listed once per collection as "<node>#colNN" (NN 1-based, in
// descriptor order); opening such a path opens the node.
struct CollectionPath {
  std::string node;
  size_t collection = 0;  // 0-based
};
[[nodiscard]] CollectionPath SplitCollectionPath(const std::string& path);
[[nodiscard]] std::string JoinCollectionPath(const std::string& node, size_t collection);

// One record of hid_enumerate. hidapi lists a node once per usage pair it finds in the
// descriptor, all with the node's path.
struct HidapiEntry {
  std::string path;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  std::string serial{};
};

// hidapi's records -> our interface list, in hidapi's order. Each record is matched to the
// collection with its usage page and usage (the n-th record with a pair to the n-th
// collection with it), else to the first collection; a collection is listed once.
[[nodiscard]] std::vector<HidInterfaceInfo> ListCollections(
    const std::vector<HidapiEntry>& entries,
    const std::function<std::vector<TopLevelCollection>(const std::string& node)>& collectionsOf);

// Why a node cannot be opened, judged before trying: kNotFound when it is gone,
// kPermissionDenied when we may not read and write it, kNone when it looks openable.
[[nodiscard]] OpenError CheckNodeAccess(const std::string& node);
// TOUCH_FORBID_HARDWARE set (and not 0): Open refuses every device, as every test runs. A
// test that forgot its simulated controller then fails instead of reaching a real one.
[[nodiscard]] bool HardwareForbidden();

class HidapiTransport final : public HidTransport {
 public:
  explicit HidapiTransport(std::filesystem::path sysfsRoot = kSysfsRoot,
                           std::filesystem::path quirksFile = kUsbhidQuirksFile);
  ~HidapiTransport() override;
  HidapiTransport(const HidapiTransport&) = delete;
  HidapiTransport& operator=(const HidapiTransport&) = delete;

  std::vector<HidInterfaceInfo> Enumerate() override;
  HidHandle Open(const std::string& path, OpenError* why) override;
  void Close(HidHandle handle) override;
  bool GetAttributes(HidHandle handle, uint16_t* vendorId, uint16_t* productId) override;
  ReportLengths GetReportLengths(HidHandle handle) override;
  uint16_t GetInputBufferCount(HidHandle handle) override;
  [[nodiscard]] bool SetOutputReport(HidHandle handle, const uint8_t* data, size_t length) override;
  [[nodiscard]] int GetInputReport(HidHandle handle, uint8_t* data, size_t length) override;
  // flock on the opened hidraw node: every program that opens the node shares its lock.
  [[nodiscard]] HoldResult TryHold(HidHandle handle) override;
  [[nodiscard]] std::optional<OutputPath> OutputPathOf(const HidInterfaceInfo& info) override;
  [[nodiscard]] DeviceDescription Describe(const std::string& path) override;

 private:
  struct OpenDevice {
    int fd = -1;
    std::string node;
    size_t collection = 0;
    bool idsKnown = false;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
  };
  struct Ids {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
  };

  OpenDevice* Find(HidHandle handle);

  std::filesystem::path sysfsRoot_;
  std::filesystem::path quirksFile_;
  std::map<std::string, Ids> enumeratedIds_;  // node -> ids, from the last Enumerate
  std::map<HidHandle, OpenDevice> open_;
  HidHandle nextHandle_ = 1;  // -1 and 0 are never handed out
};

}  // namespace touch
