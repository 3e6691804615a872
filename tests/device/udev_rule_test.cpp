#include "device/udev_rule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace touch::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The rule is found in whichever of udev's directories holds it, the administrator's first.
TEST(UdevRule, IsFoundWhereUdevReadsRules) {
  test::TempDir root;
  const std::string rootPath = root.path().string();
  EXPECT_EQ(InstalledUdevRule(rootPath), "");

  const auto place = [&](const std::string& directory) {
    std::filesystem::create_directories(rootPath + directory);
    test::WriteFile(rootPath + directory + "/70-touch-utility.rules", {'#', '\n'});
  };
  // Another rule in the same folder, or a folder by the rule's name, is not the rule.
  std::filesystem::create_directories(rootPath + "/usr/lib/udev/rules.d/70-touch-utility.rules");
  EXPECT_EQ(InstalledUdevRule(rootPath), "");
  place("/lib/udev/rules.d");
  EXPECT_EQ(InstalledUdevRule(rootPath), "/lib/udev/rules.d/70-touch-utility.rules");
  place("/etc/udev/rules.d");
  EXPECT_EQ(InstalledUdevRule(rootPath), "/etc/udev/rules.d/70-touch-utility.rules");
}

TEST(UdevRule, AdviceFitsWhetherTheRuleIsInstalled) {
  const std::string installed = PermissionAdvice("/usr/lib/udev/rules.d/70-touch-utility.rules");
  EXPECT_THAT(installed, HasSubstr("/usr/lib/udev/rules.d/70-touch-utility.rules is installed"));
  EXPECT_THAT(installed, HasSubstr("re-plug"));
  EXPECT_THAT(installed, HasSubstr("log in at the machine itself"));
  EXPECT_THAT(installed, HasSubstr("plugdev"));
  EXPECT_THAT(installed, Not(HasSubstr("sudo cp")));

  const std::string missing = PermissionAdvice("");
  EXPECT_THAT(missing, HasSubstr("not installed"));
  EXPECT_THAT(missing, HasSubstr("install the touchctl package"));
  EXPECT_THAT(missing, HasSubstr("sudo cp packaging/70-touch-utility.rules /etc/udev/rules.d/"));
  EXPECT_THAT(missing, HasSubstr("/etc/udev/rules.d/70-touch-utility.rules"));
}

}  // namespace
}  // namespace touch::testing
