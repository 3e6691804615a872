// The window's table from catalogue entry to designed control.
#include "app/pages/entry_controls.h"

#include <gtest/gtest.h>

#include <bitset>
#include <set>
#include <string>

namespace touch {
namespace {

// Every test that loops over these views checks the catalogue once per view, since the entries
// shown and their controls differ between views.
constexpr View kViews[] = {View::kEngineering, View::kCompact, View::kStandard};

// Returns -1 when the name does not start with prefix, otherwise the number after it, e.g.
// "Edit42" with "Edit" gives 42; std::stoi throws if what follows is not a number.
int ControlNumber(std::string_view control, std::string_view prefix) {
  if (control.substr(0, prefix.size()) != prefix) return -1;
  return std::stoi(std::string(control.substr(prefix.size())));
}

// Within one view, no two entries may share a control, and EntryOfControl must return the very
// entry (same address) that ControlOf named, so each lookup is the inverse of the other.
TEST(EntryControls, EachEntryOfAViewHasItsOwnControl) {
  for (View view : kViews) {
    std::set<std::string_view> controls;
    for (const CatalogueEntry& entry : Catalogue()) {
      if (!InView(entry, view)) continue;
      const std::string_view control = ControlOf(entry);
      EXPECT_TRUE(controls.insert(control).second) << control;
      EXPECT_EQ(EntryOfControl(control, view), &entry) << control;
    }
  }
}

// The order is the catalogue's own order, filtered by view, so this pins down how the catalogue is
// laid out.
TEST(EntryControls, ProcessingOrderIsEditsByNumberThenSwitchesThenEndUserValues) {
  for (View view : kViews) {
    std::vector<std::string_view> order;
    for (const CatalogueEntry& entry : Catalogue()) {
      if (InView(entry, view)) order.push_back(ControlOf(entry));
    }
    // Edit1..Edit168 by number; Edit28..30 exist only in the engineering view.
    std::vector<int> expectedEdits;
    for (int n = 1; n <= 168; ++n) {
      if (view == View::kEngineering || n < 28 || n > 30) expectedEdits.push_back(n);
    }
    std::vector<int> edits;
    size_t i = 0;
    // The loop stops at the first control outside Edit1..Edit168, where ControlNumber gives -1 for
    // CheckBox1 or RadioButton2, so i marks where the tail begins.
    for (; i < order.size() && ControlNumber(order[i], "Edit") > 0 &&
           ControlNumber(order[i], "Edit") <= 168;
         ++i) {
      edits.push_back(ControlNumber(order[i], "Edit"));
    }
    EXPECT_EQ(edits, expectedEdits);
    // Whatever follows the edits must match exactly: switches CheckBox2..7, then Edit178,
    // CheckBox8 and Edit179 in that order, and the first slot is CheckBox1 only in the engineering
    // view.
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

TEST(EntryControls, ChannelArraysAreContiguousWithIndexedCaptions) {
  struct Array {
    std::string name;
    int firstControl;
    int firstByte;
    int count;
    Page page;
    std::string_view group;
  };
  // Control numbers and byte offsets step together, two bytes per u16 element; e.g. the fourth
  // X_location_E element (k = 3) is Edit120 at byte 344 + 2*3 = 350. The arrays together fill
  // Edit43..Edit168.
  const Array arrays[] = {{"Y_location_C", 43, 96, 11, Page::kSensorY, "Y_Location_C"},
                          {"Y_location_E", 54, 156, 11, Page::kSensorY, "Y_Location_E"},
                          {"X_location_C", 65, 216, 52, Page::kSensorX, "X_Location_C"},
                          {"X_location_E", 117, 344, 52, Page::kSensorX, "X_Location_C"}};
  for (const Array& array : arrays) {
    for (int k = 0; k < array.count; ++k) {
      const std::string control = "Edit" + std::to_string(array.firstControl + k);
      const CatalogueEntry* entry = EntryOfControl(control, View::kEngineering);
      ASSERT_NE(entry, nullptr) << control;
      EXPECT_EQ(entry->caption, array.name + "[" + std::to_string(k) + "]");
      EXPECT_EQ(entry->offset, array.firstByte + 2 * k);
      EXPECT_EQ(entry->type, ValueType::kU16);
      EXPECT_EQ(entry->page, array.page);
      EXPECT_EQ(entry->group, array.group);
    }
  }
}

// Captions are compared exactly, so a trailing blank such as the one in "TH_FailPointCntLong " has
// to stay in the catalogue.
TEST(EntryControls, CaptionsKeepTheirExactTextAndTrailingBlanks) {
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
    const CatalogueEntry* entry = EntryOfControl(control, View::kEngineering);
    ASSERT_NE(entry, nullptr) << control;
    EXPECT_EQ(entry->caption, caption);
  }
}

// The same control name can resolve to different entries in different views: Edit27 is u8 in
// engineering but s32 in standard, and Edit28 exists in engineering but not in compact.
TEST(EntryControls, ViewRulesForBytes44To47And472) {
  const CatalogueEntry* engineering = EntryOfControl("Edit27", View::kEngineering);
  const CatalogueEntry* user = EntryOfControl("Edit27", View::kStandard);
  ASSERT_TRUE(engineering && user);
  EXPECT_EQ(engineering->type, ValueType::kU8);
  EXPECT_EQ(user->type, ValueType::kS32);
  EXPECT_EQ(EntryOfControl("Edit28", View::kCompact), nullptr);
  EXPECT_NE(EntryOfControl("Edit30", View::kEngineering), nullptr);

  // CheckBox1 appears only in engineering, while Mouse Mode at byte 472 is RadioButton2 of kMode
  // type and appears only outside engineering.
  EXPECT_EQ(EntryOfControl("CheckBox1", View::kStandard), nullptr);
  const CatalogueEntry* mode = FindEntry("Mouse Mode", View::kCompact);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(ControlOf(*mode), "RadioButton2");
  EXPECT_EQ(mode->offset, 472);
  EXPECT_EQ(mode->type, ValueType::kMode);
  EXPECT_EQ(EntryOfControl("RadioButton2", View::kEngineering), nullptr);

  // These three end-user controls resolve to an entry in both the engineering and standard views.
  for (std::string_view control : {"Edit178", "CheckBox8", "Edit179"}) {
    EXPECT_NE(EntryOfControl(control, View::kEngineering), nullptr) << control;
    EXPECT_NE(EntryOfControl(control, View::kStandard), nullptr) << control;
  }
}

}  // namespace
}  // namespace touch
