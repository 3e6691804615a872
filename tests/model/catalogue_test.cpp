#include "model/catalogue.h"

#include <gtest/gtest.h>

#include <bitset>
#include <set>
#include <string>

namespace touch {
namespace {

constexpr View kViews[] = {View::kEngineering, View::kCompact, View::kStandard};

int ControlNumber(std::string_view control, std::string_view prefix) {
  if (control.substr(0, prefix.size()) != prefix) return -1;
  return std::stoi(std::string(control.substr(prefix.size())));
}

TEST(Catalogue, EachViewHasUniqueControlsAndNonOverlappingBytesInsideTheBlock) {
  for (View view : kViews) {
    std::set<std::string_view> controls;
    std::bitset<512> used;
    for (const CatalogueEntry& entry : Catalogue()) {
      if (!InView(entry, view)) continue;
      EXPECT_TRUE(controls.insert(entry.control).second) << entry.control;
      const int width = ValueWidth(entry.type);
      ASSERT_LE(entry.offset + width, 512) << entry.control;
      for (int i = 0; i < width; ++i) {
        EXPECT_FALSE(used[entry.offset + static_cast<size_t>(i)])
            << entry.control << " overlaps at byte " << entry.offset + i;
        used.set(entry.offset + static_cast<size_t>(i));
      }
    }
  }
}

// The bytes no entry carries, plus the version text: everything else in 0..511 is named.
TEST(Catalogue, NamesExactlyTheBytesThePagesCarry) {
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
    EXPECT_EQ(used, expected);
  }
}

TEST(Catalogue, ProcessingOrderIsEditsByNumberThenSwitchesThenEndUserValues) {
  for (View view : kViews) {
    std::vector<std::string_view> order;
    for (const CatalogueEntry& entry : Catalogue()) {
      if (InView(entry, view)) order.push_back(entry.control);
    }
    // Edit1..Edit168 by number; Edit28..30 exist only in the engineering view.
    std::vector<int> expectedEdits;
    for (int n = 1; n <= 168; ++n) {
      if (view == View::kEngineering || n < 28 || n > 30) expectedEdits.push_back(n);
    }
    std::vector<int> edits;
    size_t i = 0;
    for (; i < order.size() && ControlNumber(order[i], "Edit") > 0 &&
           ControlNumber(order[i], "Edit") <= 168;
         ++i) {
      edits.push_back(ControlNumber(order[i], "Edit"));
    }
    EXPECT_EQ(edits, expectedEdits);
    const std::vector<std::string_view> tail(order.begin() + static_cast<long>(i), order.end());
    const std::vector<std::string_view> expected = {
        view == View::kEngineering ? "CheckBox1" : "RadioButton2",
        "CheckBox2",
        "CheckBox3",
        "CheckBox4",
        "CheckBox5",
        "CheckBox6",
        "CheckBox7",
        "Edit178",
        "CheckBox8",
        "Edit179"};
    EXPECT_EQ(tail, expected);
  }
}

TEST(Catalogue, ChannelArraysAreContiguousWithIndexedCaptions) {
  struct Array {
    std::string name;
    int firstControl;
    int firstByte;
    int count;
    Page page;
    std::string_view group;
  };
  const Array arrays[] = {{"Y_location_C", 43, 96, 11, Page::kSensorY, "Y_Location_C"},
                          {"Y_location_E", 54, 156, 11, Page::kSensorY, "Y_Location_E"},
                          {"X_location_C", 65, 216, 52, Page::kSensorX, "X_Location_C"},
                          {"X_location_E", 117, 344, 52, Page::kSensorX, "X_Location_C"}};
  for (const Array& array : arrays) {
    for (int k = 0; k < array.count; ++k) {
      const std::string control = "Edit" + std::to_string(array.firstControl + k);
      const CatalogueEntry* entry = FindEntry(control, View::kEngineering);
      ASSERT_NE(entry, nullptr) << control;
      EXPECT_EQ(entry->caption, array.name + "[" + std::to_string(k) + "]");
      EXPECT_EQ(entry->offset, array.firstByte + 2 * k);
      EXPECT_EQ(entry->type, ValueType::kU16);
      EXPECT_EQ(entry->page, array.page);
      EXPECT_EQ(entry->group, array.group);
    }
  }
}

TEST(Catalogue, CaptionsKeepTheirExactTextAndTrailingBlanks) {
  const std::pair<std::string_view, std::string_view> captions[] = {
      {"Edit12", "Variable_Distance_Limit_short[SupportTouchNumber]"},
      {"Edit17", "TH_FailPointCntLong "},
      {"Edit25", "THFailDeltaPLUSLong "},
      {"Edit26", "THFailDeltaMINUSLong "},
      {"Edit27", "TH_FailPointCnt "},
      {"Edit22", "finger_info_times"},
      {"Edit179", "Initial Contact "},
      {"CheckBox1", "Noise_Detection_Switch"},
  };
  for (auto [control, caption] : captions) {
    const CatalogueEntry* entry = FindEntry(control, View::kEngineering);
    ASSERT_NE(entry, nullptr) << control;
    EXPECT_EQ(entry->caption, caption);
  }
}

// touchctl names: the exact spelling wins; otherwise case does not matter, so the slider's
// "Right Click Delay" finds the entry captioned "Right Click delay".
TEST(Catalogue, NamesMatchWithoutRegardToCase) {
  const CatalogueEntry* delay = FindEntry("Right Click Delay", View::kStandard);
  ASSERT_NE(delay, nullptr);
  EXPECT_EQ(delay->control, "Edit15");
  EXPECT_EQ(FindEntry("distance_long_limit", View::kEngineering)->control, "Edit11");
  EXPECT_EQ(FindEntry("edit11", View::kEngineering)->control, "Edit11");
  EXPECT_EQ(FindEntry("NoSuchName", View::kEngineering), nullptr);
}

TEST(Catalogue, ViewRulesForBytes44To47And472) {
  const CatalogueEntry* engineering = FindEntry("Edit27", View::kEngineering);
  const CatalogueEntry* user = FindEntry("Edit27", View::kStandard);
  ASSERT_TRUE(engineering && user);
  EXPECT_EQ(engineering->type, ValueType::kU8);
  EXPECT_EQ(user->type, ValueType::kS32);
  EXPECT_EQ(FindEntry("Edit28", View::kCompact), nullptr);
  EXPECT_NE(FindEntry("Edit30", View::kEngineering), nullptr);

  EXPECT_EQ(FindEntry("CheckBox1", View::kStandard), nullptr);
  const CatalogueEntry* mode = FindEntry("Mouse Mode", View::kCompact);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->control, "RadioButton2");
  EXPECT_EQ(mode->offset, 472);
  EXPECT_EQ(mode->type, ValueType::kMode);
  EXPECT_EQ(FindEntry("RadioButton2", View::kEngineering), nullptr);

  for (std::string_view control : {"Edit178", "CheckBox8", "Edit179"}) {
    EXPECT_NE(FindEntry(control, View::kEngineering), nullptr) << control;
    EXPECT_NE(FindEntry(control, View::kStandard), nullptr) << control;
  }
}

TEST(Catalogue, FindsByControlCaptionWithoutBlanksOrEndUserName) {
  EXPECT_EQ(FindEntry("TH_FailPointCntLong", View::kEngineering)->control, "Edit17");
  EXPECT_EQ(FindEntry("TH_FailPointCntLong ", View::kEngineering)->control, "Edit17");
  EXPECT_EQ(FindEntry("Distance_long_Limit", View::kStandard)->offset, 10);
  EXPECT_EQ(FindEntry("X_location_E[51]", View::kEngineering)->offset, 446);
  EXPECT_EQ(FindEntry("Sensitivity", View::kStandard)->control, "Edit8");
  EXPECT_EQ(FindEntry("Initial Error Counter", View::kStandard)->type, ValueType::kS32);
  EXPECT_EQ(FindEntry("Initial Contact", View::kStandard)->control, "Edit179");
  EXPECT_EQ(FindEntry("TH_FailPointCnt", View::kStandard)->type, ValueType::kS32);
  EXPECT_EQ(FindEntry("NoSuchThing", View::kEngineering), nullptr);
  EXPECT_EQ(FindEntry("", View::kEngineering), nullptr);
}

}  // namespace
}  // namespace touch
