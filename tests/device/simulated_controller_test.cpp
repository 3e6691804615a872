/*
 * Checks the simulated controller against the protocol the device layer speaks: the factory image,
 * the optional flash file that Burn saves to, the write, read, erase, restore and burn commands
 * sent through a DeviceLink and Controller, faults triggered by transfer counts, the device-list
 * parser, and several simulators sharing one flash file. RAM is what the controller runs, and
 * flash is what it stores; the tests compare both with FactoryImage. Tests that need an open link
 * derive from SimFixture and call OpenLink first, so the transcript starts empty.
 */
#include "device/sim/simulated_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "sim_fixture.h"
#include "support/temp_dir.h"

namespace touch::testing {
namespace {

namespace fs = std::filesystem;
using sim::kFlashSize;
using sim::SimulatedController;

using test::ReadFile;
using test::TempDir;

// Offsets are relative to the parameter area at 0x7000. The eight bytes at 0x7FF0 are two equal
// four-byte checksums, and some byte between 0x7400 and 0x74FF must be non-zero.
TEST(SimFactoryImageTest, CarriesPlausibleValuesVersionAndEqualChecksums) {
  const auto image = SimulatedController::FactoryImage();
  const uint8_t* p = image.data() + 0x7000;
  EXPECT_EQ(p[7], 20);
  EXPECT_EQ(p[48], 30);
  EXPECT_EQ(p[15], 2);
  EXPECT_EQ(p[56], 5);
  EXPECT_EQ(p[64], 30);
  EXPECT_EQ(p[472], 0);
  EXPECT_EQ(std::string(p + 484, p + 484 + 23), "VT2.01.5               ");
  EXPECT_EQ(Bytes(image.begin() + 0x7FF0, image.begin() + 0x7FF8),
            (Bytes{0x3C, 0x2B, 0x1A, 0x05, 0x3C, 0x2B, 0x1A, 0x05}));
  EXPECT_TRUE(std::any_of(image.begin() + 0x7400, image.begin() + 0x7500,
                          [](uint8_t b) { return b != 0; }));
}

TEST(SimFlashFileTest, MissingFileIsCreatedAndBurnSavesIt) {
  TempDir dir;
  const std::string path = dir.File("flash.bin");
  {
    // When the path does not exist, construction writes the factory image there, so the file is
    // kFlashSize bytes at once.
    SimulatedController sim({sim::SimDevice{}}, path);
    const Bytes saved = ReadFile(path);
    ASSERT_EQ(saved.size(), kFlashSize);
    const auto factory = SimulatedController::FactoryImage();
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), factory.begin()));

    DeviceLink link(sim);
    Controller controller(link.bridge());
    ASSERT_EQ(link.ConnectDevice(), ConnectResult::kOpen);
    const uint8_t value[] = {99};
    ASSERT_EQ(controller.SetPointer(0x7007), kOk);
    ASSERT_EQ(controller.WriteData(value), kOk);
    // WriteData changes only RAM, so the file still holds the factory value 20 at 0x7007 until
    // Burn stores RAM and saves the file.
    EXPECT_EQ(ReadFile(path)[0x7007], 20);  // not burnt yet
    ASSERT_EQ(controller.Burn(), kOk);
    EXPECT_EQ(ReadFile(path)[0x7007], 99);
  }
  // A second simulator on the same path loads the burnt file, so its RAM starts with 99.
  SimulatedController again({sim::SimDevice{}}, path);
  EXPECT_EQ(again.ram()[0x7007], 99);
}

TEST(SimFlashFileTest, AFileOfTheWrongSizeIsRefusedAndLeftAlone) {
  TempDir dir;
  const std::string path = dir.File("notes.txt");
  { std::ofstream(path) << "my notes"; }
  try {
    SimulatedController sim({sim::SimDevice{}}, path);
    FAIL() << "a wrong-sized flash file was accepted";
  } catch (const std::runtime_error& e) {
    // The message must name both the size found and kFlashSize, here 8 and 32768.
    EXPECT_NE(std::string(e.what()).find("8 bytes, not 32768"), std::string::npos) << e.what();
  }
  // A refused file is not overwritten with the factory image.
  EXPECT_EQ(ReadFile(path), Bytes({'m', 'y', ' ', 'n', 'o', 't', 'e', 's'}));
}

TEST(SimFlashFileTest, ABurnThatCannotBeSavedFailsTheTransfer) {
  std::string path;
  std::unique_ptr<SimulatedController> sim;
  {
    TempDir dir;
    path = dir.File("flash.bin");
    sim = std::make_unique<SimulatedController>(std::vector<sim::SimDevice>{{}}, path);
  }  // the folder is gone now
  DeviceLink link(*sim);
  Controller controller(link.bridge());
  ASSERT_EQ(link.ConnectDevice(), ConnectResult::kOpen);
  // Only the transfer whose save failed is reported as failed; Calibrate still succeeds, so the
  // link stays usable.
  EXPECT_EQ(controller.Burn(), kTransferFailed);
  EXPECT_EQ(controller.Calibrate(), kOk);
}

class SimCommandTest : public SimFixture {};

TEST_F(SimCommandTest, WriteAdvancesThePointerReadDoesNot) {
  OpenLink();
  const uint8_t first[] = {1, 2, 3};
  const uint8_t second[] = {4, 5};
  ASSERT_EQ(controller.SetPointer(0x7100), kOk);
  ASSERT_EQ(controller.WriteData(first), kOk);
  ASSERT_EQ(controller.WriteData(second), kOk);
  // Writes of 3 and then 2 bytes land back to back at 0x7100 to 0x7104, because each write moves
  // the pointer past what it wrote. Flash keeps the factory byte.
  EXPECT_EQ(Bytes(sim.ram().begin() + 0x7100, sim.ram().begin() + 0x7105), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(sim.flash()[0x7100], SimulatedController::FactoryImage()[0x7100]);

  Reply reply{};
  ASSERT_EQ(controller.SetPointer(0x7100), kOk);
  // Reading twice from the same pointer returns the same bytes, which shows that a read leaves the
  // pointer at 0x7100.
  ASSERT_EQ(link.bridge().ReadBlock(0x00, 0x90, 9, reply), kOk);
  ASSERT_EQ(link.bridge().ReadBlock(0x00, 0x90, 9, reply), kOk);
  // Byte 3 is zero when the target acknowledges, as the absent-target test shows by its non-zero
  // value. The data begins at byte 8.
  EXPECT_EQ(reply[0], 0x04);
  EXPECT_EQ(reply[1], 0x00);
  EXPECT_EQ(reply[2], 0x90);
  EXPECT_EQ(reply[3], 0x00);
  EXPECT_EQ(Bytes(reply.begin() + 8, reply.begin() + 13), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(sim.pointer(), 0x7100);
}

TEST_F(SimCommandTest, EraseWipesStoredParametersRestoreBringsFactoryValues) {
  OpenLink();
  const uint8_t value[] = {0x42};
  ASSERT_EQ(controller.SetPointer(0x7000), kOk);
  ASSERT_EQ(controller.WriteData(value), kOk);
  ASSERT_EQ(controller.Erase(), kOk);
  // Erase fills only the stored range 0x7000 to 0x71FF with 0xFF and leaves 0x7200 onward alone.
  EXPECT_TRUE(std::all_of(sim.flash().begin() + 0x7000, sim.flash().begin() + 0x7200,
                          [](uint8_t b) { return b == 0xFF; }));
  EXPECT_NE(sim.flash()[0x7200], 0xFF);
  EXPECT_EQ(sim.ram()[0x7000], 0x42);  // what runs is unchanged

  // RestoreDefaults puts factory values into both RAM and flash for 0x7000 to 0x75FF.
  ASSERT_EQ(controller.RestoreDefaults(), kOk);
  const auto factory = SimulatedController::FactoryImage();
  EXPECT_TRUE(
      std::equal(factory.begin() + 0x7000, factory.begin() + 0x7600, sim.ram().begin() + 0x7000));
  EXPECT_TRUE(
      std::equal(factory.begin() + 0x7000, factory.begin() + 0x7600, sim.flash().begin() + 0x7000));
}

TEST_F(SimCommandTest, UnkeyedMaintenanceCommandsDoNothing) {
  OpenLink();
  const uint8_t wrongKey[] = {0x12, 0x35};
  // Both writes are acknowledged as transfers, yet neither counter moves, so the key controls the
  // action and not the transfer.
  ASSERT_EQ(link.bridge().WriteBlock(0x00, 0x93, 2, wrongKey), kOk);
  ASSERT_EQ(link.bridge().WriteBlock(0x00, 0x95, 2, wrongKey), kOk);
  EXPECT_EQ(sim.burns, 0);
  EXPECT_EQ(sim.erases, 0);
}

TEST_F(SimCommandTest, ReadFromAnAbsentTargetIsNotAcknowledged) {
  OpenLink();
  Reply reply{};
  ASSERT_EQ(link.bridge().ReadBlock(0x55, 0x90, 12, reply), kOk);
  // Target 0x55 is absent, so byte 3 of the reply carries a non-zero status.
  EXPECT_NE(reply[3], 0);
}

TEST_F(SimCommandTest, BootLoaderEntryTakesTheDeviceOffTheBusUntilReplug) {
  OpenLink();
  const uint8_t entry[] = {0x50, 0x3C, 0x00, 0x00};
  ASSERT_EQ(link.bridge().SendReport(entry, 4), kOk);
  EXPECT_TRUE(sim.inBootLoader);
  // The entry report is the last thing in the transcript.
  EXPECT_EQ(sim.transcript.back().bytes, Bytes(entry, entry + 4));
  EXPECT_TRUE(sim.Enumerate().empty());
  // The handle opened before entry stays dead, and a fresh connect finds no device until Replug.
  EXPECT_EQ(controller.ChecksumCheck().code, kTransferFailed);  // the open handle is dead
  EXPECT_EQ(link.DisconnectDevice(), kOk);
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kNoDevice);

  sim.Replug();
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kOpen);
  EXPECT_TRUE(controller.ChecksumCheck().pass);
}

TEST_F(SimCommandTest, UnplugFailsThatTransferAndEverythingAfter) {
  OpenLink();
  // The count runs from the simulator's total so far, so the next SetPointer gets through and the
  // one after it is cut off.
  sim.faults.unplugAtReport = sim.transfers + 1;
  EXPECT_EQ(controller.SetPointer(0x7000), kOk);
  EXPECT_EQ(controller.SetPointer(0x7000), kTransferFailed);
  EXPECT_EQ(controller.SetPointer(0x7000), kTransferFailed);
  EXPECT_TRUE(sim.Enumerate().empty());
  EXPECT_EQ(sim.transcript.size(), 1u);  // only the report that arrived
  sim.Replug();
  // Replug makes the device enumerate again, but only a disconnect followed by a fresh connect
  // gives a working handle.
  EXPECT_EQ(controller.SetPointer(0x7000), kTransferFailed);  // an old handle stays dead
  EXPECT_EQ(link.DisconnectDevice(), kOk);
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kOpen);
  EXPECT_EQ(controller.SetPointer(0x7000), kOk);
}

TEST_F(SimCommandTest, FailFromReportCountsBothDirections) {
  OpenLink();
  // Setting the limit three ahead spares exactly one ReadMemory, whose outgoing and incoming
  // reports together make the three transfers.
  sim.faults.failFromReport = sim.transfers + 3;
  uint8_t out[8];
  EXPECT_EQ(controller.ReadMemory(0x7000, 8, out), kOk);  // transfers n, n+1, n+2
  EXPECT_EQ(controller.ReadMemory(0x7000, 8, out), kTransferFailed);
}

TEST(SimDeviceListTest, ParsesPairsAndRejectsMalformedLists) {
  const auto list = SimulatedController::ParseDeviceList("8137:2,10147:1");
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].vendorId, 10147);
  EXPECT_EQ((*list)[1].productId, 1);
  // Rejected forms: empty, no colon, an empty side, a trailing comma, a vendor above 65535, a
  // non-decimal digit, and a sign.
  for (const char* bad : {"", "8137", "8137:", ":3", "8137:3,", "70000:1", "81a7:3", "8137:-3"}) {
    EXPECT_FALSE(SimulatedController::ParseDeviceList(bad).has_value()) << bad;
  }
}

// Paths are "sim:" followed by the list index, and faults.absent hides every device at once.
TEST(SimDeviceListTest, AbsentDevicesDoNotEnumerate) {
  SimulatedController sim({sim::SimDevice{}, sim::SimDevice{.vendorId = 10147, .productId = 1}});
  EXPECT_EQ(sim.Enumerate().size(), 2u);
  EXPECT_EQ(sim.Enumerate()[1].path, "sim:1");
  sim.faults.absent = true;
  EXPECT_TRUE(sim.Enumerate().empty());
}

// Every process on one flash file talks to one controller: what one writes without a Burn the
// others read, an Erase wipes what is stored but not what is shown until a power cycle, and a
// flash replaced from outside is taken as a controller switched on with it. Each link holds
// the controller while it is open.
TEST(SimWorkingCopyTest, ControllersOnOneFlashFileAreOne) {
  TempDir dir;
  const std::string path = dir.File("flash.bin");
  SimulatedController first({sim::SimDevice{}}, path);
  SimulatedController second({sim::SimDevice{}}, path);
  DeviceLink one(first);
  DeviceLink two(second);
  // Each read connects, reads one byte and disconnects, so the link lets go of the shared
  // controller for the other.
  const auto read = [](DeviceLink& link, uint16_t address) {
    uint8_t value = 0;
    EXPECT_EQ(link.ConnectDevice(), ConnectResult::kOpen);
    EXPECT_EQ(Controller(link.bridge()).ReadMemory(address, 1, &value), kOk);
    (void)link.DisconnectDevice();
    return value;
  };
  const uint8_t factory = SimulatedController::FactoryImage()[0x7007];

  ASSERT_EQ(one.ConnectDevice(), ConnectResult::kOpen);
  // With a zero busy wait, the second connect reports kBusy at once instead of waiting for the
  // first link to let go.
  two.busyWait = std::chrono::milliseconds(0);
  EXPECT_EQ(two.ConnectDevice(), ConnectResult::kBusy) << "the first link holds it";
  EXPECT_TRUE(two.busy());
  const uint8_t value[] = {99};
  ASSERT_EQ(Controller(one.bridge()).SetPointer(0x7007), kOk);
  ASSERT_EQ(Controller(one.bridge()).WriteData(value), kOk);
  // The written 99 stays in the shared RAM, while Erase sets the stored byte to 0xFF.
  ASSERT_EQ(Controller(one.bridge()).Erase(), kOk);
  (void)one.DisconnectDevice();
  EXPECT_EQ(read(two, 0x7007), 99) << "what the other wrote, unburnt";
  EXPECT_EQ(ReadFile(path)[0x7007], 0xFF) << "erased in store";
  EXPECT_EQ(SimulatedController({sim::SimDevice{}}, path).ram()[0x7007], 99)
      << "a process that starts later finds the controller as it is";

  // Replug on either simulator power-cycles the shared controller, so RAM reloads from the erased
  // store.
  second.Replug();
  EXPECT_EQ(read(one, 0x7007), 0xFF) << "the power cycle lost the unsaved value";

  auto image = SimulatedController::FactoryImage();
  image[0x7007] = 42;
  {
    // Rewriting the file outside any simulator means the next connect loads it as a controller
    // newly switched on.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
  }
  EXPECT_EQ(read(two, 0x7007), 42) << "a flash put in place from outside is switched on";
  // 42 must differ from the factory value, or the check above would prove nothing.
  EXPECT_NE(factory, 42);
}

}  // namespace
}  // namespace touch::testing
