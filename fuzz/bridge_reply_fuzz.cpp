// Bridge replies are whatever the device (or something pretending to be it) sends back. A
// transport that answers with fuzz bytes, of any length and content, drives the controller
// reads; the promises checked are the ones the callers build on: no read past a buffer, a
// failed read leaves the caller's bytes alone, a good read hands back exactly the reply's data.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "device/controller.h"
#include "device/hid_transport.h"
#include "device/link.h"
#include "fuzz_support.h"

namespace {

using touch::fuzz::InputCursor;
using touch::fuzz::Require;

constexpr touch::HidHandle kHandle = 7;

// Input layout: @0 output report length (word), @2 input report length (word), @4 address
// for ReadMemory (word), @6 its byte count, then per transfer: one control byte for every
// output report (0xFF = the transfer fails), and for every input report one control byte
// (0xFF = fails, 0xFE = claims one byte more than asked, else the count received modulo the
// length + 1) followed by the reply bytes themselves.
class FuzzTransport final : public touch::HidTransport {
 public:
  explicit FuzzTransport(InputCursor& input) : input_(input) {
    lengths_.output = static_cast<uint16_t>(input_.Word() % 320);
    lengths_.input = static_cast<uint16_t>(input_.Word() % 320);
  }

  std::vector<touch::HidInterfaceInfo> Enumerate() override {
    return {{.path = "fuzz:0", .vendorId = 8137, .productId = 3}};
  }
  touch::HidHandle Open(const std::string& path, touch::OpenError* why) override {
    Require(path == "fuzz:0", "only the listed path is opened");
    if (why != nullptr) *why = touch::OpenError::kNone;
    ++openCount;
    return kHandle;
  }
  void Close(touch::HidHandle handle) override {
    Require(handle == kHandle, "only our handle is closed");
    --openCount;
  }
  bool GetAttributes(touch::HidHandle, uint16_t* vendorId, uint16_t* productId) override {
    *vendorId = 8137;
    *productId = 3;
    return true;
  }
  touch::ReportLengths GetReportLengths(touch::HidHandle) override { return lengths_; }
  uint16_t GetInputBufferCount(touch::HidHandle) override { return 0; }

  bool SetOutputReport(touch::HidHandle handle, const uint8_t* data, size_t length) override {
    Require(handle == kHandle, "reports go to the open handle");
    Require(length == touch::kRegisterReportLength || length == touch::kBlockReportLength,
            "bridge commands are 36 or 60 bytes");
    Require(data[0] == touch::kBridgeCommandReport, "bridge commands are output report 2");
    Require(data[3] >= 1 && data[3] <= touch::kMaxBlockCount, "a block carries 1..32 bytes");
    return input_.Byte() != 0xFF;
  }

  int GetInputReport(touch::HidHandle handle, uint8_t* data, size_t length) override {
    Require(handle == kHandle, "reports come from the open handle");
    Require(data[0] == touch::kBridgeReplyReport, "the reply asked for is input report 4");
    const uint8_t control = input_.Byte();
    if (control == 0xFF) return -1;
    if (control == 0xFE) return static_cast<int>(length + 1);
    const size_t got = control % (length + 1);
    // Touch every byte the caller said it has, so a short buffer shows up as an overflow.
    std::memset(data, 0xA5, length);
    const std::span<const uint8_t> bytes = input_.Take(got);
    std::copy(bytes.begin(), bytes.end(), data);
    lastReply.assign(data, data + got);
    return static_cast<int>(got);
  }

  int openCount = 0;
  std::vector<uint8_t> lastReply;

 private:
  InputCursor& input_;
  touch::ReportLengths lengths_;
};

// Reply bytes 8.. are the data of a Read Data.
constexpr size_t kDataOffset = 8;

void CheckReadMemory(touch::Controller& controller, FuzzTransport& transport, uint16_t address,
                     uint8_t n) {
  std::array<uint8_t, 256> out;
  out.fill(0x5A);
  transport.lastReply.clear();
  const uint8_t code = controller.ReadMemory(address, n, out.data());
  if (code != touch::kOk) {
    Require(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0x5A; }),
            "a failed read leaves the caller's buffer as it was");
    return;
  }
  Require(n >= 1 && n <= touch::Controller::kMaxReadBytes, "only sane counts succeed");
  Require(transport.lastReply.size() >= kDataOffset + n, "a good read had a long enough reply");
  Require(std::equal(out.begin(), out.begin() + n, transport.lastReply.begin() + kDataOffset),
          "a good read hands back the reply's data");
  Require(std::all_of(out.begin() + n, out.end(), [](uint8_t b) { return b == 0x5A; }),
          "a read writes only the bytes asked for");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputCursor input(data, size);
  FuzzTransport transport(input);
  const uint16_t address = input.Word();
  const uint8_t n = input.Byte();
  {
    touch::DeviceLink link(transport);
    if (link.ConnectDevice() != touch::ConnectResult::kOpen) return 0;
    touch::Controller controller(link.bridge());

    CheckReadMemory(controller, transport, address, n);

    const touch::ChecksumResult checksum = controller.ChecksumCheck();
    if (checksum.code != touch::kOk) {
      Require(std::all_of(checksum.bytes.begin(), checksum.bytes.end(),
                          [](uint8_t b) { return b == 0; }) &&
                  !checksum.pass,
              "a failed checksum read shows zeros and no PASS");
    } else {
      Require(checksum.pass == std::equal(checksum.bytes.begin(), checksum.bytes.begin() + 4,
                                          checksum.bytes.begin() + 4),
              "PASS means the two words agree");
    }

    touch::ParameterImage image;
    image.fill(0x77);
    const uint8_t code = controller.ReadParameterBlock(image);
    if (code != touch::kOk) {
      // The block that failed and every one after it were never read: they must not pass for
      // memory, and the last block is always among them.
      Require(image.back() == 0, "a failed read leaves zeros where it did not get to");
    }
    (void)link.DisconnectDevice();
  }
  Require(transport.openCount == 0, "every handle opened is closed again");
  return 0;
}
