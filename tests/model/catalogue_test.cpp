/*
 * These tests check the static parameter catalogue against the 512-byte block in each of the three
 * views. Within a view, captions must be unique, no two entries may share a byte, and the bytes
 * covered must match a fixed expected set. Further tests pin down the order in which the catalogue
 * lists entries, the two-byte channel arrays, the exact caption text, and how FindEntry and
 * FindEntryAt resolve names and offsets per view. Every test walks Catalogue() and filters it with
 * InView, so an entry's view membership decides what each assertion sees.
 */
#include "model/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <set>
#include <string>
#include <vector>

namespace touch {
namespace {

// The three views that every per-view test loops over.
constexpr View kViews[] = {View::kEngineering, View::kCompact, View::kStandard};

TEST(Catalogue, EachViewHasUniqueNamesAndNonOverlappingBytesInsideTheBlock) {
  for (View view : kViews) {
    std::set<std::string_view> names;
    // One bit for each byte of the 512-byte block; a set bit means an entry of this view has
    // already claimed that byte.
    std::bitset<512> used;
    for (const CatalogueEntry& entry : Catalogue()) {
      if (!InView(entry, view)) continue;
      // Names are compared after TrimmedCaption, so two captions that differ only in trailing
      // blanks count as duplicates.
      EXPECT_TRUE(names.insert(TrimmedCaption(entry)).second) << entry.caption;
      const int width = ValueWidth(entry.type);
      // The ASSERT stops the test before the bitset is indexed past 511. For example, a two-byte
      // entry at 511 gives 513 > 512.
      ASSERT_LE(entry.offset + width, 512) << entry.caption;
      for (int i = 0; i < width; ++i) {
        EXPECT_FALSE(used[entry.offset + static_cast<size_t>(i)])
            << entry.caption << " overlaps at byte " << entry.offset + i;
        used.set(entry.offset + static_cast<size_t>(i));
      }
    }
  }
}

// The bytes no entry carries, plus the version text: everything else in 0..511 is named.
TEST(Catalogue, NamesExactlyTheBytesThePagesCarry) {
  // The pairs are inclusive ranges. For example, {54, 55} clears both byte 54 and byte 55 from the
  // expected coverage, and {51, 51} clears byte 51 alone.
  const std::pair<int, int> unnamed[] = {{17, 31},   {51, 51},   {54, 55},   {57, 59},   {61, 63},
                                         {65, 71},   {84, 95},   {118, 155}, {178, 215}, {320, 343},
                                         {448, 471}, {479, 506}, {507, 511}};
  std::bitset<512> expected;
  expected.set();
  for (auto [from, to] : unnamed) {
    for (int b = from; b <= to; ++b) expected.reset(static_cast<size_t>(b));
  }
  for (View view : kViews) {
    std::bitset<512> used;
    for (const CatalogueEntry& entry : Catalogue()) {
      if (!InView(entry, view)) continue;
      for (int i = 0; i < ValueWidth(entry.type); ++i)
        used.set(entry.offset + static_cast<size_t>(i));
    }
    // Every view must cover exactly the same bytes, even though the entries covering a byte, and
    // their types, differ between views.
    EXPECT_EQ(used, expected);
  }
}

// The pages' fields by byte, then the mode or switch byte 472 and the switches, then the
// end-user page's own values.
TEST(Catalogue, ProcessingOrderIsBytesThenSwitchesThenEndUserValues) {
  for (View view : kViews) {
    std::vector<int> order;
    for (const CatalogueEntry& entry : Catalogue()) {
      if (InView(entry, view)) order.push_back(entry.offset);
    }
    // The first entry at offset 472 marks where the byte-ordered part of the list ends and the
    // tail of switches and end-user values begins.
    const auto tailStart = std::find(order.begin(), order.end(), 472);
    ASSERT_NE(tailStart, order.end());
    // Only the part before the tail must be sorted, because the tail goes back to 56, 60 and 64.
    EXPECT_TRUE(std::is_sorted(order.begin(), tailStart));
    // 446 is 344 + 2 * 51, the last element of the last channel array.
    EXPECT_EQ(*(tailStart - 1), 446);  // X_location_E[51]
    // Bytes 45..47 are entries of the engineering view only.
    EXPECT_EQ(std::count_if(order.begin(), tailStart, [](int b) { return b >= 45 && b <= 47; }),
              view == View::kEngineering ? 3 : 0);
    const std::vector<int> tail(tailStart, order.end());
    EXPECT_EQ(tail, (std::vector<int>{472, 473, 474, 475, 476, 477, 478, 56, 60, 64}));
  }
}

TEST(Catalogue, ChannelArraysAreContiguousWithIndexedCaptions) {
  struct Array {
    std::string name;
    int firstByte;
    int count;
    Page page;
    std::string_view group;
  };
  // Each array holds count two-byte entries starting at firstByte. For example, X_location_C[51]
  // sits at 216 + 2 * 51 = 318 and ends at 319, right before the unnamed range 320..343.
  const Array arrays[] = {{"Y_location_C", 96, 11, Page::kSensorY, "Y_Location_C"},
                          {"Y_location_E", 156, 11, Page::kSensorY, "Y_Location_E"},
                          {"X_location_C", 216, 52, Page::kSensorX, "X_Location_C"},
                          {"X_location_E", 344, 52, Page::kSensorX, "X_Location_C"}};
  for (const Array& array : arrays) {
    for (int k = 0; k < array.count; ++k) {
      const std::string name = array.name + "[" + std::to_string(k) + "]";
      // Only the engineering view carries the indexed channel captions that are looked up here.
      const CatalogueEntry* entry = FindEntry(name, View::kEngineering);
      ASSERT_NE(entry, nullptr) << name;
      EXPECT_EQ(entry->offset, array.firstByte + 2 * k);
      EXPECT_EQ(entry->type, ValueType::kU16);
      EXPECT_EQ(entry->page, array.page);
      EXPECT_EQ(entry->group, array.group);
    }
  }
}

TEST(Catalogue, CaptionsKeepTheirExactTextAndTrailingBlanks) {
  const std::pair<uint16_t, std::string_view> captions[] = {
      {12, "Variable_Distance_Limit_short[SupportTouchNumber]"},
      {32, "TH_FailPointCntLong "},
      {42, "THFailDeltaPLUSLong "},
      {43, "THFailDeltaMINUSLong "},
      {44, "TH_FailPointCnt "},
      {39, "finger_info_times"},
      {64, "Initial Contact "},
      {472, "Noise_Detection_Switch"},
  };
  // The lookup goes by offset, not by name, so a trailing blank lost from a stored caption cannot
  // be hidden by the trimming that name lookup applies.
  for (auto [offset, caption] : captions) {
    const CatalogueEntry* entry = FindEntryAt(offset, View::kEngineering);
    ASSERT_NE(entry, nullptr) << offset;
    EXPECT_EQ(entry->caption, caption);
  }
}

// touchctl names: the exact spelling wins; otherwise case does not matter, so the slider's
// "Right Click Delay" finds the entry captioned "Right Click delay".
TEST(Catalogue, NamesMatchWithoutRegardToCase) {
  // This exact spelling is not in the catalogue, so the entry at 15 is found only through the
  // case-insensitive match.
  const CatalogueEntry* delay = FindEntry("Right Click Delay", View::kStandard);
  ASSERT_NE(delay, nullptr);
  EXPECT_EQ(delay->offset, 15);
  // The lowercase spelling finds the entry at 10 whose caption is Distance_long_Limit.
  EXPECT_EQ(FindEntry("distance_long_limit", View::kEngineering)->offset, 10);
  EXPECT_EQ(FindEntry("NoSuchName", View::kEngineering), nullptr);
}

TEST(Catalogue, ViewRulesForBytes44To47And472) {
  const CatalogueEntry* engineering = FindEntryAt(44, View::kEngineering);
  const CatalogueEntry* user = FindEntryAt(44, View::kStandard);
  ASSERT_TRUE(engineering && user);
  // The same offset gives a different entry per view: a one-byte value in engineering and a 32-bit
  // value in the standard view.
  EXPECT_EQ(engineering->type, ValueType::kU8);
  EXPECT_EQ(user->type, ValueType::kS32);
  // Bytes 45..47 have no entry of their own outside the engineering view.
  EXPECT_EQ(FindEntryAt(45, View::kCompact), nullptr);
  EXPECT_NE(FindEntryAt(47, View::kEngineering), nullptr);

  // Byte 472 is the flag Noise_Detection_Switch in engineering and the mode "Mouse Mode" in the
  // user views, and each name is found only in its own view.
  EXPECT_EQ(FindEntryAt(472, View::kEngineering)->type, ValueType::kFlag);
  EXPECT_EQ(FindEntry("Noise_Detection_Switch", View::kStandard), nullptr);
  const CatalogueEntry* mode = FindEntry("Mouse Mode", View::kCompact);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->offset, 472);
  EXPECT_EQ(mode->type, ValueType::kMode);
  EXPECT_EQ(FindEntry("Mouse Mode", View::kEngineering), nullptr);

  // 56, 60 and 64 are the tail's end-user values, and they are present in both engineering and
  // standard.
  for (uint16_t offset : {56, 60, 64}) {
    EXPECT_NE(FindEntryAt(offset, View::kEngineering), nullptr) << offset;
    EXPECT_NE(FindEntryAt(offset, View::kStandard), nullptr) << offset;
  }
}

TEST(Catalogue, FindsByCaptionWithoutBlanksOrEndUserName) {
  EXPECT_EQ(FindEntry("TH_FailPointCntLong", View::kEngineering)->offset, 32);
  // The trimmed spelling and the blank-ended spelling both reach offset 32.
  EXPECT_EQ(FindEntry("TH_FailPointCntLong ", View::kEngineering)->offset, 32);
  EXPECT_EQ(FindEntry("Distance_long_Limit", View::kStandard)->offset, 10);
  EXPECT_EQ(FindEntry("X_location_E[51]", View::kEngineering)->offset, 446);
  // Standard-view lookups also accept end-user names that differ from the engineering captions.
  EXPECT_EQ(FindEntry("Sensitivity", View::kStandard)->offset, 7);
  EXPECT_EQ(FindEntry("Initial Error Counter", View::kStandard)->type, ValueType::kS32);
  EXPECT_EQ(FindEntry("Initial Contact", View::kStandard)->offset, 64);
  EXPECT_EQ(FindEntry("TH_FailPointCnt", View::kStandard)->type, ValueType::kS32);
  EXPECT_EQ(FindEntry("NoSuchThing", View::kEngineering), nullptr);
  EXPECT_EQ(FindEntry("", View::kEngineering), nullptr);
}

}  // namespace
}  // namespace touch
