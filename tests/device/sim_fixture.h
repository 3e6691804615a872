// Shared set-up for device tests: a simulated controller, the device and bridge on top of
// it, and helpers that turn the simulator's transcript into comparable byte lists.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "device/bridge.h"
#include "device/chid_device.h"
#include "device/controller.h"
#include "device/link.h"
#include "device/sim/simulated_controller.h"

namespace touch::testing {

using Bytes = std::vector<uint8_t>;

// The bytes given, then zeros up to length.
inline Bytes Padded(std::initializer_list<uint8_t> head, size_t length) {
  Bytes bytes(head);
  bytes.resize(length, 0);
  return bytes;
}

// Only the reports that went to the device, in order.
inline std::vector<Bytes> OutReports(const sim::SimulatedController& sim) {
  std::vector<Bytes> out;
  for (const auto& entry : sim.transcript) {
    if (entry.out) out.push_back(entry.bytes);
  }
  return out;
}

class SimFixture : public ::testing::Test {
 protected:
  explicit SimFixture(std::vector<sim::SimDevice> devices = {sim::SimDevice{}})
      : sim(std::move(devices)), link(sim), controller(link.bridge()) {}

  // Opens the link and forgets the scan, so the transcript holds only what a test does.
  void OpenLink() {
    ASSERT_EQ(link.ConnectDevice(), ConnectResult::kOpen);
    sim.ClearTranscript();
  }

  sim::SimulatedController sim;
  DeviceLink link;
  Controller controller;
};

}  // namespace touch::testing

namespace touch::testing {

// A transport whose interface list, refusals and report lengths a test writes down
// directly, for the cases the simulator has no reason to produce (over-long paths,
// absurd report lengths). Handles are list positions + 1.
class ScriptedTransport final : public HidTransport {
 public:
  struct Entry {
    HidInterfaceInfo info;
    OpenError refuse = OpenError::kNone;
  };
  std::vector<Entry> entries;
  ReportLengths lengths{.input = 64, .output = 64, .feature = 0};
  std::vector<std::string> opened;  // every path Open was asked for
  int openHandles = 0;

  std::vector<HidInterfaceInfo> Enumerate() override {
    std::vector<HidInterfaceInfo> list;
    for (const auto& e : entries) list.push_back(e.info);
    return list;
  }
  HidHandle Open(const std::string& path, OpenError* why) override {
    opened.push_back(path);
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].info.path != path) continue;
      if (entries[i].refuse != OpenError::kNone) {
        *why = entries[i].refuse;
        return -1;
      }
      ++openHandles;
      return static_cast<HidHandle>(i + 1);
    }
    *why = OpenError::kNotFound;
    return -1;
  }
  void Close(HidHandle) override { --openHandles; }
  bool GetAttributes(HidHandle handle, uint16_t* vendorId, uint16_t* productId) override {
    const auto& info = entries.at(static_cast<size_t>(handle - 1)).info;
    *vendorId = info.vendorId;
    *productId = info.productId;
    return true;
  }
  ReportLengths GetReportLengths(HidHandle) override { return lengths; }
  uint16_t GetInputBufferCount(HidHandle) override { return 0; }
  bool SetOutputReport(HidHandle, const uint8_t*, size_t) override {
    ++sent;
    return true;
  }
  int GetInputReport(HidHandle, uint8_t* data, size_t length) override {
    data[0] = 0x04;
    return static_cast<int>(length);
  }
  int sent = 0;
};

}  // namespace touch::testing
