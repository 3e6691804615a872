/*
 * Checks the known-controller table against fixed expectations: its order, variant numbers and
 * second-display flags, unique id pairs with exactly one default, the texts joined from it, and
 * the generated udev rule, which must list the same vendor and product pairs.
 */
#include "device/known_controllers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace touch {
namespace {

using Ids = std::pair<unsigned, unsigned>;

// The probe table as the page defines it: three product ids under each vendor, the second
// vendor's models driving a second display, 8137:3 looked for when nothing is configured.
TEST(KnownControllers, AreTheProbeTableInProbingOrder) {
  const std::vector<Ids> expected{{8137, 1},  {8137, 2},  {8137, 3},
                                  {10147, 1}, {10147, 2}, {10147, 3}};
  // Size is asserted first so the indexed loop below never reads past either vector.
  ASSERT_EQ(kKnownControllers.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const KnownController& row = kKnownControllers[i];
    SCOPED_TRACE(i);
    // Variants run 1 to 6 in table order, so row i carries i + 1.
    EXPECT_EQ(row.variant, static_cast<int>(i + 1));
    EXPECT_EQ(Ids(row.vendorId, row.productId), expected[i]);
    EXPECT_EQ(row.secondDisplay, row.vendorId == 10147);
  }
  EXPECT_EQ(Ids(DefaultController().vendorId, DefaultController().productId), Ids(8137, 3));
}

TEST(KnownControllers, HaveUniqueIdsAndOneDefault) {
  std::set<Ids> seen;
  int defaults = 0;
  for (const KnownController& row : kKnownControllers) {
    // insert gives false as its second member for a pair already in the set, which marks a
    // duplicate.
    EXPECT_TRUE(seen.insert({row.vendorId, row.productId}).second) << IdsText(row);
    defaults += row.isDefault ? 1 : 0;
  }
  EXPECT_EQ(defaults, 1);
}

TEST(KnownControllers, TextsNameTheTable) {
  EXPECT_EQ(KnownVendorsText("and"), "8137 and 10147");
  EXPECT_EQ(KnownVendorsText("or"), "8137 or 10147");
  EXPECT_EQ(KnownProductsText(), "1 to 3");
  EXPECT_EQ(IdsText(DefaultController()), "8137:3");
}

// The rule the build generates opens exactly the controllers the programs look for.
TEST(KnownControllers, UdevRuleListsExactlyTheirIds) {
  std::ifstream rule(TOUCH_GENERATED_UDEV_RULE);
  ASSERT_TRUE(rule) << TOUCH_GENERATED_UDEV_RULE;
  const std::regex ids(
      R"re(ATTRS\{idVendor\}=="([0-9a-f]{4})".*ATTRS\{idProduct\}=="([0-9a-f]{4})")re");
  std::multiset<Ids> listed;
  for (std::string line; std::getline(rule, line);) {
    // Blank and comment lines are skipped; every other line must match, so a rule line without
    // both attributes fails the test.
    if (line.empty() || line.starts_with('#')) continue;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(line, match, ids)) << line;
    // The ids are written as four hex digits, so they are read in base 16: "1fc9" gives 8137.
    listed.insert({std::stoul(match[1], nullptr, 16), std::stoul(match[2], nullptr, 16)});
  }
  std::multiset<Ids> known;
  for (const KnownController& row : kKnownControllers) known.insert({row.vendorId, row.productId});
  // A multiset keeps repeats, so a pair listed twice in the rule makes the two sides differ.
  EXPECT_EQ(listed, known);
}

}  // namespace
}  // namespace touch
