// The hidapi backend without hardware: a fake sysfs tree in a temp dir, hand-made
// enumeration records, and paths that do not exist. No real hidraw node is ever opened.
#include "device/hidapi_transport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "device/sysfs_hidraw.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace touch {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A missing fixture gives empty bytes.
Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TOUCH_HID_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The six-collection descriptor: mouse, consumer, vendor 1, vendor 2, keyboard, consumer.
const Bytes kSixCollections = ReadFixture("046D_B010_0002_0001_real.bin");
// One vendor collection with 64-byte reports and no report id.
const Bytes kVendor64 = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00,
                         0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x09, 0x01,
                         0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0};

// Builds class/hidraw/<node>/device under a temp dir, so the sysfs readers, which take the root as
// a parameter, never see the real tree.
class FakeSysfs : public testing::Test {
 protected:
  // Writes the raw descriptor and a uevent whose HID_ID carries bus:vendor:product in hex.
  // "0003:00001FC9:00000003" reads back as vid 0x1FC9 and pid 0x0003.
  void AddNode(const std::string& node, const Bytes& descriptor, const std::string& hidId) {
    const fs::path dir = root_ / "class" / "hidraw" / node / "device";
    fs::create_directories(dir);
    std::ofstream(dir / "report_descriptor", std::ios::binary)
        .write(reinterpret_cast<const char*>(descriptor.data()),
               static_cast<std::streamsize>(descriptor.size()));
    std::ofstream(dir / "uevent") << "DRIVER=hid-generic\nHID_ID=" << hidId
                                  << "\nHID_NAME=Touch Bridge\nHID_UNIQ=\n";
  }

  // Maps a node path to its hidraw name and parses that node's descriptor. An absent or unreadable
  // descriptor gives an empty list.
  std::vector<TopLevelCollection> CollectionsOf(const std::string& node) {
    const auto d = ReadSysfsReportDescriptor(root_, HidrawNodeName(node));
    return d ? ParseReportDescriptor(*d) : std::vector<TopLevelCollection>{};
  }

  // Members initialise in declaration order, so scratch_ must stay above root_, which reads its
  // path.
  test::TempDir scratch_;
  const fs::path root_ = scratch_.path();
};

TEST_F(FakeSysfs, ReportLengthsComeFromTheNodesDescriptor) {
  AddNode("hidraw0", kVendor64, "0003:00001FC9:00000003");
  // The last argument is a zero-based collection index.
  const ReportLengths l = ReadSysfsReportLengths(root_, "hidraw0", 0);
  EXPECT_EQ(l.input, 65);
  EXPECT_EQ(l.output, 65);
  EXPECT_EQ(l.feature, 0);

  uint16_t vid = 0, pid = 0;
  ASSERT_TRUE(ReadSysfsHidIds(root_, "hidraw0", &vid, &pid));
  EXPECT_EQ(vid, 0x1FC9);
  EXPECT_EQ(pid, 0x0003);
}

TEST_F(FakeSysfs, MissingOrBrokenDescriptorsGiveZeroLengths) {
  // hidraw1 lacks its final End Collection, hidraw2 has an empty descriptor and an unparsable
  // HID_ID, hidraw0 is never created, and "" names no node. All four must give zero lengths.
  AddNode("hidraw1", Bytes(kVendor64.begin(), kVendor64.end() - 1), "0003:00001FC9:00000003");
  AddNode("hidraw2", {}, "garbage");
  struct Case {
    const char* node;
    size_t collection;
  };
  const Case cases[] = {{"hidraw0", 0}, {"hidraw1", 0}, {"hidraw2", 0}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    const ReportLengths l = ReadSysfsReportLengths(root_, c.node, c.collection);
    EXPECT_EQ(l.input + l.output + l.feature, 0);
  }
  AddNode("hidraw3", kVendor64, "0003:00001FC9:00000003");
  // Index 1 is past kVendor64's only collection.
  EXPECT_EQ(ReadSysfsReportLengths(root_, "hidraw3", 1).output, 0);  // no second collection
  // A directory and an absent path both read as no descriptor.
  EXPECT_FALSE(ReadDescriptorFile(root_ / "class").has_value());     // a directory
  EXPECT_FALSE(ReadDescriptorFile(root_ / "absent.bin").has_value());
  uint16_t vid = 0, pid = 0;
  EXPECT_FALSE(ReadSysfsHidIds(root_, "hidraw2", &vid, &pid));
  EXPECT_FALSE(ReadSysfsHidIds(root_, "hidraw9", &vid, &pid));
}

TEST_F(FakeSysfs, EachCollectionOfAMultiCollectionNodeIsItsOwnInterface) {
  AddNode("hidraw4", kSixCollections, "0005:0000046D:0000B010");
  AddNode("hidraw5", kVendor64, "0003:00001FC9:00000003");
  // As hidapi 0.13 lists them: one record per usage pair, all with the node's path.
  const std::vector<HidapiEntry> entries = {
      {.path = "/dev/hidraw4",
       .vendorId = 0x046D,
       .productId = 0xB010,
       .usagePage = 0x0001,
       .usage = 0x0002},
      {.path = "/dev/hidraw4",
       .vendorId = 0x046D,
       .productId = 0xB010,
       .usagePage = 0x000C,
       .usage = 0x0001},
      {.path = "/dev/hidraw4",
       .vendorId = 0x046D,
       .productId = 0xB010,
       .usagePage = 0xFF00,
       .usage = 0x0001},
      {.path = "/dev/hidraw4",
       .vendorId = 0x046D,
       .productId = 0xB010,
       .usagePage = 0xFF00,
       .usage = 0x0002},
      {.path = "/dev/hidraw5",
       .vendorId = 0x1FC9,
       .productId = 0x0003,
       .usagePage = 0xFF00,
       .usage = 0x0001},
      {.path = "/dev/hidraw4",
       .vendorId = 0x046D,
       .productId = 0xB010,
       .usagePage = 0x0001,
       .usage = 0x0006},
      {.path = "/dev/hidraw4",
       .vendorId = 0x046D,
       .productId = 0xB010,
       .usagePage = 0x000C,
       .usage = 0x0001},
  };
  // Each record takes the next unused collection of its node with the same usage pair. That
  // collection gets a 1-based "#colNN" suffix, while a node with one collection keeps its plain
  // path. Because a matched collection is used up, the second consumer record lands on col06, not
  // col02.
  const auto list =
      ListCollections(entries, [this](const std::string& node) { return CollectionsOf(node); });

  struct Expect {
    const char* path;
    uint16_t input, output;
  };
  const Expect expected[] = {
      {"/dev/hidraw4#col01", 7, 0},   {"/dev/hidraw4#col02", 2, 0}, {"/dev/hidraw4#col03", 7, 7},
      {"/dev/hidraw4#col04", 20, 20}, {"/dev/hidraw5", 65, 65},     {"/dev/hidraw4#col05", 9, 2},
      {"/dev/hidraw4#col06", 2, 0},  // the second consumer collection (id 5), not the first
  };
  ASSERT_EQ(list.size(), std::size(expected));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].path, expected[i].path);
    // The suffix goes back to a zero-based index, so col05 reads collection 4's lengths (9 in, 2
    // out).
    const CollectionPath where = SplitCollectionPath(list[i].path);
    const ReportLengths l =
        ReadSysfsReportLengths(root_, HidrawNodeName(where.node), where.collection);
    EXPECT_EQ(l.input, expected[i].input);
    EXPECT_EQ(l.output, expected[i].output);
  }
  EXPECT_EQ(list[0].vendorId, 0x046D);
  EXPECT_EQ(list[0].productId, 0xB010);
  EXPECT_EQ(list[4].vendorId, 0x1FC9);
}

TEST_F(FakeSysfs, RecordsWithoutAMatchingCollectionAddNoInterface) {
  AddNode("hidraw6", kSixCollections, "0005:0000046D:0000B010");
  AddNode("hidraw7", kVendor64, "0003:00001FC9:00000003");
  // Older hidapi also reported nested collections (the mouse's pointer 1/1) and a node whose
  // descriptor it could not read as 0/0; neither is a collection of its own.
  const std::vector<HidapiEntry> entries = {
      {.path = "/dev/hidraw6", .usagePage = 0x0001, .usage = 0x0002},
      {.path = "/dev/hidraw6", .usagePage = 0x0001, .usage = 0x0001},
      {.path = "/dev/hidraw7", .usagePage = 0x0000, .usage = 0x0000},
      {.path = "/dev/hidraw7", .usagePage = 0xFF00, .usage = 0x0001},
      {.path = "/dev/hidraw8", .usagePage = 0x0000, .usage = 0x0000},  // no sysfs entry
      {.path = "", .usagePage = 0xFF00, .usage = 0x0001},
  };
  // The nested pointer (1/1) and hidraw7's 0/0 match no collection and are dropped, as is the
  // empty path. hidraw8 has no sysfs descriptor, so its record passes through with its plain path.
  const auto list =
      ListCollections(entries, [this](const std::string& node) { return CollectionsOf(node); });
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].path, "/dev/hidraw6#col01");
  EXPECT_EQ(list[1].path, "/dev/hidraw7");
  EXPECT_EQ(list[2].path, "/dev/hidraw8");
}

TEST(CollectionPath, SplitsOnlyAWellFormedSuffix) {
  struct Case {
    std::string path;
    std::string node;
    size_t collection;
  };
  // Only "#col" followed by a number from 01 upward is split off, and "#col12" gives index 11.
  // "#col00", a bare "#col" and non-digits stay part of the node with index 0. JoinCollectionPath
  // is the inverse, turning index 4 into "#col05".
  const Case cases[] = {
      {"/dev/hidraw3", "/dev/hidraw3", 0},         {"/dev/hidraw3#col01", "/dev/hidraw3", 0},
      {"/dev/hidraw3#col12", "/dev/hidraw3", 11},  {"/dev/hidraw3#col00", "/dev/hidraw3#col00", 0},
      {"/dev/hidraw3#col", "/dev/hidraw3#col", 0}, {"/dev/hidraw3#colx1", "/dev/hidraw3#colx1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const CollectionPath where = SplitCollectionPath(c.path);
    EXPECT_EQ(where.node, c.node);
    EXPECT_EQ(where.collection, c.collection);
  }
  EXPECT_EQ(JoinCollectionPath("/dev/hidraw3", 4), "/dev/hidraw3#col05");
  EXPECT_EQ(HidrawNodeName("/dev/hidraw12"), "hidraw12");
  EXPECT_EQ(HidrawNodeName("/dev/ttyUSB0"), "");
}

TEST_F(FakeSysfs, OpenTellsAMissingNodeFromAForbiddenOne) {
  HidapiTransport transport(root_);
  OpenError why = OpenError::kNone;
  // A missing node is kNotFound whether or not it carries a "#col" suffix.
  EXPECT_EQ(transport.Open((root_ / "hidraw9").string(), &why), -1);
  EXPECT_EQ(why, OpenError::kNotFound);
  EXPECT_EQ(transport.Open((root_ / "hidraw9").string() + "#col02", &why), -1);
  EXPECT_EQ(why, OpenError::kNotFound);

  // Root may open any file: a node closed to its reader is tried as nobody.
  test::HandToOrdinaryUser(root_);
  test::AsOrdinaryUser([&] {
    const fs::path locked = root_ / "hidraw10";
    // A file that exists but has mode 0 must be kPermissionDenied, both from CheckNodeAccess and
    // from Open.
    std::ofstream(locked).put('x');
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(CheckNodeAccess(locked.string()), OpenError::kPermissionDenied);
    EXPECT_EQ(transport.Open(locked.string(), &why), -1);
    EXPECT_EQ(why, OpenError::kPermissionDenied);
  });
}

TEST_F(FakeSysfs, UnknownHandlesFailSafely) {
  HidapiTransport transport(root_);
  uint8_t buffer[65] = {0x04};
  uint16_t vid = 0, pid = 0;
  // Handles -1, 0 and 7 were never returned by this transport's Open. Each query must return its
  // failure value, and Close must accept them.
  for (HidHandle h : {HidHandle{-1}, HidHandle{0}, HidHandle{7}}) {
    SCOPED_TRACE(h);
    EXPECT_FALSE(transport.GetAttributes(h, &vid, &pid));
    const ReportLengths l = transport.GetReportLengths(h);
    EXPECT_EQ(l.input + l.output + l.feature, 0);
    EXPECT_EQ(transport.GetInputBufferCount(h), 0);
    EXPECT_FALSE(transport.SetOutputReport(h, buffer, sizeof buffer));
    EXPECT_EQ(transport.GetInputReport(h, buffer, sizeof buffer), -1);
    transport.Close(h);
  }
}

}  // namespace
}  // namespace touch

namespace touch {
namespace {

// Every test runs with TOUCH_FORBID_HARDWARE=1: an openable node is then refused before
// hidapi sees it, so a test that forgot its simulated controller cannot reach a real one.
TEST(ForbiddenHardware, OpenRefusesEvenAnOpenableNode) {
  const char* before = std::getenv("TOUCH_FORBID_HARDWARE");
  // Copied, since setenv and unsetenv may invalidate the pointer getenv returned. The outer value
  // is restored at the end so later tests keep it.
  const std::string saved = before != nullptr ? before : "";
  const struct {
    const char* value;  // nullptr: unset
    bool forbidden;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    if (c.value != nullptr) {
      ::setenv("TOUCH_FORBID_HARDWARE", c.value, 1);
    } else {
      ::unsetenv("TOUCH_FORBID_HARDWARE");
    }
    EXPECT_EQ(HardwareForbidden(), c.forbidden);
  }
  ::setenv("TOUCH_FORBID_HARDWARE", "1", 1);
  HidapiTransport transport;
  OpenError why = OpenError::kNone;
  // /dev/null exists and can be opened, so kOther here comes from the ban, not from a missing or
  // locked node.
  EXPECT_EQ(transport.Open("/dev/null", &why), -1);
  EXPECT_EQ(why, OpenError::kOther);
  if (before != nullptr) {
    ::setenv("TOUCH_FORBID_HARDWARE", saved.c_str(), 1);
  } else {
    ::unsetenv("TOUCH_FORBID_HARDWARE");
  }
}

}  // namespace
}  // namespace touch
