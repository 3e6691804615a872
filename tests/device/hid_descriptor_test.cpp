/*
 * Tests ParseReportDescriptor and DescribeCollections. Binary fixture descriptors are checked
 * against a tab-separated table of recorded input, output and feature lengths, with the collection
 * chosen by usage page and usage taken from each row's note. Hand-built descriptors cover skipped
 * items, push and pop, four-byte usages and nested collections. They also cover malformed input
 * that must give no collection, cut prefixes and random bytes. LoadExpected feeds both the
 * parameterized suite and the prefix test, so a row added to expected.tsv is checked both ways. A
 * collection without report ids still counts one byte for the id, so 64 data bytes give 65.
 */
#include "device/hid_descriptor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace touch {
namespace {

using Bytes = std::vector<uint8_t>;

// Fixture directory, supplied as a compile-time string.
const std::string kFixtureDir = TOUCH_HID_FIXTURES;

// A missing file gives an empty vector rather than an error, so callers assert non-empty where
// that matters.
Bytes ReadFixture(const std::string& name) {
  std::ifstream in(kFixtureDir + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// ---- every descriptor against the lengths Windows reported -------------------------------

struct Row {
  std::string file;
  uint16_t input = 0;
  uint16_t output = 0;
  uint16_t feature = 0;
  std::string note;
};

// Skips the header and blank lines. Each row is file, input, output and feature lengths, then a
// note that takes the rest of the line. A missing table gives zero rows, and a non-numeric length
// makes std::stoi throw.
std::vector<Row> LoadExpected() {
  std::vector<Row> rows;
  std::ifstream in(kFixtureDir + "/expected.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    Row row;
    std::string in_len, out_len, feat_len;
    std::getline(fields, row.file, '\t');
    std::getline(fields, in_len, '\t');
    std::getline(fields, out_len, '\t');
    std::getline(fields, feat_len, '\t');
    std::getline(fields, row.note);
    row.input = static_cast<uint16_t>(std::stoi(in_len));
    row.output = static_cast<uint16_t>(std::stoi(out_len));
    row.feature = static_cast<uint16_t>(std::stoi(feat_len));
    rows.push_back(row);
  }
  return rows;
}

class WindowsLengths : public testing::TestWithParam<Row> {};

TEST_P(WindowsLengths, CollectionNamedInTheNoteHasTheRecordedLengths) {
  const Row& row = GetParam();
  const Bytes descriptor = ReadFixture(row.file);
  ASSERT_FALSE(descriptor.empty()) << row.file;
  const std::vector<TopLevelCollection> tlcs = ParseReportDescriptor(descriptor);
  ASSERT_FALSE(tlcs.empty()) << row.file;

  std::smatch m;
  // The note must name the collection as "usage page 0xXXXX usage 0xXXXX" in upper-case hex.
  ASSERT_TRUE(std::regex_search(row.note, m,
                                std::regex("usage page 0x([0-9A-F]{4}) usage 0x([0-9A-F]{4})")));
  const auto page = static_cast<uint16_t>(std::stoul(m[1], nullptr, 16));
  const auto usage = static_cast<uint16_t>(std::stoul(m[2], nullptr, 16));

  // Where the descriptor holds several collections, the note says which one it is.
  size_t index = 0;
  std::smatch pos;
  // A note such as "collection 3 of 6" requires six collections and checks index 2. Without such a
  // note, the descriptor must hold exactly one collection.
  if (std::regex_search(row.note, pos, std::regex("collection (\\d+) of (\\d+)"))) {
    ASSERT_EQ(tlcs.size(), std::stoul(pos[2]));
    index = std::stoul(pos[1]) - 1;
  } else {
    ASSERT_EQ(tlcs.size(), 1u);
  }
  const TopLevelCollection& tlc = tlcs[index];
  EXPECT_EQ(tlc.usagePage, page);
  EXPECT_EQ(tlc.usage, usage);
  EXPECT_EQ(tlc.lengths.input, row.input);
  EXPECT_EQ(tlc.lengths.output, row.output);
  EXPECT_EQ(tlc.lengths.feature, row.feature);
  // Report ids are empty exactly when the note says "no report ids".
  EXPECT_EQ(tlc.reportIds.empty(), row.note.find("no report ids") != std::string::npos);
}

// Keeps the file name up to its first '.' and turns other non-alphanumerics into '_', since gtest
// names accept only those. For example, "046D_B010_0002_0001_real.bin" becomes
// "046D_B010_0002_0001_real".
std::string RowName(const testing::TestParamInfo<Row>& info) {
  std::string name = info.param.file.substr(0, info.param.file.find('.'));
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WindowsLengths, testing::ValuesIn(LoadExpected()), RowName);

// Pins the row count, so a cut or unreadable table cannot silently run fewer cases.
TEST(WindowsLengthsTable, HoldsEveryFixture) { EXPECT_EQ(LoadExpected().size(), 50u); }

// ---- one hidraw node, six collections ----------------------------------------------------

TEST(ReportDescriptor, MultiCollectionDeviceGivesEachCollectionItsOwnLengths) {
  const std::vector<TopLevelCollection> tlcs =
      ParseReportDescriptor(ReadFixture("046D_B010_0002_0001_real.bin"));
  struct Expect {
    uint16_t page, usage;
    uint8_t id;
    ReportLengths lengths;
  };
  // Counting the whole node would give 20/20/0 for every collection.
  const Expect expected[] = {
      {.page = 0x0001, .usage = 0x0002, .id = 0x02, .lengths = {.input = 7}},
      {.page = 0x000C, .usage = 0x0001, .id = 0x03, .lengths = {.input = 2}},
      {.page = 0xFF00, .usage = 0x0001, .id = 0x10, .lengths = {.input = 7, .output = 7}},
      {.page = 0xFF00, .usage = 0x0002, .id = 0x11, .lengths = {.input = 20, .output = 20}},
      {.page = 0x0001, .usage = 0x0006, .id = 0x04, .lengths = {.input = 9, .output = 2}},
      {.page = 0x000C, .usage = 0x0001, .id = 0x05, .lengths = {.input = 2}},
  };
  ASSERT_EQ(tlcs.size(), std::size(expected));
  for (size_t i = 0; i < tlcs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tlcs[i].usagePage, expected[i].page);
    EXPECT_EQ(tlcs[i].usage, expected[i].usage);
    // Every collection of this device carries exactly one report id.
    EXPECT_EQ(tlcs[i].reportIds, std::vector<uint8_t>{expected[i].id});
    EXPECT_EQ(tlcs[i].lengths.input, expected[i].lengths.input);
    EXPECT_EQ(tlcs[i].lengths.output, expected[i].lengths.output);
    EXPECT_EQ(tlcs[i].lengths.feature, expected[i].lengths.feature);
  }
}

// ---- hand-written descriptors -------------------------------------------------------------

// A vendor collection with one 64-byte input and one 64-byte output report, no report id:
// the bridge's shape.
const Bytes kVendor64 = {
    0x06, 0x00, 0xFF,  // usage page 0xFF00
    0x09, 0x01,        // usage 1
    0xA1, 0x01,        // collection (application)
    0x15, 0x00,        //   logical minimum 0
    0x26, 0xFF, 0x00,  //   logical maximum 255
    0x75, 0x08,        //   report size 8
    0x95, 0x40,        //   report count 64
    0x09, 0x01,        //   usage 1
    0x81, 0x02,        //   input
    0x09, 0x01,        //   usage 1
    0x91, 0x02,        //   output
    0xC0,              // end collection
};

// base is taken by value, so kVendor64 stays untouched. In kVendor64, offset 7 falls just inside
// the Collection, before logical minimum, and offset 16 falls after report count, before the
// input's usage.
Bytes Spliced(Bytes base, size_t at, const Bytes& extra) {
  base.insert(base.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
  return base;
}

TEST(ReportDescriptor, ReportWithoutIdCountsTheIdByte) {
  const auto tlcs = ParseReportDescriptor(kVendor64);
  ASSERT_EQ(tlcs.size(), 1u);
  EXPECT_EQ(tlcs[0].usagePage, 0xFF00);
  EXPECT_EQ(tlcs[0].usage, 0x0001);
  EXPECT_TRUE(tlcs[0].reportIds.empty());
  // No report ids, yet the lengths are 64 data bytes plus one byte for the id.
  EXPECT_EQ(tlcs[0].lengths.input, 65);
  EXPECT_EQ(tlcs[0].lengths.output, 65);
  EXPECT_EQ(tlcs[0].lengths.feature, 0);
}

TEST(ReportDescriptor, ItemsThatDoNotChangeTheLayoutAreSkipped) {
  struct Case {
    const char* name;
    Bytes descriptor;
  };
  // Each splice must leave both lengths at 65. The long item (0xFE, data size, tag, data) is
  // skipped whole. Push at offset 16 saves size 8 × count 64, then the pop restores it before the
  // input and output items use it.
  const Case cases[] = {
      {"long item", Spliced(kVendor64, 7, {0xFE, 0x03, 0x10, 0xAA, 0xBB, 0xCC})},
      {"empty long item", Spliced(kVendor64, 7, {0xFE, 0x00, 0x10})},
      {"reserved item type", Spliced(kVendor64, 7, {0x0D, 0x42})},
      {"unknown main tag", Spliced(kVendor64, 7, {0xD1, 0x00})},
      {"trailing zero padding", Spliced(kVendor64, kVendor64.size(), {0x00, 0x00})},
      {"push then pop", Spliced(kVendor64, 16, {0xA4, 0x75, 0x01, 0x95, 0x03, 0xB4})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tlcs = ParseReportDescriptor(c.descriptor);
    ASSERT_EQ(tlcs.size(), 1u);
    EXPECT_EQ(tlcs[0].lengths.input, 65);
    EXPECT_EQ(tlcs[0].lengths.output, 65);
  }
}

TEST(ReportDescriptor, PopRestoresReportSizeCountAndId) {
  const Bytes d = {
      0x05, 0x01, 0x09, 0x02, 0xA1, 0x01,  // generic desktop, mouse, collection
      0x85, 0x01, 0x75, 0x08, 0x95, 0x04,  // id 1, 4 x 8 bits
      0xA4,                                // push
      0x85, 0x02, 0x75, 0x01, 0x95, 0x03,  // id 2, 3 x 1 bit
      0x81, 0x02,                          // input id 2: 8 + 3 bits -> 2 bytes
      0xB4,                                // pop: id 1, 4 x 8 bits again
      0x81, 0x02,                          // input id 1: 8 + 32 bits -> 5 bytes
      0xB1, 0x02,                          // feature id 1: 5 bytes
      0xC0,
  };
  const auto tlcs = ParseReportDescriptor(d);
  ASSERT_EQ(tlcs.size(), 1u);
  // Ids are listed in first-seen order. A collection's length is its longest report: id 2 gives 2
  // bytes, id 1 gives 5, so input is 5.
  EXPECT_EQ(tlcs[0].reportIds, (std::vector<uint8_t>{0x02, 0x01}));
  EXPECT_EQ(tlcs[0].lengths.input, 5);
  EXPECT_EQ(tlcs[0].lengths.output, 0);
  EXPECT_EQ(tlcs[0].lengths.feature, 5);
}

TEST(ReportDescriptor, CollectionUsageTakesItsPageFromAFourByteUsage) {
  // usage page 0x0001 is current, but the 4-byte usage 0x000C0001 names page 0x000C
  const Bytes d = {0x05, 0x01, 0x0B, 0x01, 0x00, 0x0C, 0x00, 0xA1,
                   0x01, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0};
  const auto tlcs = ParseReportDescriptor(d);
  ASSERT_EQ(tlcs.size(), 1u);
  EXPECT_EQ(tlcs[0].usagePage, 0x000C);
  EXPECT_EQ(tlcs[0].usage, 0x0001);
  EXPECT_EQ(tlcs[0].lengths.input, 3);
}

TEST(ReportDescriptor, NestedCollectionsBelongToTheirTopLevelCollection) {
  // The nested pointer's 3 bytes and the mouse's own 1 byte both count toward the mouse, plus the
  // id byte: 3 + 1 + 1 = 5. The vendor feature is 7 + 1 = 8.
  const Bytes d = {
      0x05, 0x01, 0x09, 0x02, 0xA1, 0x01,        // mouse
      0x09, 0x01, 0xA1, 0x00,                    //   pointer (nested)
      0x75, 0x08, 0x95, 0x03, 0x81, 0x06,        //     3 bytes in
      0xC0,                                      //   end pointer
      0x75, 0x08, 0x95, 0x01, 0x81, 0x06,        //   1 byte in
      0xC0,                                      // end mouse
      0x06, 0x00, 0xFF, 0x09, 0x05, 0xA1, 0x01,  // vendor 0xFF00/5
      0x75, 0x08, 0x95, 0x07, 0xB1, 0x02,        //   7 bytes feature
      0xC0,
  };
  const auto tlcs = ParseReportDescriptor(d);
  ASSERT_EQ(tlcs.size(), 2u);
  EXPECT_EQ(tlcs[0].usage, 0x0002);
  EXPECT_EQ(tlcs[0].lengths.input, 5);
  EXPECT_EQ(tlcs[0].lengths.feature, 0);
  EXPECT_EQ(tlcs[1].usagePage, 0xFF00);
  EXPECT_EQ(tlcs[1].usage, 0x0005);
  EXPECT_EQ(tlcs[1].lengths.input, 0);
  EXPECT_EQ(tlcs[1].lengths.feature, 8);
}

TEST(ReportDescriptor, MalformedDescriptorsGiveNoCollection) {
  Bytes deepPush = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01};
  // Seventeen pushes, one past the sixteen accepted in SixteenPushesAreStillAccepted.
  deepPush.insert(deepPush.end(), 17, 0xA4);
  deepPush.push_back(0xC0);
  // Report count 0x7FFF at 8 bits, used by three inputs, gives 98301 bytes, past 65535.
  Bytes tooLong = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x96, 0xFF, 0x7F};
  for (int i = 0; i < 3; ++i) tooLong.insert(tooLong.end(), {0x81, 0x02});  // 3 x 32767 bytes
  tooLong.push_back(0xC0);
  struct Case {
    const char* name;
    Bytes descriptor;
  };
  // Each case breaks one structural rule: data cut short, an unbalanced collection or pop, an id
  // outside 1..255, too many pushes, a size × count product too large for 32 bits, or a report too
  // long for 16 bits.
  const Case cases[] = {
      {"truncated 2-byte data", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x26, 0xFF}},
      {"truncated 4-byte data", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x27, 0xFF, 0x00}},
      {"truncated long item", Spliced(kVendor64, kVendor64.size(), {0xFE, 0x10, 0x01, 0x00})},
      {"long item header cut", {0x05, 0x01, 0xFE, 0x02}},
      {"pop on empty stack", Spliced(kVendor64, 7, {0xB4})},
      {"end collection without open", {0xC0}},
      {"end collection twice", Spliced(kVendor64, kVendor64.size(), {0xC0})},
      {"collection left open", Bytes(kVendor64.begin(), kVendor64.end() - 1)},
      {"report id 0", Spliced(kVendor64, 7, {0x85, 0x00})},
      {"report id above 255", Spliced(kVendor64, 7, {0x86, 0x00, 0x01})},
      {"push beyond the stack", deepPush},
      {"absurd size x count",
       Spliced(kVendor64, 16, {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"report longer than 65535 bytes", tooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(ParseReportDescriptor(c.descriptor).empty());
  }
  // Empty input gives no collections.
  EXPECT_TRUE(ParseReportDescriptor({}).empty());
}

// A main item outside every collection belongs to none: the kernel takes such a descriptor,
// so the collections around it keep the lengths they have without it.
TEST(ReportDescriptor, AMainItemOutsideEveryCollectionLeavesTheCollectionsAsTheyAre) {
  // The reference parse that every spliced variant must match.
  const auto plain = ParseReportDescriptor(kVendor64);
  ASSERT_EQ(plain.size(), 1u);
  const Bytes input = {0x75, 0x08, 0x95, 0x01, 0x81, 0x02};
  const Bytes feature = {0x85, 0x07, 0x75, 0x08, 0x95, 0x04, 0xB1, 0x02};
  struct Case {
    const char* name;
    Bytes descriptor;
  };
  const Case cases[] = {
      {"input after the last End Collection", Spliced(kVendor64, kVendor64.size(), input)},
      {"feature with its own id after it", Spliced(kVendor64, kVendor64.size(), feature)},
      {"input before the first Collection", Spliced(kVendor64, 0, input)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tlcs = ParseReportDescriptor(c.descriptor);
    ASSERT_EQ(tlcs.size(), 1u);
    EXPECT_EQ(tlcs[0].usagePage, plain[0].usagePage);
    EXPECT_EQ(tlcs[0].usage, plain[0].usage);
    EXPECT_EQ(tlcs[0].reportIds, plain[0].reportIds);
    EXPECT_EQ(tlcs[0].lengths.input, plain[0].lengths.input);
    EXPECT_EQ(tlcs[0].lengths.output, plain[0].lengths.output);
    EXPECT_EQ(tlcs[0].lengths.feature, plain[0].lengths.feature);
  }
  // With nothing but such items there is no collection at all.
  EXPECT_TRUE(ParseReportDescriptor(input).empty());
}

TEST(ReportDescriptor, SixteenPushesAreStillAccepted) {
  // Sixteen pushes with no pops are still accepted: an unbalanced stack at the end is not an
  // error, only a push past sixteen is.
  Bytes d = kVendor64;
  Bytes pushes(16, 0xA4);
  d = Spliced(d, 7, pushes);
  EXPECT_EQ(ParseReportDescriptor(d).size(), 1u);
}

TEST(ReportDescriptor, ACutDescriptorKeepsOnlyTheCollectionsItHoldsWhole) {
  // Each fixture ends with the End Collection of its last collection, so a shorter prefix
  // splits an item or leaves a collection open: it is rejected, unless it ends exactly
  // after an earlier collection, which then parses as it does in the whole descriptor.
  for (const Row& row : LoadExpected()) {
    const Bytes d = ReadFixture(row.file);
    const auto whole = ParseReportDescriptor(d);
    // n stops one short of the size, so every strict prefix, the empty one included, must yield
    // fewer collections than the whole. Those it does yield must equal the whole's leading ones.
    for (size_t n = 0; n + 1 < d.size(); ++n) {
      SCOPED_TRACE(row.file + " cut at " + std::to_string(n));
      const auto cut = ParseReportDescriptor(std::span(d.data(), n));
      ASSERT_LT(cut.size(), whole.size());
      for (size_t i = 0; i < cut.size(); ++i) {
        EXPECT_EQ(cut[i].usagePage, whole[i].usagePage);
        EXPECT_EQ(cut[i].usage, whole[i].usage);
        EXPECT_EQ(cut[i].reportIds, whole[i].reportIds);
        EXPECT_EQ(cut[i].lengths.input, whole[i].lengths.input);
        EXPECT_EQ(cut[i].lengths.output, whole[i].lengths.output);
        EXPECT_EQ(cut[i].lengths.feature, whole[i].lengths.feature);
      }
    }
  }
}

TEST(ReportDescriptor, RandomAndMutatedBytesNeverCrash) {
  // Even rounds parse up to 299 random bytes. Odd rounds overwrite four bytes of a real
  // descriptor. Only crashes and broken ids are caught.
  std::mt19937 rng(12345);  // fixed seed: a failure must be reproducible
  const Bytes seed = ReadFixture("17CC_1130_0000_FF01_real.bin");
  for (int round = 0; round < 3000; ++round) {
    Bytes d;
    if (round % 2 == 0) {
      d.resize(rng() % 300);
      for (uint8_t& b : d) b = static_cast<uint8_t>(rng());
    } else {
      d = seed;
      for (int flips = 0; flips < 4; ++flips) d[rng() % d.size()] = static_cast<uint8_t>(rng());
    }
    for (const TopLevelCollection& tlc : ParseReportDescriptor(d)) {
      // whatever was accepted is internally consistent
      EXPECT_LE(tlc.reportIds.size(), 255u);
      for (uint8_t id : tlc.reportIds) EXPECT_NE(id, 0);
    }
  }
}

// ---- the text behind `touchctl descriptor` ----------------------------------------------

TEST(DescribeCollections, ListsEveryCollectionInDescriptorOrder) {
  const auto tlcs = ParseReportDescriptor(ReadFixture("046D_B010_0002_0001_real.bin"));
  const std::string text = DescribeCollections(tlcs);
  // Collections are numbered from 1, so "collection 4" is index 3 in
  // MultiCollectionDeviceGivesEachCollectionItsOwnLengths (page 0xFF00, usage 0x0002, id 0x11,
  // 20/20).
  EXPECT_NE(text.find("collection 4: usage page 0xFF00, usage 0x0002, report ids 0x11, "
                      "input 20, output 20, feature 0\n"),
            std::string::npos)
      << text;
}

TEST(DescribeCollections, SaysSoWhenThereIsNothing) {
  // An empty list yields a message instead of empty text. kVendor64 yields exactly one line, with
  // "report ids none".
  EXPECT_NE(DescribeCollections({}).find("no top-level collection"), std::string::npos);
  const std::string text = DescribeCollections(ParseReportDescriptor(kVendor64));
  EXPECT_EQ(text,
            "collection 1: usage page 0xFF00, usage 0x0001, report ids none, "
            "input 65, output 65, feature 0\n");
}

}  // namespace
}  // namespace touch
