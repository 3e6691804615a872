// Reading a user's file: links another user left in a shared folder are not followed, a file
// of our own folders is never reached through a link, and nothing but a regular file is read.
#include "common/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/replace_file.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace touch {
namespace {

namespace fs = std::filesystem;

// Six bytes that each test writes and then expects to read back, or expects not to read at all.
const std::vector<uint8_t> kSecret{'s', 'e', 'c', 'r', 'e', 't'};

TEST(ReadFileHead, FollowsOnlyTheLinksTheKernelsRuleAllows) {
  test::TempDir dir;
  const std::string shared = dir / "shared";
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  test::WriteFile(dir / "target", kSecret);
  // This link belongs to the test's own user, so reading through it must succeed.
  fs::create_symlink(dir / "target", shared + "/own");
  std::vector<uint8_t> read;
  EXPECT_EQ(ReadFileHead(shared + "/own", 100, &read), "");
  EXPECT_EQ(read, kSecret);

  // The steps below need root to hand a link to another user; without root, the test stops after
  // the first check.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to leave a link that belongs to another user";
  fs::create_symlink(dir / "target", shared + "/planted");
  // The link now belongs to kNobody, who is neither the reader nor the folder's owner, so
  // following it is refused.
  ASSERT_EQ(::lchown((shared + "/planted").c_str(), test::kNobody, test::kNoGroup), 0);
  const std::string why = ReadFileHead(shared + "/planted", 100, &read);
  EXPECT_NE(why.find("symbolic link that another user left in a shared folder"), std::string::npos)
      << why;
  // A refused read leaves the output vector empty, with no partial data.
  EXPECT_TRUE(read.empty());
  // Through a planted link to a folder, too.
  fs::create_directory(dir / "folder");
  test::WriteFile(dir / "folder/VELPara.ini", kSecret);
  fs::create_directory_symlink(dir / "folder", shared + "/dir");
  // A planted link is refused in the middle of a path too, not only as the last name.
  ASSERT_EQ(::lchown((shared + "/dir").c_str(), test::kNobody, test::kNoGroup), 0);
  EXPECT_NE(ReadFileHead(shared + "/dir/VELPara.ini", 100, &read), "");
}

TEST(ReadFileHeadAt, ReadsOnlyARegularFileOfTheFolderItself) {
  test::TempDir dir;
  test::WriteFile(dir / "record.json", kSecret);
  fs::create_symlink(dir / "record.json", dir / "link.json");
  // The pipe checks that a non-regular file is refused and that the call returns instead of
  // waiting for a writer.
  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.json");
  // Names are looked up relative to this descriptor, and ReadFileHeadAt reads only entries that
  // sit directly in the folder.
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const struct {
    const char* name;
    const char* says;
  } cases[] = {{"record.json", ""},
               {"link.json", "it is a symbolic link"},
               {"pipe.json", "it is not a regular file"},  // and no wait for a writer
               {"folder.json", "it is a directory"},
               {"missing.json", "No such file or directory"}};
  for (const auto& c : cases) {
    std::vector<uint8_t> read;
    // An empty string means the read succeeded; otherwise the returned text must equal the reason
    // given in the case.
    EXPECT_EQ(ReadFileHeadAt(folder, c.name, 100, &read), c.says) << c.name;
  }
  ::close(folder);
}

TEST(ReplaceFile, AModeLimitHoldsForANewFileAndAReplacedOne) {
  test::TempDir dir;
  test::WriteFile(dir / "open.tar.gz", kSecret);
  ::chmod((dir / "open.tar.gz").c_str(), 0644);
  // With the umask at 0, only the limit caps the mode at 0600, both for the new file and over the
  // existing 0644 one.
  const mode_t mask = ::umask(0);
  const Status fresh = ReplaceFile(dir / "new.tar.gz", kSecret, {.modeLimit = 0600});
  const Status replaced = ReplaceFile(dir / "open.tar.gz", kSecret, {.modeLimit = 0600});
  ::umask(077 | 0200);
  const Status stricter = ReplaceFile(dir / "strict.tar.gz", kSecret, {.modeLimit = 0600});
  ::umask(mask);
  ASSERT_TRUE(fresh.ok() && replaced.ok() && stricter.ok());
  for (const auto& [name, mode] :
       {std::pair{"new.tar.gz", 0600u}, {"open.tar.gz", 0600u}, {"strict.tar.gz", 0400u}}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode) << name;
  }
}

}  // namespace
}  // namespace touch
