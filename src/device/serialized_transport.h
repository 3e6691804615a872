// A transport that takes its calls from several threads one at a time: what a station's units
// share when the transport underneath keeps state of its own (hidapi's handles, the simulated
// bus) and was made for one thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/hid_transport.h"

namespace touch {

// Each call holds the one mutex across the whole inner call, so no two threads are ever inside the
// inner transport at once. The inner transport is held by reference and must outlive this object.
class SerializedTransport final : public HidTransport {
 public:
  explicit SerializedTransport(HidTransport& inner) : inner_(inner) {}

  std::vector<HidInterfaceInfo> Enumerate() override {
    const std::lock_guard lock(mutex_);
    return inner_.Enumerate();
  }
  // Open and Close are serialized like the transfers: a Close waits until a transfer another
  // thread has in progress returns.
  HidHandle Open(const std::string& path, OpenError* why) override {
    const std::lock_guard lock(mutex_);
    return inner_.Open(path, why);
  }
  void Close(HidHandle handle) override {
    const std::lock_guard lock(mutex_);
    inner_.Close(handle);
  }
  bool GetAttributes(HidHandle handle, uint16_t* vendorId, uint16_t* productId) override {
    const std::lock_guard lock(mutex_);
    return inner_.GetAttributes(handle, vendorId, productId);
  }
  ReportLengths GetReportLengths(HidHandle handle) override {
    const std::lock_guard lock(mutex_);
    return inner_.GetReportLengths(handle);
  }
  uint16_t GetInputBufferCount(HidHandle handle) override {
    const std::lock_guard lock(mutex_);
    return inner_.GetInputBufferCount(handle);
  }
  [[nodiscard]] bool SetOutputReport(HidHandle handle, const uint8_t* data,
                                     size_t length) override {
    const std::lock_guard lock(mutex_);
    return inner_.SetOutputReport(handle, data, length);
  }
  // A read that blocks keeps the mutex until it returns, so every other thread's call, on any
  // handle, waits behind it.
  [[nodiscard]] int GetInputReport(HidHandle handle, uint8_t* data, size_t length) override {
    const std::lock_guard lock(mutex_);
    return inner_.GetInputReport(handle, data, length);
  }
  [[nodiscard]] HoldResult TryHold(HidHandle handle) override {
    const std::lock_guard lock(mutex_);
    return inner_.TryHold(handle);
  }
  [[nodiscard]] std::optional<OutputPath> OutputPathOf(const HidInterfaceInfo& info) override {
    const std::lock_guard lock(mutex_);
    return inner_.OutputPathOf(info);
  }
  [[nodiscard]] DeviceDescription Describe(const std::string& path) override {
    const std::lock_guard lock(mutex_);
    return inner_.Describe(path);
  }

 private:
  HidTransport& inner_;
  // One mutex for all handles: calls on different devices wait for each other too, not only calls
  // on the same one.
  std::mutex mutex_;
};

}  // namespace touch
