/*
 * Tests a simulated bus of several units, each with its own flash file kept in an optional folder,
 * along with identity naming, the parameter fingerprint, the simulator's device-list syntax and
 * the check for whether a path names a simulator folder. Units are found by FindControllers, one
 * is chosen by its path through DeviceLink, and a flash written on one bus is found again by a new
 * bus on the same folder.
 */
#include "device/sim/sim_bus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "device/controller.h"
#include "device/identity.h"
#include "device/link.h"
#include "support/temp_dir.h"

namespace touch::testing {
namespace {

using sim::SimDevice;
using sim::SimulatedBus;

std::string FileBytes(const std::string& path) {
  // Reads the whole file as raw bytes; a missing file gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SimulatedBusTest, UnitsOfTheSameIdsAreTwoDevicesWithTheirOwnFlash) {
  test::TempDir dir;
  const std::string folder = dir / "panels";  // made on demand
  SimulatedBus bus({SimDevice{}, SimDevice{.serial = "PANEL-2"}}, folder);
  ASSERT_EQ(bus.size(), 2u);

  const std::vector<ControllerIdentity> units =
      FindControllers(bus, kDefaultVendorId, kDefaultProductId);
  ASSERT_EQ(units.size(), 2u);
  // Paths count from sim:0 and ports from sim-1, in list order; a unit given no serial reports an
  // empty one.
  EXPECT_EQ(units[0].path, "sim:0");
  EXPECT_EQ(units[0].port, "sim-1");
  EXPECT_EQ(units[0].serial, "");
  EXPECT_EQ(units[1].path, "sim:1");
  EXPECT_EQ(units[1].port, "sim-2");
  EXPECT_EQ(units[1].serial, "PANEL-2");
  EXPECT_EQ(UnitName(units[1]), "port sim-2, serial PANEL-2");

  // The second unit, chosen by its path, burns; the first one's flash is untouched.
  const std::string before = FileBytes(bus.FlashPathOf(0));
  ASSERT_EQ(before.size(), sim::kFlashSize);
  DeviceLink link(bus);
  // Setting devicePath makes ConnectDevice open that unit rather than the first one with matching
  // ids.
  link.devicePath = units[1].path;
  ASSERT_EQ(link.ConnectDevice(), ConnectResult::kOpen);
  Controller controller(link.bridge(), 0);
  ASSERT_EQ(controller.Erase(), kOk);
  (void)link.DisconnectDevice();
  EXPECT_EQ(bus.unit(1).erases, 1);
  EXPECT_EQ(bus.unit(0).erases, 0);
  EXPECT_EQ(FileBytes(bus.FlashPathOf(0)), before);
  // After Erase the parameter area in unit 1's flash file reads 0xFF, so the erase reached the
  // file.
  EXPECT_EQ(static_cast<uint8_t>(FileBytes(bus.FlashPathOf(1)).at(sim::kSimParameterArea)), 0xFF);

  // A new bus on the same folder finds each unit's flash as it was left.
  SimulatedBus again({SimDevice{}, SimDevice{}}, folder);
  EXPECT_EQ(again.unit(1).flash()[sim::kSimParameterArea], 0xFF);
  // Unit 0 was never erased, so its parameter area is not 0xFF, and the new bus read each unit's
  // own file.
  EXPECT_NE(again.unit(0).flash()[sim::kSimParameterArea], 0xFF);
}

TEST(SimulatedBusTest, AChosenPathThatIsGoneOrOfOtherIdsOpensNothing) {
  // No folder is given, and the second unit's ids differ from the link's.
  SimulatedBus bus({SimDevice{}, SimDevice{.vendorId = 10147, .productId = 1}}, "");
  DeviceLink link(bus);
  link.devicePath = "sim:1";  // attached, but not with the link's ids
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kNoDevice);
  link.devicePath = "sim:7";
  // sim:7 names no attached unit at all.
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kNoDevice);
  EXPECT_FALSE(link.deviceOpen());
  link.devicePath = "sim:0";
  EXPECT_EQ(link.ConnectDevice(), ConnectResult::kOpen);
}

TEST(IdentityTest, AUnitIsNamedByItsPathPortOrSerialAndNothingElse) {
  const ControllerIdentity unit{
      .path = "/dev/hidraw3", .port = "1-2.3", .serial = "A7", .vendorId = 1, .productId = 2};
  // Matching is exact and case-sensitive: a prefix, the bare node name, another case or a trailing
  // space fails.
  for (const char* name : {"/dev/hidraw3", "1-2.3", "A7"}) EXPECT_TRUE(NamesUnit(unit, name));
  for (const char* name : {"", "1-2", "hidraw3", "a7", "1-2.3 "}) {
    EXPECT_FALSE(NamesUnit(unit, name)) << name;
  }
  ControllerIdentity noSerial = unit;
  noSerial.serial.clear();
  // An empty name never matches, not even a unit whose serial is empty.
  EXPECT_FALSE(NamesUnit(noSerial, ""));
}

TEST(IdentityTest, FingerprintCoversTheSetBlockOnly) {
  std::vector<uint8_t> area(1536, 0x11);
  // The fingerprint is 8 characters long.
  const std::string first = ParameterFingerprint(area);
  EXPECT_EQ(first.size(), 8u);
  area[1000] = 0x22;  // the register bank's copy: live values, not the set
  EXPECT_EQ(ParameterFingerprint(area), first);
  // Byte 511 lies inside the block the fingerprint covers, so changing it changes the fingerprint.
  area[511] = 0x12;
  EXPECT_NE(ParameterFingerprint(area), first);
}

TEST(SimulatedBusTest, DeviceListTakesASerialPerItem) {
  // Items are comma separated vendor:product with an optional third field for the serial.
  const auto list = sim::SimulatedController::ParseDeviceList("8137:3,8137:3:LINE-4_b");
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)[0].serial, "");
  EXPECT_EQ((*list)[1].serial, "LINE-4_b");
  // An empty serial, one with a space, a fourth field and bytes outside ASCII are each refused.
  for (const char* bad : {"8137:3:", "8137:3:a b", "8137:3:x:y", "8137:3:\xc3\xa9"}) {
    EXPECT_FALSE(sim::SimulatedController::ParseDeviceList(bad)) << bad;
  }
}

TEST(SimulatedBusTest, FolderIsAPathEndingInSlashOrAnExistingFolderWithADeviceList) {
  test::TempDir dir;
  // The second argument tells whether a device list was given; a path ending in a slash counts
  // even before it exists.
  EXPECT_TRUE(sim::IsSimFolder(dir / "new/", false));
  EXPECT_FALSE(sim::IsSimFolder(dir / "flash.bin", true));
  // An existing folder counts only when a device list comes with it.
  EXPECT_TRUE(sim::IsSimFolder(dir.path().string(), true));
  // Alone, an existing folder stays the flash file it names (and is refused as one).
  EXPECT_FALSE(sim::IsSimFolder(dir.path().string(), false));
}

}  // namespace
}  // namespace touch::testing
