// Finding the panel's input devices in a fake sysfs tree and a fake udev database; the axes
// from a table in place of the event node's ioctls.
#include "desktop/input_devices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace touch {
namespace {

namespace fs = std::filesystem;

// Lowercase hex with no prefix, as the capabilities files in sysfs hold it.
std::string Hex(unsigned long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", value);
  return text;
}

// Absolute X/Y, the multitouch slot and positions: what a multitouch digitizer declares.
const std::string kMultitouchAbs = Hex((1ULL << kAbsX) | (1ULL << kAbsY) | (1ULL << kAbsMtSlot) |
                                       (1ULL << kAbsMtPositionX) | (1ULL << kAbsMtPositionY));
const std::string kDirect = "2";   // INPUT_PROP_DIRECT
const std::string kPointer = "1";  // INPUT_PROP_POINTER (a touchpad)

class FakeInputTree : public testing::Test {
 protected:
  // A USB device folder with idVendor, as the usb core makes it.
  fs::path AddUsbDevice(const std::string& port) {
    // The port folder sits under a fake PCI and USB bus path; the lookup is expected to find USB
    // devices along this chain.
    const fs::path dir = root_ / "devices" / "pci0000:00" / "usb1" / port;
    fs::create_directories(dir);
    // idVendor marks this folder as a USB device folder.
    std::ofstream(dir / "idVendor") << "1fc9\n";
    return dir;
  }

  // Makes a hidraw node folder under the HID device and a class/hidraw/NODE/device link back to
  // that device, the way to get from a node name to its device.
  void AddHidraw(const fs::path& hidDevice, const std::string& node) {
    fs::create_directories(hidDevice / "hidraw" / node);
    fs::create_directories(root_ / "class" / "hidraw" / node);
    fs::create_symlink(hidDevice, root_ / "class" / "hidraw" / node / "device");
  }

  // Builds inputN under the HID device, with eventM inside it plus the id, capabilities and
  // properties files, and links it in from class/input.
  void AddInput(const fs::path& hidDevice, int input, int event, const std::string& name,
                const std::string& abs, const std::string& props) {
    const fs::path inputDir = hidDevice / "input" / ("input" + std::to_string(input));
    const fs::path eventDir = inputDir / ("event" + std::to_string(event));
    fs::create_directories(eventDir);
    fs::create_directories(inputDir / "id");
    fs::create_directories(inputDir / "capabilities");
    std::ofstream(inputDir / "name") << name << "\n";
    std::ofstream(inputDir / "id" / "bustype") << "0003\n";
    std::ofstream(inputDir / "id" / "vendor") << "1fc9\n";
    std::ofstream(inputDir / "id" / "product") << "0003\n";
    std::ofstream(inputDir / "capabilities" / "abs") << abs << "\n";
    std::ofstream(inputDir / "properties") << props << "\n";
    // evdev minors start at 64, so event 12 gets "13:76" and its udev record is named "c13:76".
    std::ofstream(eventDir / "dev") << "13:" << 64 + event << "\n";
    fs::create_directories(root_ / "class" / "input");
    fs::create_symlink(eventDir, root_ / "class" / "input" / ("event" + std::to_string(event)));
  }

  void UdevRecord(int event, const std::string& lines) {
    fs::create_directories(udev_);
    std::ofstream(udev_ / ("c13:" + std::to_string(64 + event))) << lines;
  }

  // Reduces the devices to their event node paths for direct comparison.
  static std::vector<std::string> Nodes(const std::vector<InputDevice>& devices) {
    std::vector<std::string> nodes;
    for (const InputDevice& d : devices) nodes.push_back(d.eventNode);
    return nodes;
  }

  test::TempDir scratch_;
  const fs::path root_ = scratch_.path() / "sys";
  const fs::path udev_ = scratch_.path() / "udev-data";
};

TEST_F(FakeInputTree, SiblingsAreTheInputsOfTheControllersUsbDeviceOnly) {
  // The controller: the bridge on interface 0, the digitizer on interface 1.
  const fs::path usb = AddUsbDevice("1-2");
  AddHidraw(usb / "1-2:1.0" / "0003:1FC9:0003.0001", "hidraw0");
  // The bridge's hidraw and the digitizer sit on different interfaces of the same USB device 1-2;
  // that shared USB device is what makes them siblings.
  AddInput(usb / "1-2:1.1" / "0003:1FC9:0003.0002", 5, 12, "Touch Panel", kMultitouchAbs, kDirect);
  // Another USB device with a touchscreen and a touchpad.
  const fs::path other = AddUsbDevice("1-3");
  AddInput(other / "1-3:1.0" / "0003:04F3:0001.0003", 7, 3, "Other Screen", kMultitouchAbs,
           kDirect);
  // The touchpad has the pointer property, not the direct one.
  AddInput(other / "1-3:1.1" / "0003:04F3:0001.0004", 8, 4, "Touchpad", kMultitouchAbs, kPointer);

  const std::vector<InputDevice> siblings = FindSiblingInputs(root_, udev_, "hidraw0");
  ASSERT_EQ(Nodes(siblings), std::vector<std::string>{"/dev/input/event12"});
  EXPECT_EQ(siblings[0].name, "Touch Panel");
  EXPECT_EQ(siblings[0].sysName, "input5");
  EXPECT_EQ(siblings[0].vendorId, 0x1FC9);
  EXPECT_EQ(siblings[0].productId, 0x0003);
  EXPECT_TRUE(siblings[0].touchscreen);
  EXPECT_EQ(siblings[0].relation, InputRelation::kSameDevice);

  // The panel is the sibling, not every touchscreen; without a controller node, the
  // touchscreens in node order and never the touchpad.
  EXPECT_EQ(Nodes(FindPanelInputs(root_, udev_, {"hidraw0"})),
            std::vector<std::string>{"/dev/input/event12"});
  // A controller node that does not exist, and an empty one, leave only the touchscreens; event3
  // comes before event12, so the order is numeric, not by text.
  const std::vector<InputDevice> screens = FindPanelInputs(root_, udev_, {"hidraw9", ""});
  EXPECT_EQ(Nodes(screens), (std::vector<std::string>{"/dev/input/event3", "/dev/input/event12"}));
  for (const InputDevice& d : screens) EXPECT_EQ(d.relation, InputRelation::kTouchscreen);
}

TEST_F(FakeInputTree, WithoutUsbTheHidDeviceIsTheScope) {
  // uhid devices hang off a virtual folder: two of them are not one device.
  const fs::path uhid = root_ / "devices" / "virtual" / "misc" / "uhid";
  // Under uhid there is no USB device, so the HID device is the limit of the search: event7 on the
  // other HID device is not a sibling.
  AddHidraw(uhid / "0003:1FC9:0003.0001", "hidraw1");
  AddInput(uhid / "0003:1FC9:0003.0001", 2, 6, "Bridge Touch", kMultitouchAbs, kDirect);
  AddInput(uhid / "0003:1FC9:0003.0002", 3, 7, "Separate", kMultitouchAbs, kDirect);
  EXPECT_EQ(Nodes(FindSiblingInputs(root_, udev_, "hidraw1")),
            std::vector<std::string>{"/dev/input/event6"});
}

TEST_F(FakeInputTree, UdevsRecordDecidesWhatIsATouchscreen) {
  const fs::path usb = AddUsbDevice("2-1");
  // Event 1 declares direct, but its udev record says touchpad, so it is left out.
  AddInput(usb / "2-1:1.0" / "0003:1FC9:0003.0001", 1, 1, "Direct, udev disagrees", kMultitouchAbs,
           kDirect);
  // Event 2 declares a pointer, but udev marks it a touchscreen, so it is included.
  AddInput(usb / "2-1:1.1" / "0003:1FC9:0003.0002", 2, 2, "Indirect, udev agrees", kMultitouchAbs,
           kPointer);
  // With no udev record, the properties decide: Hex(3) sets the ABS_X and ABS_Y bits, and being
  // direct it counts.
  AddInput(usb / "2-1:1.2" / "0003:1FC9:0003.0003", 3, 3, "No record", Hex(3), kDirect);
  // A device with no absolute axes is no touchscreen, even though it is direct.
  AddInput(usb / "2-1:1.3" / "0003:1FC9:0003.0004", 4, 4, "Keys only", "0", kDirect);
  UdevRecord(1, "I:1\nE:ID_INPUT=1\nE:ID_INPUT_TOUCHPAD=1\n");
  UdevRecord(2, "E:ID_INPUT=1\nE:ID_INPUT_TOUCHSCREEN=1\nG:seat\n");
  EXPECT_EQ(Nodes(FindTouchscreens(root_, udev_)),
            (std::vector<std::string>{"/dev/input/event2", "/dev/input/event3"}));
}

// Each axis is given as minimum, maximum and resolution.
TEST(InputAxes, AxesContactsAndSizeComeFromTheNode) {
  using Table = std::map<int, InputAxis>;
  struct Case {
    const char* what;
    Table axes;
    int32_t xMax;
    int contacts;
  };
  const Case cases[] = {
      {"multitouch with slots prefers the contact axes",
       {{kAbsX, {0, 100, 0}},
        {kAbsY, {0, 100, 0}},
        {kAbsMtPositionX, {0, 4095, 16}},
        {kAbsMtPositionY, {0, 2047, 16}},
        {kAbsMtSlot, {0, 9, 0}}},
       4095,
       10},
      {"single touch counts one", {{kAbsX, {0, 1023, 0}}, {kAbsY, {0, 767, 0}}}, 1023, 1},
      {"multitouch without slots tells no count",
       {{kAbsMtPositionX, {0, 500, 0}}, {kAbsMtPositionY, {0, 500, 0}}},
       500,
       0},
      {"no position, no contacts", {{kAbsMtSlot, {0, 4, 0}}}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputDevice device;
    device.eventNode = "/dev/input/event4";
    // Axes that are not in the table read as absent, not as errors.
    const AxisReader reader = [&](const std::string& node,
                                  int code) -> Result<std::optional<InputAxis>> {
      EXPECT_EQ(node, "/dev/input/event4");
      const auto it = c.axes.find(code);
      return it == c.axes.end() ? std::optional<InputAxis>{} : std::optional{it->second};
    };
    ASSERT_TRUE(ReadInputAxes(device, reader).ok());
    EXPECT_EQ(device.contacts, c.contacts);
    // An x axis that is not set is written as -1 for the comparison.
    EXPECT_EQ(device.x ? device.x->maximum : -1, c.xMax);
  }

  InputDevice device;
  // A failing reader's error kind is passed straight through.
  const Status denied = ReadInputAxes(device, [](const std::string&, int) {
    return Result<std::optional<InputAxis>>(Error{ErrorKind::kNoPermission, "denied"});
  });
  EXPECT_EQ(denied.kind(), ErrorKind::kNoPermission);
}

TEST(InputAxes, MillimetresNeedAResolution) {
  // The size in mm is the range divided by the resolution: 4096 / 16 = 256 and (1100 - 100) / 4 =
  // 250.
  EXPECT_DOUBLE_EQ(AxisMillimetres({0, 4096, 16}).value_or(-1), 256.0);
  EXPECT_DOUBLE_EQ(AxisMillimetres({100, 1100, 4}).value_or(-1), 250.0);
  // A resolution of zero, or an empty range, gives no size.
  EXPECT_FALSE(AxisMillimetres({0, 4096, 0}).has_value());
  EXPECT_FALSE(AxisMillimetres({10, 10, 4}).has_value());
}

}  // namespace
}  // namespace touch
