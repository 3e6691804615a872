// A transport that passes every call to another one: test transports derive from it and
// override only the calls they change.
#pragma once

#include <string>
#include <vector>

#include "device/hid_transport.h"

namespace touch::test {

// Each override calls the same method on inner_ with the same arguments and returns its result, so
// a subclass that overrides one call still reaches the wrapped transport for every other call.
class ForwardingTransport : public HidTransport {
 public:
  // Holds only a reference, so the wrapped transport must outlive this object.
  explicit ForwardingTransport(HidTransport& inner) : inner_(inner) {}

  std::vector<HidInterfaceInfo> Enumerate() override { return inner_.Enumerate(); }
  // Subclasses that refuse some opens override this and call inner_.Open themselves for the opens
  // they let through.
  HidHandle Open(const std::string& path, OpenError* why) override {
    return inner_.Open(path, why);
  }
  void Close(HidHandle handle) override { inner_.Close(handle); }
  bool GetAttributes(HidHandle handle, uint16_t* vendorId, uint16_t* productId) override {
    return inner_.GetAttributes(handle, vendorId, productId);
  }
  ReportLengths GetReportLengths(HidHandle handle) override {
    return inner_.GetReportLengths(handle);
  }
  uint16_t GetInputBufferCount(HidHandle handle) override {
    return inner_.GetInputBufferCount(handle);
  }
  [[nodiscard]] bool SetOutputReport(HidHandle handle, const uint8_t* data,
                                     size_t length) override {
    return inner_.SetOutputReport(handle, data, length);
  }
  [[nodiscard]] int GetInputReport(HidHandle handle, uint8_t* data, size_t length) override {
    return inner_.GetInputReport(handle, data, length);
  }
  [[nodiscard]] std::optional<OutputPath> OutputPathOf(const HidInterfaceInfo& info) override {
    return inner_.OutputPathOf(info);
  }

 protected:
  // Protected so a derived transport can forward to it inside the calls it only partly changes.
  HidTransport& inner_;
};

}  // namespace touch::test
