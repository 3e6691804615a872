/*
 * Tests CHIDDevice against a simulated controller and a ScriptedTransport. Enumeration counts
 * devices that match a vendor id and product id and opens the n-th match by position. Open, Close
 * and IsOpen keep the `Opened` flag and `Handle` consistent. ReadReport and WriteReport check that
 * the device is open and compare the capacity with the report length before any transfer. An
 * observer set on the device receives every report. The latest scan also leaves a
 * permission-denied verdict and its path, which the next scan replaces.
 */
#include "device/chid_device.h"

#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace touch::testing {
namespace {

using sim::SimDevice;
using sim::SimulatedController;

// 8137 is 0x1FC9 written in decimal, so these counts use the same ids as the simulated devices.
// Product 3 sits at positions 0 and 2, giving 2; product 2 gives 1; product 1 gives 0. Counting
// leaves no handle open.
TEST(CHIDDeviceTest, OpensTheNthMatchInEnumerationOrderAndClosesTheOthers) {
  // The second entry has the right vendor but the wrong product: never counted, never kept.
  SimulatedController sim({SimDevice{.vendorId = 0x1FC9, .productId = 3},
                           SimDevice{.vendorId = 0x1FC9, .productId = 2},
                           SimDevice{.vendorId = 0x1FC9, .productId = 3}});
  CHIDDevice device(sim);
  EXPECT_EQ(device.CountDevices(8137, 3), 2);
  EXPECT_EQ(device.CountDevices(8137, 2), 1);
  EXPECT_EQ(device.CountDevices(8137, 1), 0);
  EXPECT_EQ(sim.OpenHandleCount(), 0u);

  // Index 1 is the second product-3 match, which is simulated device 2. The match skipped on the
  // way was opened and closed again, so one handle remains.
  ASSERT_EQ(device.Open(1, 8137, 3, 0), kOk);
  EXPECT_EQ(sim.DeviceOf(device.Handle), 2);
  EXPECT_EQ(sim.OpenHandleCount(), 1u);  // the first match was opened during the scan, then closed
  EXPECT_EQ(device.ReportLength(), 64);
  EXPECT_EQ(device.InputReportLength, 64);
  EXPECT_EQ(device.FeatureReportLength, 0);
  // A second Open is refused while one is held, whatever index it asks for.
  EXPECT_EQ(device.Open(0, 8137, 3, 0), kAlreadyOpen);
  ASSERT_EQ(device.Close(), kOk);

  ASSERT_EQ(device.Open(0, 8137, 3, 0), kOk);
  EXPECT_EQ(sim.DeviceOf(device.Handle), 0);
  ASSERT_EQ(device.Close(), kOk);
  // Only two devices match, so index 2 finds nothing and leaves no handle open.
  EXPECT_EQ(device.Open(2, 8137, 3, 0), kNoDevice);
  EXPECT_EQ(sim.OpenHandleCount(), 0u);
}

TEST(CHIDDeviceTest, CloseResultsAndStaleHandles) {
  SimulatedController sim;
  CHIDDevice device(sim);
  // Close reports kNotOpen both before any Open and after a completed Close. A Close also resets
  // ReportLength to 0.
  EXPECT_EQ(device.Close(), kNotOpen);  // right after construction
  ASSERT_EQ(device.Open(0, 8137, 3, 0), kOk);
  EXPECT_EQ(device.IsOpen(), 1);
  EXPECT_EQ(device.Close(), kOk);
  EXPECT_EQ(device.Close(), kNotOpen);
  EXPECT_EQ(device.ReportLength(), 0);

  // Marked open without a valid handle: Close says so, IsOpen drops the stale state.
  device.Opened = 1;
  // Handle 0 with `Opened` set counts as stale. Close returns kNoHandle, and IsOpen returns 0 and
  // also clears `Opened`.
  device.Handle = 0;
  EXPECT_EQ(device.Close(), kNoHandle);
  device.Opened = 1;
  EXPECT_EQ(device.IsOpen(), 0);
  EXPECT_EQ(device.Opened, 0);
}

TEST(CHIDDeviceTest, ReadReportCapacityAndClearingRules) {
  SimulatedController sim;
  CHIDDevice device(sim);
  std::array<uint8_t, 64> buffer{};

  // Closed: the report length is 0, so any capacity passes the check; the buffer is cleared.
  buffer.fill(0xAA);
  // Byte 0 is set to the report id before each read. Every clearing path in these tests keeps it
  // and zeroes only what follows.
  buffer[0] = 0x04;
  EXPECT_EQ(device.ReadReport(buffer.data(), 64), kNotOpen);
  EXPECT_EQ(buffer[0], 0x04);
  EXPECT_TRUE(std::all_of(buffer.begin() + 1, buffer.end(), [](uint8_t b) { return b == 0; }));
  // Capacity equal to the (zero) report length clears nothing.
  buffer.fill(0xAA);
  buffer[0] = 0x04;
  EXPECT_EQ(device.ReadReport(buffer.data(), 0), kNotOpen);
  EXPECT_EQ(buffer[1], 0xAA);

  ASSERT_EQ(device.Open(0, 8137, 3, 0), kOk);
  // One byte short: refused, buffer untouched.
  buffer.fill(0xAA);
  buffer[0] = 0x04;
  // A capacity of 63 is below the 64-byte report length, so the read is refused before anything is
  // written.
  EXPECT_EQ(device.ReadReport(buffer.data(), 63), kBufferTooSmall);
  EXPECT_EQ(buffer[1], 0xAA);

  // Exactly the report length: a reply comes back (a read request primes it).
  const Bytes request = Padded({0x02, 0x10, 0x03, 0x04, 0x00, 0x90, 0x0C, 0x00}, 60);
  // The request asks for 0x0C bytes so that the simulator has a reply queued. Without it, the read
  // below would have nothing to fetch.
  ASSERT_EQ(device.WriteReport(request.data(), 60), kOk);
  size_t received = 0;
  EXPECT_EQ(device.ReadReport(buffer.data(), 64, &received), kOk);
  EXPECT_EQ(received, 64u);
  EXPECT_EQ(buffer[0], 0x04);

  // A failed fetch on an open device leaves a cleared buffer with the report id.
  sim.faults.failFromReport = sim.transfers;
  buffer.fill(0xAA);
  buffer[0] = 0x04;
  EXPECT_EQ(device.ReadReport(buffer.data(), 64), kTransferFailed);
  EXPECT_EQ(buffer[0], 0x04);
  EXPECT_TRUE(std::all_of(buffer.begin() + 1, buffer.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(device.WriteReport(request.data(), 60), kTransferFailed);
}

TEST(CHIDDeviceTest, WriteWhileClosedSendsNothing) {
  SimulatedController sim;
  CHIDDevice device(sim);
  const uint8_t report[4] = {0x50, 0x3C, 0x00, 0x00};
  // A write on a closed device reaches nothing. The transcript stays empty and the simulator's
  // boot-loader state is unchanged.
  EXPECT_EQ(device.WriteReport(report, 4), kNotOpen);
  EXPECT_TRUE(sim.transcript.empty());
  EXPECT_FALSE(sim.inBootLoader);
}

TEST(CHIDDeviceTest, ObserverSeesEveryReportBothWays) {
  SimulatedController sim;
  CHIDDevice device(sim);
  std::vector<std::pair<ReportDirection, Bytes>> seen;
  // The observer gets direction, pointer and length for each report. It is copied here because the
  // buffer is reused.
  device.SetObserver([&](ReportDirection direction, const uint8_t* data, size_t length) {
    seen.emplace_back(direction, Bytes(data, data + length));
  });
  ASSERT_EQ(device.Open(0, 8137, 3, 0), kOk);
  const Bytes request = Padded({0x02, 0x10, 0x03, 0x04, 0x00, 0x90, 0x05, 0x00}, 60);
  ASSERT_EQ(device.WriteReport(request.data(), 60), kOk);
  // Only byte 0 is set (0x04, the report id); the other 63 start at zero.
  std::array<uint8_t, 64> reply{0x04};
  ASSERT_EQ(device.ReadReport(reply.data(), 64), kOk);
  // The observer sees the outgoing report first and the incoming one second. The incoming copy
  // must equal both the whole buffer and the simulator's record of that transfer.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, ReportDirection::kOut);
  EXPECT_EQ(seen[0].second, request);
  EXPECT_EQ(seen[1].first, ReportDirection::kIn);
  EXPECT_EQ(seen[1].second, Bytes(reply.begin(), reply.end()));
  ASSERT_EQ(sim.transcript.size(), 2u);
  EXPECT_EQ(sim.transcript[1].bytes, seen[1].second);
}

// All 70 entries share ids 1/1. FindDevicePath finds position 63 ("p63") but returns 0 for
// position 64, and CountDevices stops at 64.
TEST(CHIDDeviceTest, FindDevicePathStopsAtSixtyFourPositions) {
  ScriptedTransport transport;
  for (int i = 0; i < 70; ++i) {
    transport.entries.push_back(
        {.info = {.path = "p" + std::to_string(i), .vendorId = 1, .productId = 1}});
  }
  CHIDDevice device(transport);
  std::string path;
  EXPECT_EQ(device.FindDevicePath(63, &path), 1);
  EXPECT_EQ(path, "p63");
  EXPECT_EQ(device.FindDevicePath(64, &path), 0);
  EXPECT_EQ(device.CountDevices(1, 1), 64);
}

// The 256-character path is skipped without ever being opened, and the scan moves on to the
// 255-character path. That path becomes the only match and gets handle 2.
TEST(CHIDDeviceTest, OverLongPathIsNoCandidateButTheScanGoesOn) {
  ScriptedTransport transport;
  const std::string longPath(256, 'x');
  transport.entries.push_back({.info = {.path = longPath, .vendorId = 0x1FC9, .productId = 3}});
  transport.entries.push_back(
      {.info = {.path = std::string(255, 'y'), .vendorId = 0x1FC9, .productId = 3}});
  CHIDDevice device(transport);
  EXPECT_EQ(device.CountDevices(0x1FC9, 3), 1);
  ASSERT_EQ(device.Open(0, 0x1FC9, 3, 0), kOk);
  EXPECT_EQ(device.Handle, 2);
  for (const auto& path : transport.opened) EXPECT_NE(path.size(), 256u);
}

// Access denied on an entry with other ids is ignored. On the wanted ids it sets the verdict and
// keeps that entry's path, while the count stays 0.
TEST(CHIDDeviceTest, PermissionDeniedIsRecordedOnlyForTheWantedIds) {
  ScriptedTransport transport;
  transport.entries.push_back({.info = {.path = "/dev/hidraw1", .vendorId = 0x046D, .productId = 9},
                               .refuse = OpenError::kPermissionDenied});
  transport.entries.push_back({.info = {.path = "/dev/hidraw3", .vendorId = 0x1FC9, .productId = 3},
                               .refuse = OpenError::kPermissionDenied});
  CHIDDevice device(transport);
  EXPECT_EQ(device.CountDevices(0x1FC9, 3), 0);
  EXPECT_TRUE(device.PermissionDenied());
  EXPECT_EQ(device.DeniedPath(), "/dev/hidraw3");

  // A fresh scan for other ids forgets the verdict.
  EXPECT_EQ(device.CountDevices(0x1FC9, 2), 0);
  EXPECT_FALSE(device.PermissionDenied());
  // 0x046D matches the first entry's vendor, but product 7 is not its 9. No device is found, and
  // because the denial belongs to other ids, the verdict stays false.
  EXPECT_EQ(device.Open(0, 0x046D, 7, 0), kNoDevice);
  EXPECT_FALSE(device.PermissionDenied());
}

}  // namespace
}  // namespace touch::testing
