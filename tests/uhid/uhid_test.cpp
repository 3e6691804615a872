// The hidapi backend end to end: the simulated controller becomes a kernel HID device through
// /dev/uhid, and the program's own device code finds it, reads, writes and sends the
// boot-loader entry through hidapi and hidraw. Every report must reach the controller exactly
// as it does when the simulator is the transport, so the two transcripts are compared byte for
// byte. Skipped (with the reason) where /dev/uhid is missing or may not be written.
#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "device/controller.h"
#include "device/hid_descriptor.h"
#include "device/hidapi_transport.h"
#include "device/link.h"
#include "device/output_path.h"
#include "device/sim/simulated_controller.h"
#include "device/sysfs_hidraw.h"
#include "device/waiter.h"
#include "firmware/firmware_copy.h"
#include "uhid_device.h"

namespace touch {
namespace {

using sim::SimulatedController;
using test::OneNodeTransport;
using test::UhidDevice;

// What one pass of detect, read, set and checksum gave.
struct Outcome {
  ConnectResult connect = ConnectResult::kOpenFailed;
  uint16_t inputLength = 0;
  uint16_t outputLength = 0;
  uint8_t read = 0xFF;
  ParameterImage image{};
  uint8_t pointer = 0xFF;
  uint8_t write = 0xFF;
  uint8_t readBack = 0xFF;
  std::array<uint8_t, kReadBlockBytes> back{};
  ChecksumResult checksum;
  uint8_t disconnect = 0xFF;
};

std::array<uint8_t, kReadBlockBytes> NewFirstBlock(const ParameterImage& image) {
  std::array<uint8_t, kReadBlockBytes> block{};
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(image[i] ^ 0x5A);
  return block;
}

Outcome DetectReadSetChecksum(HidTransport& transport) {
  DeviceLink link(transport);
  link.LinkVendorId = kDefaultVendorId;
  link.LinkProductId = kDefaultProductId;
  Outcome out;
  out.connect = link.ConnectDevice();
  out.inputLength = link.device().InputReportLength;
  out.outputLength = link.device().OutputReportLength;
  Controller controller(link.bridge());
  out.read = controller.ReadParameterBlock(out.image);
  const auto block = NewFirstBlock(out.image);
  out.pointer = controller.SetPointer(kParameterArea);
  out.write = controller.WriteData(block);
  out.readBack = controller.ReadMemory(kParameterArea, kReadBlockBytes, out.back.data());
  out.checksum = controller.ChecksumCheck();
  out.disconnect = link.DisconnectDevice();
  return out;
}

class UhidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    uhid_ = UhidDevice::Open(&why);
    if (!uhid_) GTEST_SKIP() << why;
    if (!uhid_->Create(controller_, &why)) GTEST_SKIP() << why;
    if (CheckNodeAccess(uhid_->node()) != OpenError::kNone) {
      GTEST_SKIP() << uhid_->node() << " exists but may not be read and written by this user";
    }
    transport_ = std::make_unique<OneNodeTransport>(hidapi_, uhid_->node());
  }

  // Destroying the kernel device first: its thread must not outlive the simulator it serves.
  void TearDown() override { uhid_.reset(); }

  SimulatedController controller_;
  HidapiTransport hidapi_;
  std::unique_ptr<UhidDevice> uhid_;
  std::unique_ptr<OneNodeTransport> transport_;
};

TEST_F(UhidTest, DetectReadSetAndChecksumThroughHidrawSendTheSimulatorsBytes) {
  const Outcome real = DetectReadSetChecksum(*transport_);
  ASSERT_EQ(real.connect, ConnectResult::kOpen)
      << "ConnectDevice found no 8137/3 device on " << uhid_->node();
  EXPECT_EQ(real.inputLength, 64) << "input report length from the sysfs descriptor";
  EXPECT_EQ(real.outputLength, 64) << "output report length from the sysfs descriptor";
  EXPECT_EQ(real.read, kOk);
  EXPECT_EQ(real.pointer, kOk);
  EXPECT_EQ(real.write, kOk);
  EXPECT_EQ(real.readBack, kOk);
  EXPECT_EQ(real.checksum.code, kOk);
  EXPECT_TRUE(real.checksum.pass) << "the factory image carries equal checksum words";
  EXPECT_EQ(real.disconnect, kOk);
  EXPECT_EQ(uhid_->refused(), 0) << "the kernel asked for a report kind the bridge lacks";

  std::vector<sim::TranscriptEntry> seen;
  ASSERT_TRUE(uhid_->WaitUntil([&](SimulatedController& sim) {
    seen = sim.transcript;
    return true;
  }));
  // The same steps with the simulator as the transport: what the controller got and answered
  // must not depend on the way the reports travelled.
  SimulatedController direct;
  const Outcome expected = DetectReadSetChecksum(direct);
  EXPECT_EQ(real.image, expected.image);
  EXPECT_EQ(real.back, expected.back);
  EXPECT_EQ(real.back, NewFirstBlock(real.image)) << "the Write Data did not reach the RAM";
  EXPECT_EQ(real.checksum.bytes, expected.checksum.bytes);
  ASSERT_EQ(seen.size(), direct.transcript.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].out, direct.transcript[i].out) << "report " << i;
    EXPECT_EQ(seen[i].bytes, direct.transcript[i].bytes) << "report " << i;
  }
}

TEST_F(UhidTest, BootLoaderEntryReachesTheControllerWhichThenLeavesTheBus) {
  DeviceLink link(*transport_);
  const Status entered = EnterBootLoader(link);
  ASSERT_TRUE(entered.ok()) << entered.message();
  EXPECT_FALSE(link.deviceOpen()) << "the link is closed after the entry report";
  ASSERT_TRUE(uhid_->WaitUntil([](SimulatedController& sim) { return sim.inBootLoader; }))
      << "report 0x50 3C 00 00 never reached the controller";
  EXPECT_EQ(uhid_->refused(), 0);

  // The controller restarts into its boot loader: the HID device goes away.
  uhid_->Destroy();
  ConnectResult connect = ConnectResult::kOpen;
  const auto deadline = std::chrono::steady_clock::now() + test::kKernelWait;
  while ((connect = link.ConnectDevice()) == ConnectResult::kOpen &&
         std::chrono::steady_clock::now() < deadline) {
    (void)link.DisconnectDevice();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(connect, ConnectResult::kNoDevice)
      << "the device was still found after it left the bus";
  (void)link.DisconnectDevice();
}

// The entry report is the one report after which the controller resets, on real hardware
// often before the transfer completes. Here the device leaves the bus before answering: when
// the kernel sends the report as SET_REPORT (usbhid's quirk for the ids) the transfer fails on
// the host, and the entry must still count, as the controller is in its boot loader. Without
// the quirk the report is an output event that needs no answer. Which of the two happened
// follows the path the kernel is found to take.
TEST_F(UhidTest, AnEntryReportTheControllerLeftTheBusDuringCountsAsEntered) {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  const std::string hidraw = HidrawNodeName(uhid_->node());
  ASSERT_TRUE(ReadSysfsHidIds(kSysfsRoot, hidraw, &vendorId, &productId));
  const std::optional<OutputPath> path = FindOutputPath(kSysfsRoot, hidraw, vendorId, productId);
  ASSERT_TRUE(path) << "a uhid device's output path is known";

  uhid_->LeaveOnBootLoaderEntry();
  DeviceLink link(*transport_);
  SleepWaiter waiter;  // the kernel removes the node on its own time: polled, bounded
  const Status entered = EnterBootLoader(link, {}, &waiter);
  EXPECT_TRUE(entered.ok()) << entered.message();
  EXPECT_FALSE(link.deviceOpen());
  UhidDevice::EventCounts counts;
  ASSERT_TRUE(uhid_->WaitUntil([&](SimulatedController& sim) { return sim.inBootLoader; }));
  counts = uhid_->counts();
  if (*path == OutputPath::kSetReport) {
    EXPECT_EQ(counts.setReportOutput, 1) << "the entry report as an unanswered SET_REPORT";
    EXPECT_EQ(counts.output, 0);
  } else {
    EXPECT_EQ(counts.output, 1) << "the entry report as an output event";
    EXPECT_EQ(counts.setReportOutput, 0);
  }
  std::cout << "device entry report as " << OutputPathName(*path)
            << ", the device left the bus before answering: counted as entered\n";
}

// The answering side alone, with this test in the kernel's place: needs no /dev/uhid, so it
// runs everywhere and keeps the event handling honest where the kernel tests are skipped.
class UhidProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    uhid_ = UhidDevice::Adopt(fds[0]);
    kernel_ = fds[1];
    std::string why;
    ASSERT_TRUE(uhid_->Start(controller_, &why)) << why;
  }
  void TearDown() override {
    uhid_.reset();
    ::close(kernel_);
  }

  // The next event the device sent, waiting at most kKernelWait.
  std::unique_ptr<uhid_event> Receive() {
    auto event = std::make_unique<uhid_event>();
    std::memset(event.get(), 0, sizeof *event);
    pollfd waiting{.fd = kernel_, .events = POLLIN, .revents = 0};
    const int timeout = static_cast<int>(std::chrono::milliseconds(test::kKernelWait).count());
    if (::poll(&waiting, 1, timeout) != 1) return nullptr;
    if (::read(kernel_, event.get(), sizeof *event) <= 0) return nullptr;
    return event;
  }
  void Deliver(const uhid_event& event) {
    ASSERT_EQ(::write(kernel_, &event, sizeof event), static_cast<ssize_t>(sizeof event));
  }
  std::unique_ptr<uhid_event> Event(uint32_t type) {
    auto event = std::make_unique<uhid_event>();
    std::memset(event.get(), 0, sizeof *event);
    event->type = type;
    return event;
  }
  void DeliverOutput(std::span<const uint8_t> report) {
    auto event = Event(UHID_OUTPUT);
    std::memcpy(event->u.output.data, report.data(), report.size());
    event->u.output.size = static_cast<uint16_t>(report.size());
    event->u.output.rtype = UHID_OUTPUT_REPORT;
    Deliver(*event);
  }

  SimulatedController controller_;
  std::unique_ptr<UhidDevice> uhid_;
  int kernel_ = -1;
};

TEST_F(UhidProtocolTest, CreatesAUsbDeviceWithTheSimulatorsIdsAndTheBridgeDescriptor) {
  const auto create = Receive();
  ASSERT_TRUE(create);
  ASSERT_EQ(create->type, UHID_CREATE2);
  const uhid_create2_req& request = create->u.create2;
  EXPECT_EQ(request.bus, BUS_USB);
  EXPECT_EQ(request.vendor, 8137u);
  EXPECT_EQ(request.product, 3u);
  const std::vector<uint8_t>& descriptor = test::BridgeReportDescriptor();
  ASSERT_EQ(request.rd_size, descriptor.size());
  EXPECT_EQ(std::vector<uint8_t>(request.rd_data, request.rd_data + request.rd_size), descriptor);
  // The lengths the host will compute: 64 in, 64 out, no feature report.
  const auto collections = ParseReportDescriptor(descriptor);
  ASSERT_EQ(collections.size(), 1u);
  EXPECT_EQ(collections[0].lengths.input, 64);
  EXPECT_EQ(collections[0].lengths.output, 64);
  EXPECT_EQ(collections[0].lengths.feature, 0);
  EXPECT_EQ(collections[0].reportIds, (std::vector<uint8_t>{0x02, 0x04, 0x50}));
}

TEST_F(UhidProtocolTest, OutputReportsAndInputRequestsReachTheSimulatorAsTheyWouldDirectly) {
  ASSERT_TRUE(Receive());  // UHID_CREATE2
  // Set Pointer 0x7FF0, then the bridge's read request for 8 + 4 bytes of Read Data.
  std::array<uint8_t, kBlockReportLength> pointer{0x02, 0x00, kCmdSetPointer, 2, 0xF0, 0x7F};
  std::array<uint8_t, kBlockReportLength> request{
      0x02, kBridgeTarget, kBridgeReadRegister, 4, 0x00, kCmdReadData, 12, 0x00};
  DeliverOutput(pointer);
  DeliverOutput(request);
  auto get = Event(UHID_GET_REPORT);
  get->u.get_report.id = 77;
  get->u.get_report.rnum = kBridgeReplyReport;
  get->u.get_report.rtype = UHID_INPUT_REPORT;
  Deliver(*get);

  const auto reply = Receive();
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->type, UHID_GET_REPORT_REPLY);
  EXPECT_EQ(reply->u.get_report_reply.id, 77u);
  EXPECT_EQ(reply->u.get_report_reply.err, 0);
  ASSERT_EQ(reply->u.get_report_reply.size, sim::kSimReportLength);
  const std::vector<uint8_t> got(reply->u.get_report_reply.data,
                                 reply->u.get_report_reply.data + sim::kSimReportLength);

  SimulatedController direct;
  const HidHandle handle = direct.Open(direct.Enumerate().front().path, nullptr);
  ASSERT_TRUE(direct.SetOutputReport(handle, pointer.data(), pointer.size()));
  ASSERT_TRUE(direct.SetOutputReport(handle, request.data(), request.size()));
  std::vector<uint8_t> expected(sim::kSimReportLength);
  expected[0] = kBridgeReplyReport;
  ASSERT_EQ(direct.GetInputReport(handle, expected.data(), expected.size()), sim::kSimReportLength);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(got[0], kBridgeReplyReport) << "the reply starts with its report id";
  EXPECT_TRUE(uhid_->WaitUntil([&](SimulatedController& sim) {
    return sim.transcript.size() == direct.transcript.size() &&
           sim.transcript.back().bytes == direct.transcript.back().bytes;
  }));
  EXPECT_EQ(uhid_->refused(), 0);
}

TEST_F(UhidProtocolTest, FeatureRequestsAndFailedReadsAnswerEioAndDestroyingSaysSo) {
  ASSERT_TRUE(Receive());  // UHID_CREATE2
  auto set = Event(UHID_SET_REPORT);
  set->u.set_report.id = 5;
  set->u.set_report.rtype = UHID_FEATURE_REPORT;
  Deliver(*set);
  auto reply = Receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->type, UHID_SET_REPORT_REPLY);
  EXPECT_EQ(reply->u.set_report_reply.id, 5u);
  EXPECT_EQ(reply->u.set_report_reply.err, EIO);

  // A controller gone to its boot loader answers nothing: the host must see an error.
  const std::array<uint8_t, 4> entry{0x50, 0x3C, 0x00, 0x00};
  DeliverOutput(entry);
  ASSERT_TRUE(uhid_->WaitUntil([](SimulatedController& sim) { return sim.inBootLoader; }));
  auto get = Event(UHID_GET_REPORT);
  get->u.get_report.id = 6;
  get->u.get_report.rnum = kBridgeReplyReport;
  get->u.get_report.rtype = UHID_INPUT_REPORT;
  Deliver(*get);
  reply = Receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->type, UHID_GET_REPORT_REPLY);
  EXPECT_EQ(reply->u.get_report_reply.id, 6u);
  EXPECT_EQ(reply->u.get_report_reply.err, EIO);

  uhid_->Destroy();
  const auto destroy = Receive();
  ASSERT_TRUE(destroy);
  EXPECT_EQ(destroy->type, UHID_DESTROY);
}

}  // namespace
}  // namespace touch
