// The file writer every program here uses: what it refuses, what it keeps of the file it
// replaces, and what it leaves in the folder.
#include "common/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/path_links.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace touch {
namespace {

namespace fs = std::filesystem;
using test::kNobody;
using test::kNoGroup;
using test::ReadFile;
using test::WriteFile;

const std::vector<uint8_t> kOld{'o', 'l', 'd'};
const std::vector<uint8_t> kNew{'n', 'e', 'w', ' ', 'd', 'a', 't', 'a'};

bool IsRoot() { return ::geteuid() == 0; }

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unprivileged cases must reach into the scratch folder.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  }
  std::string Path(const std::string& name) const { return dir_ / name; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  test::TempDir dir_;
};

TEST_F(ReplaceFileTest, RefusesWhatIsNotARegularFileAndLeavesItAsItWas) {
  struct Case {
    const char* name;
    bool rootOnly;
    std::function<void(const std::string&)> make;
    mode_t type;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"fifo", false, [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); },
       S_IFIFO, "named pipe"},
      {"folder", false, [](const std::string& p) { fs::create_directory(p); }, S_IFDIR,
       "directory"},
      {"socket", false,
       [](const std::string& p) {
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
         ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(s);
       },
       S_IFSOCK, "socket"},
      {"null", true,
       [](const std::string& p) {
         ASSERT_EQ(::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
       },
       S_IFCHR, "character device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.rootOnly && !IsRoot()) continue;  // only root makes device nodes
    const std::string path = Path(c.name);
    c.make(path);
    for (const Status& r : {CheckReplaceTarget(path), ReplaceFile(path, kNew)}) {
      EXPECT_EQ(r.kind(), ErrorKind::kBadInput);
      EXPECT_EQ(r.error().detail, ErrorDetail::kNotRegular);
      EXPECT_NE(r.message().find(c.reason), std::string::npos) << r.message();
    }
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
  }
  // Nothing was left beside them.
  std::vector<std::string> expected{"fifo", "folder", "null", "socket"};
  if (!IsRoot()) expected.erase(expected.begin() + 2);
  EXPECT_EQ(Names(), expected);
}

// In a world-writable sticky folder a link is followed only when it is ours or the folder
// owner's; elsewhere links are followed as usual.
TEST_F(ReplaceFileTest, LinksInSharedStickyFoldersAreFollowedOnlyWhenTrusted) {
  if (!IsRoot()) GTEST_SKIP() << "planting another user's link needs root";
  const std::string shared = Path("shared");
  const std::string open = Path("open");
  fs::create_directory(shared);
  fs::create_directory(open);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  struct Case {
    std::string folder;
    uid_t linkOwner;
    bool followed;
  };
  const std::vector<Case> cases = {
      {shared, kNobody, false},  // planted by another user: refused
      {shared, 0, true},         // ours (and the folder owner's)
      {open, kNobody, true},     // no sticky bit: the ordinary rule
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + " link of uid " + std::to_string(c.linkOwner));
    const std::string victim = Path("victim" + std::to_string(n));
    const std::string link = c.folder + "/link" + std::to_string(n++);
    WriteFile(victim, kOld);
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    const Status r = ReplaceFile(link, kNew);
    EXPECT_EQ(r.ok(), c.followed) << r.message();
    if (!c.followed) {
      EXPECT_EQ(r.error().detail, ErrorDetail::kUnsafeLink);
    }
    EXPECT_EQ(ReadFile(victim), c.followed ? kNew : kOld);
    EXPECT_TRUE(fs::is_symlink(link));  // the link itself stays a link
  }
  // The folder's owner may be trusted by everyone: nobody follows root's link in root's folder.
  const std::string target = open + "/nobodys";
  WriteFile(target, kOld);
  ASSERT_EQ(::chown(target.c_str(), kNobody, kNoGroup), 0);
  ASSERT_EQ(::symlink(target.c_str(), (shared + "/rootlink").c_str()), 0);
  EXPECT_EQ(
      test::RunUnprivileged([&] { return ReplaceFile(shared + "/rootlink", kNew).ok() ? 0 : 1; }),
      0);
  EXPECT_EQ(ReadFile(target), kNew);
}

// The same rule for every folder on the way: another user's link to a directory in a shared
// sticky folder does not steer where we write; our own does.
TEST_F(ReplaceFileTest, LinkedFoldersInSharedStickyFoldersAreFollowedOnlyWhenTrusted) {
  if (!IsRoot()) GTEST_SKIP() << "planting another user's link needs root";
  const std::string shared = Path("shared");
  const std::string elsewhere = Path("elsewhere");
  fs::create_directory(shared);
  fs::create_directory(elsewhere);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  for (const uid_t owner : {kNobody, uid_t{0}}) {
    SCOPED_TRACE("link of uid " + std::to_string(owner));
    const std::string link = shared + "/d" + std::to_string(owner);
    ASSERT_EQ(::symlink(elsewhere.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
    const std::string target = link + "/sub/../out" + std::to_string(owner) + ".par";
    fs::create_directory(elsewhere + "/sub");
    EXPECT_EQ(UnsafeLinkInPath(target), owner == 0 ? "" : link);
    const Status r = ReplaceFile(target, kNew);
    EXPECT_EQ(r.ok(), owner == 0) << r.message();
    EXPECT_EQ(fs::exists(elsewhere + "/out" + std::to_string(owner) + ".par"), owner == 0);
    if (owner != 0) {
      EXPECT_EQ(r.error().detail, ErrorDetail::kUnsafeLink);
      EXPECT_NE(r.message().find(link), std::string::npos) << r.message();
    }
  }
}

TEST_F(ReplaceFileTest, ARootWriteKeepsTheOwnerAndModeOfTheFileItReplaces) {
  if (!IsRoot()) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string path = Path("theirs.par");
  WriteFile(path, kOld);
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNoGroup), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(ReplaceFile(path, kNew).ok());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNoGroup);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(path), kNew);

  // A new file is an ordinary document: 0666 less the umask.
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(ReplaceFile(Path("new.par"), kNew).ok());
  ::umask(mask);
  ASSERT_EQ(::stat(Path("new.par").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(ReplaceFileTest, WriteProtectedFilesNeedForce) {
  // Root may write anything, so a file without any write permission counts as protected.
  const std::string readOnly = Path("read-only.par");
  WriteFile(readOnly, kOld);
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  const Status refused = ReplaceFile(readOnly, kNew);
  EXPECT_EQ(refused.error().detail, ErrorDetail::kWriteProtected);
  EXPECT_EQ(ReadFile(readOnly), kOld);
  ASSERT_TRUE(ReplaceFile(readOnly, kNew, ReplaceOptions{.force = true}).ok());
  EXPECT_EQ(ReadFile(readOnly), kNew);
  struct stat st {};
  ASSERT_EQ(::stat(readOnly.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);

  // An ordinary user in a folder they may write, over a file they may not.
  const std::string folder = Path("open");
  fs::create_directory(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  const std::string others = folder + "/others.par";
  WriteFile(others, kOld);
  ASSERT_EQ(::chmod(others.c_str(), 0644), 0);
  if (IsRoot()) {
    EXPECT_EQ(test::RunUnprivileged(
                  [&] { return static_cast<int>(ReplaceFile(others, kNew).error().detail); }),
              static_cast<int>(ErrorDetail::kWriteProtected));
    EXPECT_EQ(ReadFile(others), kOld);
  }
}

// Both ways: the unnamed temporary file, and the named one of file systems without those.
TEST_F(ReplaceFileTest, NamesUpTo255BytesAreCreatedAndReplacedWithNothingLeftBeside) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
    const ReplaceOptions options{.namedTemporary = named};
    const std::string name(255, named ? 'n' : 'u');
    ASSERT_TRUE(ReplaceFile(Path(name), kOld, options).ok());
    ASSERT_EQ(::chmod(Path(name).c_str(), 0604), 0);
    ASSERT_TRUE(ReplaceFile(Path(name), kNew, options).ok());
    EXPECT_EQ(ReadFile(Path(name)), kNew);
    struct stat st {};
    ASSERT_EQ(::stat(Path(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(Names(), std::vector<std::string>{name});
    fs::remove(Path(name));
  }
}

TEST_F(ReplaceFileTest, TheNextWriteClearsWhatAKilledWriterLeftBehind) {
  const std::string name = "p.par";
  WriteFile(Path(name), kOld);
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = "." + name + "." + std::to_string(gone) + ".touch-tmp";
  const std::string alive = "." + name + "." + std::to_string(::getppid()) + ".touch-tmp";
  const std::string someoneElses = "." + name + ".x.touch-tmp";
  for (const std::string& leftover : {dead, alive, someoneElses}) WriteFile(Path(leftover), kOld);
  ASSERT_TRUE(ReplaceFile(Path(name), kNew).ok());
  std::vector<std::string> expected{alive, someoneElses, name};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);
}

TEST_F(ReplaceFileTest, AFileInALockedFolderIsRewrittenInPlaceOnlyWhenAsked) {
  // The folder (root's, 0755) may not be written by nobody; the file (nobody's) may.
  const std::string path = Path("VELPara.ini");
  WriteFile(path, kNew);  // longer than what replaces it: the tail must go
  ASSERT_EQ(
      ::chown(path.c_str(), IsRoot() ? kNobody : ::geteuid(), IsRoot() ? kNoGroup : ::getegid()),
      0);
  if (!IsRoot()) {
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0555), 0);
  }
  // A failure of the system, not a refusal: the folder's EACCES in the system's words.
  EXPECT_EQ(test::RunUnprivileged([&] {
              const Status denied = ReplaceFile(path, kOld);
              return !denied.ok() && denied.kind() == ErrorKind::kFile &&
                             denied.message() == std::strerror(EACCES)
                         ? 0
                         : 1;
            }),
            0);
  EXPECT_EQ(ReadFile(path), kNew);
  EXPECT_EQ(test::RunUnprivileged([&] {
              return ReplaceFile(path, kOld, ReplaceOptions{.inPlaceWhenFolderLocked = true}).ok()
                         ? 0
                         : 1;
            }),
            0);
  EXPECT_EQ(ReadFile(path), kOld);
  EXPECT_EQ(Names(), std::vector<std::string>{"VELPara.ini"});
}

}  // namespace
}  // namespace touch
