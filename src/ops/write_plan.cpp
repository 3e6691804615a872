/*
 * Produces dry-run report lists by running real ControllerService steps over a DeviceLink backed
 * by PlanTransport. PlanTransport records every output report and answers no reads. PlannedReports
 * wires transport, link, service and a NoWait waiter together, opens the link through a
 * LinkBracket, and runs the steps only when that succeeds. PlannedWrite and PlannedRestore supply
 * the steps. HoldsSet and HoldsRestorable only compare bytes and send nothing.
 */
#include "ops/write_plan.h"

#include <algorithm>

#include "device/hid_transport.h"
#include "device/link.h"
#include "model/image_layout.h"
#include "ops/restore.h"

namespace touch {
namespace {

// One device that takes every output report and answers none: what a dry run "sends" to.
class PlanTransport final : public HidTransport {
 public:
  PlanTransport(uint16_t vendorId, uint16_t productId)
      : vendorId_(vendorId), productId_(productId) {}

  // Exactly one interface, at the path Open accepts, carrying the ids given to the constructor.
  std::vector<HidInterfaceInfo> Enumerate() override {
    return {HidInterfaceInfo{.path = "plan", .vendorId = vendorId_, .productId = productId_}};
  }
  HidHandle Open(const std::string& path, OpenError* why) override {
    if (why != nullptr) *why = path == "plan" ? OpenError::kNone : OpenError::kNotFound;
    return path == "plan" ? kHandle : -1;
  }
  void Close(HidHandle) override {}
  // The ids are written even for an unknown handle; only the return value marks it wrong.
  bool GetAttributes(HidHandle handle, uint16_t* vendorId, uint16_t* productId) override {
    *vendorId = vendorId_;
    *productId = productId_;
    return handle == kHandle;
  }
  ReportLengths GetReportLengths(HidHandle) override {
    return ReportLengths{.input = 64, .output = 64, .feature = 0};
  }
  uint16_t GetInputBufferCount(HidHandle) override { return 64; }
  bool SetOutputReport(HidHandle, const uint8_t* data, size_t length) override {
    reports.emplace_back(data, data + length);
    return true;
  }
  int GetInputReport(HidHandle, uint8_t*, size_t) override { return -1; }

  // Public so PlannedReports can move the collected reports out once the steps finish.
  std::vector<Report> reports;

 private:
  static constexpr HidHandle kHandle = 0x51;
  uint16_t vendorId_;
  uint16_t productId_;
};

class NoWait final : public Waiter {
 public:
  void Wait(std::chrono::milliseconds, std::string_view) override {}
};

}  // namespace

bool HoldsSet(std::span<const uint8_t> held, const ParameterImage& image) {
  // Only the first kSetBlockBytes of image are compared; a held span shorter than that never
  // matches instead of being read past its end.
  return held.size() >= kSetBlockBytes &&
         std::equal(image.begin(), image.begin() + kSetBlockBytes, held.begin());
}

std::vector<Report> PlannedReports(
    uint8_t target, uint32_t vendorId, uint32_t productId,
    const std::function<void(ControllerService& service, Waiter& waiter)>& steps) {
  // The transport takes 16-bit ids, so only the low 16 bits go to it, while the link keeps the
  // full 32-bit values.
  PlanTransport transport(static_cast<uint16_t>(vendorId & 0xFFFF),
                          static_cast<uint16_t>(productId & 0xFFFF));
  DeviceLink link(transport);
  link.LinkVendorId = vendorId;
  link.LinkProductId = productId;
  ControllerService service(link, target);
  NoWait waiter;
  const LinkBracket bracket(link);
  // When bracket.ok() is false no step runs, and whatever was recorded while opening is still
  // returned.
  if (bracket.ok()) steps(service, waiter);
  return std::move(transport.reports);
}

std::vector<Report> PlannedWrite(const ParameterImage& image, uint8_t target, uint32_t vendorId,
                                 uint32_t productId) {
  // Step results are discarded, so each step's reports are recorded whatever the step before it
  // returned.
  return PlannedReports(target, vendorId, productId,
                        [&image](ControllerService& service, Waiter& waiter) {
                          (void)service.Erase();
                          (void)service.WriteImage(image, waiter);
                          (void)service.Burn();
                        });
}

bool HoldsRestorable(const ParameterImage& wanted, const ParameterImage& held) {
  for (size_t i = 0; i < wanted.size(); ++i) {
    // Only bytes RestoreWritesByte selects are compared; every other byte may differ.
    if (RestoreWritesByte(i) && wanted[i] != held[i]) return false;
  }
  return true;
}

std::vector<Report> PlannedRestore(const ParameterImage& wanted, const ParameterImage& held,
                                   uint8_t target, uint32_t vendorId, uint32_t productId) {
  return PlannedReports(
      target, vendorId, productId, [&](ControllerService& service, Waiter& waiter) {
        (void)service.Erase();
        (void)service.WriteImage(wanted, waiter);
        // Bank byte i, at area offset kBankOffset + i, maps to register kRegisterBank + i. If only
        // the third bank byte differs, one write goes to kRegisterBank + 2.
        for (size_t i = 0; i < image::kBankBytes; ++i) {
          const size_t at = image::kBankOffset + i;
          if (wanted[at] == held[at]) continue;
          (void)service.WriteRegister(static_cast<uint16_t>(kRegisterBank + i), wanted[at]);
        }
        (void)service.Burn();
      });
}

}  // namespace touch
