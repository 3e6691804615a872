// The files touchctl writes: targets it must refuse, and what a kill at any moment leaves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "touchctl_rig.h"

namespace {

using namespace touchctl_rig;

// Starts touchctl in dir with args ("SIM" as in Run) and stdout/stderr discarded.
pid_t Spawn(const fs::path& dir, const fs::path& flash, const std::vector<std::string>& args) {
  // Each "SIM" expands to the pair --sim <flash>, so {"SIM", "read"} becomes {TOUCHCTL_PATH,
  // "--sim", flash, "read"}; all other arguments keep their order.
  std::vector<std::string> argv{TOUCHCTL_PATH};
  for (const std::string& arg : args) {
    if (arg == "SIM") {
      argv.push_back("--sim");
      argv.push_back(flash.string());
    } else {
      argv.push_back(arg);
    }
  }
  // The child changes into dir so relative names such as "p.par" resolve there; any failure before
  // exec ends it with 127, seen only through waitpid.
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    if (std::freopen("/dev/null", "w", stdout) == nullptr ||
        std::freopen("/dev/null", "w", stderr) == nullptr) {
      ::_exit(127);
    }
    // execv takes a null-terminated array of mutable pointers; raw points into argv's strings,
    // which stay alive because the child only leaves this block by exec or _exit.
    std::vector<char*> raw;
    for (std::string& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  // The child's pid in the parent, or -1 when fork fails, which is why callers assert it is
  // positive.
  return pid;
}

// Sorting makes the listing independent of directory order, so a whole folder compares against one
// expected vector.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Touchctl, OutputsThatAreNoRegularFileAreRefusedAndLeftAsTheyWere) {
  // The first read creates p.par, which every generate call below takes as input.
  ASSERT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0666), 0);
  // "." is a folder and "pipe" a FIFO; the character device joins only under root, since mknod for
  // one needs privilege.
  std::vector<std::string> targets{"pipe", "."};
  if (::geteuid() == 0) {
    ASSERT_EQ(::mknod((dir_ / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    targets.push_back("null");
  }
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    const Outcome read = Run({"SIM", "read", "-o", target});
    EXPECT_EQ(read.exit, 2) << read.err;
    EXPECT_NE(read.err.find("regular file"), std::string::npos) << read.err;
    const Outcome generate = Run({"generate", "flash.bin", "p.par", "-o", target});
    EXPECT_EQ(generate.exit, 2) << generate.err;
    EXPECT_NE(generate.err.find("regular file"), std::string::npos) << generate.err;
  }
  // After every refusal the FIFO and the device still exist with their types, so touchctl neither
  // replaced nor removed them.
  struct stat st {};
  ASSERT_EQ(::lstat((dir_ / "pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  if (::geteuid() == 0) {
    ASSERT_EQ(::lstat((dir_ / "null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

// Root's -o into a shared sticky folder does not follow a link another user put there.
TEST_F(Touchctl, ALinkPlantedInASharedStickyFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  const fs::path shared = dir_ / "shared";
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  std::ofstream(dir_ / "victim") << "precious";
  fs::create_symlink(dir_ / "victim", shared / "out.par");
  // Handing the link to another owner means it is not root's own; the read must then refuse it
  // rather than write through to victim.
  ASSERT_EQ(::lchown((shared / "out.par").c_str(), 65534, 65534), 0);
  const Outcome read = Run({"SIM", "read", "-o", "shared/out.par"});
  EXPECT_EQ(read.exit, 2);
  EXPECT_NE(read.err.find("symbolic link"), std::string::npos) << read.err;
  EXPECT_EQ(Slurp(dir_ / "victim"), "precious");
  EXPECT_TRUE(fs::is_symlink(shared / "out.par"));
}

TEST_F(Touchctl, AWriteProtectedOutputNeedsForce) {
  { std::ofstream(dir_ / "kept.par") << "mine"; }
  ::chmod((dir_ / "kept.par").c_str(), 0444);
  // A 0444 file is refused with a hint at --force and keeps its "mine" content.
  const Outcome refused = Run({"SIM", "read", "-o", "kept.par"});
  EXPECT_EQ(refused.exit, 2);
  EXPECT_NE(refused.err.find("write-protected"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(Slurp(dir_ / "kept.par"), "mine");
  const Outcome forced = Run({"SIM", "read", "-o", "kept.par", "--force"});
  EXPECT_EQ(forced.exit, 0) << forced.err;
  EXPECT_EQ(Slurp(dir_ / "kept.par").size(), 1536u);
}

// Kills at every moment of a run (Ctrl+C's SIGINT, kill's SIGTERM, SIGKILL) leave the old
// file or the new one and nothing else in the folder.
TEST_F(Touchctl, KillsDuringReadLeaveNoTemporaryFile) {
  ASSERT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);
  // The fixed seed repeats the same kill delays, from 0 to 24999 microseconds, on every run of the
  // test.
  std::mt19937 random(7);
  const int signals[] = {SIGINT, SIGTERM, SIGKILL};
  // i % 3 cycles the signals, so each of the three is sent 100 times over the 300 runs.
  for (int i = 0; i < 300; ++i) {
    const pid_t pid = Spawn(dir_, flash(), {"SIM", "read", "-o", "p.par"});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 25000));
    ::kill(pid, signals[i % 3]);
    int status = 0;
    // Reaping each child before the next spawn keeps one touchctl at a time and lets its files
    // settle before the folder check.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  }
  // Beside the flash: the simulated controller's lock and working copy.
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"err.txt", "flash.bin", "flash.bin.lock",
                                                   "flash.bin.ram", "out.txt", "p.par"}));
  // However the kill landed, p.par keeps the full size of a parameter file, old or new.
  EXPECT_EQ(Slurp(dir_ / "p.par").size(), 1536u);
}

}  // namespace

namespace {

using namespace touchctl_rig;

bool FlashIsWhole(const fs::path& flash) {
  struct stat st {};
  // A missing flash fails the stat and counts as not whole, like one of any size other than
  // kFlashSize.
  return ::stat(flash.c_str(), &st) == 0 && st.st_size == static_cast<off_t>(kFlashSize);
}

// Killing burns and writes at any moment never leaves a short flash file, nor a stray one.
TEST_F(Touchctl, KillsDuringBurnAndWriteNeverLeaveAShortFlash) {
  ASSERT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);
  std::mt19937 random(11);
  const int signals[] = {SIGKILL, SIGTERM, SIGINT};
  for (int i = 0; i < 200; ++i) {
    // Even runs write and odd runs burn; with i % 3 choosing the signal, all six pairings of
    // command and signal recur every six runs.
    const std::vector<std::string> args = i % 2 == 0
                                              ? std::vector<std::string>{"SIM", "write", "p.par"}
                                              : std::vector<std::string>{"SIM", "burn"};
    const pid_t pid = Spawn(dir_, flash(), args);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    ::kill(pid, signals[i % 3]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Checked after each kill, so the first run that shortens the flash is reported by its index.
    ASSERT_TRUE(FlashIsWhole(flash())) << "after kill " << i;
  }
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"err.txt", "flash.bin", "flash.bin.lock",
                                                   "flash.bin.ram", "out.txt", "p.par"}));
}

// A write loop beside a read loop on one flash file: every read finds a whole flash.
TEST_F(Touchctl, ConcurrentWritesAndReadsOfOneFlashAllSucceed) {
  ASSERT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);
  // Each loop runs its command 40 times in turn and counts a failed spawn, failed wait, abnormal
  // end or nonzero exit as one failure.
  const auto loop = [this](std::vector<std::string> args, int* failures) {
    for (int i = 0; i < 40; ++i) {
      const pid_t pid = Spawn(dir_, flash(), args);
      int status = 0;
      if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
          WEXITSTATUS(status) != 0) {
        ++*failures;
      }
    }
  };
  int writeFailures = 0;
  int readFailures = 0;
  // The write loop, the burn loop and the read loop on this thread run at once, so up to three
  // touchctl processes use one flash together.
  std::thread writer(loop, std::vector<std::string>{"SIM", "write", "p.par"}, &writeFailures);
  std::thread burner(loop, std::vector<std::string>{"SIM", "burn"}, &writeFailures);
  loop({"SIM", "read", "-o", "q.par"}, &readFailures);
  writer.join();
  burner.join();
  EXPECT_EQ(writeFailures, 0);
  EXPECT_EQ(readFailures, 0);
  EXPECT_TRUE(FlashIsWhole(flash()));
}

// The boot loader's folder beside the flash file must be ours: a folder (or link) of that
// name made by someone else could send the firmware copy to any file.
TEST_F(Touchctl, ABootLoaderFolderThatIsNotOursIsRefused) {
  ASSERT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);
  ASSERT_EQ(Run({"generate", "flash.bin", "p.par", "-o", "image.bin"}).exit, 0);
  // Each case plants something under flash.bin.disk before update runs; victim shows whether
  // anything was written through it.
  const fs::path disk = dir_ / "flash.bin.disk";
  const fs::path victim = dir_ / "victim";
  std::ofstream(victim) << "precious";
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* says;
  };
  std::vector<Case> cases = {
      {"link", [&] { fs::create_directory_symlink(dir_ / "elsewhere", disk); }, "is not a folder"},
  };
  if (::geteuid() == 0) {
    cases.push_back({"another user's folder",
                     [&] {
                       fs::create_directory(disk);
                       fs::create_symlink(victim, disk / "test.bin");
                       ASSERT_EQ(::chown(disk.c_str(), 65534, 65534), 0);
                     },
                     "belongs to another user"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the folder before each plant keeps one case's leftovers out of the next.
    fs::remove_all(disk);
    c.plant();
    const Outcome update = Run({"SIM", "update", "image.bin"});
    EXPECT_EQ(update.exit, 2) << update.out;
    EXPECT_NE(update.err.find(c.says), std::string::npos) << update.err;
    EXPECT_EQ(Slurp(victim), "precious");
  }
  fs::remove_all(disk);
  // With nothing planted, the same update succeeds, so the refusals above came from the plants.
  const Outcome update = Run({"SIM", "update", "image.bin"});
  EXPECT_EQ(update.exit, 0) << update.err;
}

}  // namespace
