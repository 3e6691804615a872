/*
 * Tests finding the installed udev rule, deciding whether the installed rules grant access to a
 * vendor and product id, and the advice text built from that result. Each test builds a fake root
 * in a temporary folder and passes its path, so the functions read that path plus the usual system
 * paths. The parameterised cases run rule texts through CheckUdevRules, which returns the packaged
 * rule's path and the rule that grants the ids, or an empty string when no rule does.
 */
#include "device/udev_rule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace touch::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The rule is found in whichever of udev's directories holds it, the administrator's first.
TEST(UdevRule, IsFoundWhereUdevReadsRules) {
  test::TempDir root;
  const std::string rootPath = root.path().string();
  // With nothing installed, the result is the empty string.
  EXPECT_EQ(InstalledUdevRule(rootPath), "");

  const auto place = [&](const std::string& directory) {
    std::filesystem::create_directories(rootPath + directory);
    test::WriteFile(rootPath + directory + "/70-touch-utility.rules", {'#', '\n'});
  };
  // Another rule in the same folder, or a folder by the rule's name, is not the rule.
  std::filesystem::create_directories(rootPath + "/usr/lib/udev/rules.d/70-touch-utility.rules");
  EXPECT_EQ(InstalledUdevRule(rootPath), "");
  place("/lib/udev/rules.d");
  // Returned paths are relative to the root, without rootPath in front.
  EXPECT_EQ(InstalledUdevRule(rootPath), "/lib/udev/rules.d/70-touch-utility.rules");
  place("/etc/udev/rules.d");
  // Once /etc also holds the rule, the /etc copy is preferred to the /lib one.
  EXPECT_EQ(InstalledUdevRule(rootPath), "/etc/udev/rules.d/70-touch-utility.rules");
}

// Which installed rule grants a vendor and product id, read as udev reads the files.
struct RuleCase {
  const char* name;
  std::string rules;       // the packaged rule's text in /usr/lib/udev/rules.d
  std::string localRules;  // /etc/udev/rules.d/70-touch-utility-local.rules, if not empty
  bool granted;            // for vendor 27a3, product 0002
};

class UdevRuleCheckTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(UdevRuleCheckTest, FindsTheLineThatGrantsTheIds) {
  const RuleCase& c = GetParam();
  test::TempDir root;
  const std::string rootPath = root.path().string();
  const auto write = [&](const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(rootPath + path).parent_path());
    test::WriteFile(rootPath + path, std::vector<uint8_t>(text.begin(), text.end()));
  };
  write("/usr/lib/udev/rules.d/70-touch-utility.rules", c.rules);
  if (!c.localRules.empty()) write("/etc/udev/rules.d/70-touch-utility-local.rules", c.localRules);

  // The ids are passed as numbers, and the rule texts spell them as four lower-case hex digits,
  // 27a3 and 0002.
  const UdevRuleCheck check = CheckUdevRules(0x27a3, 0x0002, rootPath);
  EXPECT_EQ(check.packagedRule, "/usr/lib/udev/rules.d/70-touch-utility.rules");
  // Only whether grantingRule is empty is checked; its text is printed to help when the check
  // fails.
  EXPECT_EQ(!check.grantingRule.empty(), c.granted) << check.grantingRule;
}

// A rule line that matches the ids and carries these assignments counts as granting;
// MatchesButGrantsNothing matches without them.
const std::string kGrant = R"(TAG+="uaccess", GROUP="plugdev", MODE="0660")";

// GlobAndAlternatives grants through the |0002 alternative, because the glob 000[13] covers only
// 0001 and 0003. ContinuedLine grants only if the backslash joins the product match to the first
// line. Each test is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Rules, UdevRuleCheckTest,
    ::testing::Values(
        RuleCase{"ListsTheProduct",
                 "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"27a3\", ATTRS{idProduct}==\"0002\", " +
                     kGrant + "\n",
                 "", true},
        RuleCase{"ListsOtherProducts",
                 "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"27a3\", ATTRS{idProduct}==\"0001\", " +
                     kGrant + "\nSUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"1fc9\", " +
                     "ATTRS{idProduct}==\"0002\", " + kGrant + "\n",
                 "", false},
        RuleCase{"WholeVendor",
                 "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"27a3\", " + kGrant + "\n", "", true},
        RuleCase{"GlobAndAlternatives",
                 "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"27a3\", "
                 "ATTRS{idProduct}==\"000[13]|0002\", " +
                     kGrant + "\n",
                 "", true},
        RuleCase{"CommentedOut",
                 "# SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"27a3\", " + kGrant + "\n", "", false},
        RuleCase{"OtherSubsystem",
                 "SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"27a3\", " + kGrant + "\n", "", false},
        RuleCase{"MatchesButGrantsNothing",
                 "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"27a3\", ENV{ID_TOUCH}=\"1\"\n", "",
                 false},
        RuleCase{
            "ContinuedLine",
            "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"27a3\", \\\n  ATTRS{idProduct}==\"0002\", " +
                kGrant + "\n",
            "", true},
        RuleCase{"LocalRuleAddsTheProduct",
                 "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"27a3\", ATTRS{idProduct}==\"0001\", " +
                     kGrant + "\n",
                 "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"27a3\", ATTRS{idProduct}==\"0002\", " +
                     kGrant + "\n",
                 true}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// A file in /etc/udev/rules.d hides the packaged file of the same name, as it does for udev.
TEST(UdevRule, TheAdministratorsFileHidesThePackagedOne) {
  test::TempDir root;
  const std::string rootPath = root.path().string();
  const std::string grant = "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"27a3\", " + kGrant + "\n";
  for (const char* directory : {"/usr/lib/udev/rules.d", "/etc/udev/rules.d"}) {
    std::filesystem::create_directories(rootPath + directory);
  }
  test::WriteFile(rootPath + "/usr/lib/udev/rules.d/70-touch-utility.rules",
                  std::vector<uint8_t>(grant.begin(), grant.end()));
  // The /etc file, holding only a comment, hides the packaged grant, so nothing is granted and
  // packagedRule reports the /etc path.
  test::WriteFile(rootPath + "/etc/udev/rules.d/70-touch-utility.rules", {'#', '\n'});
  const UdevRuleCheck check = CheckUdevRules(0x27a3, 0x0002, rootPath);
  EXPECT_EQ(check.packagedRule, "/etc/udev/rules.d/70-touch-utility.rules");
  EXPECT_EQ(check.grantingRule, "");
}

TEST(UdevRule, AdviceSaysWhatIsMissing) {
  // The braced pair is the packaged path and the granting path. Both set gives the granted advice,
  // an empty granting path the unlisted advice, and both empty the missing advice.
  const std::string granted = PermissionAdvice({"/usr/lib/udev/rules.d/70-touch-utility.rules",
                                                "/usr/lib/udev/rules.d/70-touch-utility.rules"},
                                               0x27a3, 2);
  EXPECT_THAT(granted, HasSubstr("/usr/lib/udev/rules.d/70-touch-utility.rules lets"));
  EXPECT_THAT(granted, HasSubstr("re-plug"));
  EXPECT_THAT(granted, HasSubstr("log in at the machine itself"));
  EXPECT_THAT(granted, HasSubstr("plugdev"));

  const std::string unlisted =
      PermissionAdvice({"/usr/lib/udev/rules.d/70-touch-utility.rules", ""}, 0x27a3, 4);
  // The product is printed as four hex digits, so 4 becomes 0004, and the advice gives a matching
  // line for the local rule file.
  EXPECT_THAT(unlisted, HasSubstr("does not list vendor 27a3 product 0004"));
  EXPECT_THAT(unlisted, HasSubstr(R"(ATTRS{idVendor}=="27a3", ATTRS{idProduct}=="0004")"));
  EXPECT_THAT(unlisted, HasSubstr("/etc/udev/rules.d/70-touch-utility-local.rules"));

  const std::string missing = PermissionAdvice({"", ""}, 0x1fc9, 3);
  // Even with no rule installed, the advice names the ids it was asked about.
  EXPECT_THAT(missing, HasSubstr("vendor 1fc9 product 0003"));
  EXPECT_THAT(missing, HasSubstr("install the touchctl package"));

  // Installed users have no source tree to copy from.
  for (const std::string& advice : {granted, unlisted, missing}) {
    EXPECT_THAT(advice, Not(HasSubstr("packaging/")));
  }
}

}  // namespace
}  // namespace touch::testing
