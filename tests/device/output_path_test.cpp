// The way the kernel sends output reports, read from a fake sysfs tree laid out as the kernel
// lays out a USB HID interface and a uhid device, and from usbhid's quirks parameter.
#include "device/output_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace touch {
namespace {

namespace fs = std::filesystem;

// Entries are comma separated vendor:product:quirks in hex or decimal; "(null)", "junk" and the
// entry with a vendor past sixteen bits are dropped, leaving two.
TEST(UsbhidQuirks, ParsedAsSysfsShowsThem) {
  const std::vector<UsbhidQuirk> parsed =
      ParseUsbhidQuirks("0x1fc9:0x0003:0x40000,0x27a3:1:0x40004,(null),junk,0x10000:1:1\n");
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0].vendorId, 0x1FC9);
  EXPECT_EQ(parsed[0].productId, 3);
  EXPECT_EQ(parsed[0].quirks, 0x40000u);
  EXPECT_EQ(parsed[1].vendorId, 0x27A3);
  EXPECT_EQ(parsed[1].productId, 1);
  EXPECT_EQ(parsed[1].quirks, 0x40004u);
  EXPECT_TRUE(ParseUsbhidQuirks("(null),(null),(null),(null)\n").empty());
  EXPECT_TRUE(ParseUsbhidQuirks("").empty());
}

class OutputPathTest : public ::testing::Test {
 protected:
  // /sys/devices/.../<parent>/0003:1FC9:0003.0001/hidraw/hidraw3, with the class link.
  fs::path AddNode(const fs::path& parent) {
    // The HID directory is named bus:vendor:product.instance under the given parent, so the parent
    // path sets which kind of device the lookup sees.
    const fs::path hid = root_.path() / "devices" / parent / "0003:1FC9:0003.0001";
    fs::create_directories(hid / "hidraw" / "hidraw3");
    fs::create_directories(root_.path() / "class" / "hidraw");
    // The class link leads from the name hidraw3 to the node, and the node's device link leads
    // back to the HID directory.
    fs::create_symlink(hid / "hidraw" / "hidraw3", root_.path() / "class" / "hidraw" / "hidraw3");
    fs::create_symlink(hid, hid / "hidraw" / "hidraw3" / "device");
    // Returns the parent, the interface directory where the tests put bInterfaceClass and the
    // endpoints.
    return hid.parent_path();
  }
  void AddEndpoint(const fs::path& interface, const std::string& name, const std::string& type,
                   const std::string& direction) {
    // Each endpoint is a directory holding type and direction files, each ending in a newline as
    // sysfs prints them.
    fs::create_directories(interface / name);
    test::WriteText((interface / name / "type").string(), type + "\n");
    test::WriteText((interface / name / "direction").string(), direction + "\n");
  }
  void Quirks(const std::string& text) { test::WriteText(quirks(), text); }
  std::string quirks() const { return root_ / "quirks"; }
  // Every lookup uses hidraw3, ids 1FC9:3 and the quirks file in the temporary root, which may not
  // exist yet.
  std::optional<OutputPath> Find() {
    return FindOutputPath(root_.path(), "hidraw3", 0x1FC9, 3, quirks());
  }

  test::TempDir root_;
};

TEST_F(OutputPathTest, AUsbInterfaceWithAnInterruptOutEndpointGetsThemThere) {
  const fs::path interface = AddNode("pci0000:00/usb1/1-1/1-1:1.0");
  test::WriteText((interface / "bInterfaceClass").string(), "03\n");
  AddEndpoint(interface, "ep_81", "Interrupt", "in");
  AddEndpoint(interface, "ep_01", "Interrupt", "out");
  // Class 03 with an interrupt OUT endpoint sends by that endpoint while no quirk matches its ids.
  EXPECT_EQ(Find(), OutputPath::kInterruptOut);
  // The quirk for other ids changes nothing; for these ids it sends them as SET_REPORT.
  Quirks("0x27a3:0x0001:0x40000,(null)\n");
  EXPECT_EQ(Find(), OutputPath::kInterruptOut);
  Quirks("0x27a3:0x0001:0x40000,0x1fc9:0x0003:0x40000\n");
  EXPECT_EQ(Find(), OutputPath::kSetReport);
  Quirks("0x1fc9:0x0003:0x4\n");
  EXPECT_EQ(Find(), OutputPath::kInterruptOut) << "another quirk of the same ids";
}

TEST_F(OutputPathTest, AUsbInterfaceWithOnlyAnInterruptInEndpointGetsSetReport) {
  const fs::path interface = AddNode("pci0000:00/usb1/1-1/1-1:1.0");
  test::WriteText((interface / "bInterfaceClass").string(), "03\n");
  AddEndpoint(interface, "ep_81", "Interrupt", "in");
  // Without an OUT endpoint, output reports go as SET_REPORT.
  EXPECT_EQ(Find(), OutputPath::kSetReport);
}

TEST_F(OutputPathTest, UhidTakesTheQuirkAndOtherBusesAreNotKnown) {
  AddNode("virtual/misc/uhid");
  // A uhid device has no endpoint files; it counts as interrupt OUT until the 0x40000 quirk for
  // its ids is set.
  EXPECT_EQ(Find(), OutputPath::kInterruptOut);
  Quirks("0x1fc9:0x0003:0x40000\n");
  EXPECT_EQ(Find(), OutputPath::kSetReport);
  // hidraw9 has no class link and an empty name names no node, so both give nullopt.
  EXPECT_EQ(FindOutputPath(root_.path(), "hidraw9", 0x1FC9, 3, quirks()), std::nullopt);
  EXPECT_EQ(FindOutputPath(root_.path(), "", 0x1FC9, 3, quirks()), std::nullopt);
}

TEST_F(OutputPathTest, AnI2cDeviceIsNotKnown) {
  AddNode("platform/i2c-1/i2c-TOUCH:00");
  // A HID node under an I2C parent is neither USB nor uhid, so no path is known.
  EXPECT_EQ(Find(), std::nullopt);
}

}  // namespace
}  // namespace touch
