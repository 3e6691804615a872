// Two programs on one controller: every job holds the controller from its first report to its
// read-back, so concurrent writes follow one another instead of tearing the parameters; one
// that waits too long gives up with its own exit status. And a write always writes: after an
// Erase with no Burn, what the working copy still shows is stored again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "touchctl_rig.h"

extern char** environ;

namespace {

using namespace touchctl_rig;

constexpr size_t kSetBlockBytes = 512;
constexpr size_t kVersionOffset = 484;

// X_location_C[n] is a u16 at 216 + 2n; the factory flash holds 32 + 64n there.
std::string Location(int n) { return "X_location_C[" + std::to_string(n) + "]"; }
uint16_t LocationValue(int n) { return static_cast<uint16_t>(1000 + n); }
uint16_t LocationIn(const std::string& area, int n) {
  const size_t at = 216 + 2 * static_cast<size_t>(n);
  return static_cast<uint16_t>(static_cast<uint8_t>(area.at(at)) |
                               static_cast<uint8_t>(area.at(at + 1)) << 8);
}

class Concurrency : public Touchctl {
 protected:
  // Starts touchctl in the scratch directory with its output in <name>.out and <name>.err.
  pid_t Start(const std::vector<std::string>& args, const std::string& name) {
    std::vector<std::string> argv{TOUCHCTL_PATH};
    for (const std::string& arg : args) {
      if (arg == "SIM") {
        argv.push_back("--sim");
        argv.push_back(flash().string());
      } else {
        argv.push_back(arg);
      }
    }
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (dir_ / (name + ".out")).string();
    const std::string err = (dir_ / (name + ".err")).string();
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    return pid;
  }
  // The exit status of a child (each bounds its own wait with --busy-wait).
  static int Finish(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The Set block as stored (the flash file) and as the controller's working copy shows it.
  std::string Stored() const { return Flash().substr(kParameterArea, kSetBlockBytes); }
  std::string Shown() {
    const Outcome read = Run({"SIM", "read", "-o", "shown.par"});
    EXPECT_EQ(read.exit, 0) << read.err;
    return Slurp(dir_ / "shown.par").substr(0, kSetBlockBytes);
  }
};

// Twenty programs each set a parameter of their own on one controller at the same time: each
// change is stored, or its program says it was not; the stored parameters are never left
// erased, and what is stored is what the controller shows.
TEST_F(Concurrency, TwentyConcurrentSetsLoseNoChange) {
  ASSERT_EQ(Run({"SIM", "checksum"}).exit, 0);
  const std::string before = Stored();
  constexpr int kRuns = 20;
  std::vector<pid_t> runs;
  for (int n = 0; n < kRuns; ++n) {
    runs.push_back(Start({"SIM", "set", Location(n) + "=" + std::to_string(LocationValue(n))},
                         "set" + std::to_string(n)));
  }
  std::vector<int> exits;
  for (const pid_t pid : runs) exits.push_back(Finish(pid));

  const std::string stored = Stored();
  EXPECT_EQ(stored, Shown()) << "what the controller shows is stored";
  EXPECT_EQ(stored.substr(kVersionOffset, 8), before.substr(kVersionOffset, 8))
      << "the version text survived";
  int written = 0;
  for (int n = 0; n < kRuns; ++n) {
    SCOPED_TRACE(Location(n));
    if (exits[n] == 0) {
      ++written;
      EXPECT_EQ(LocationIn(stored, n), LocationValue(n))
          << "a run that said it wrote the change lost it: "
          << Slurp(dir_ / ("set" + std::to_string(n) + ".err"));
    } else if (LocationIn(stored, n) != LocationValue(n)) {
      EXPECT_EQ(LocationIn(stored, n), LocationIn(before, n)) << "a failed run left a torn value";
    }
  }
  EXPECT_GT(written, 0) << Slurp(dir_ / "set0.err");
  // Every byte no run set is as it was.
  for (size_t i = 0; i < kSetBlockBytes; ++i) {
    if (i >= 216 && i < 216 + 2 * kRuns) continue;
    ASSERT_EQ(stored[i], before[i]) << "byte " << i;
  }
}

// A program that finds the controller held waits, says so, and gives up after --busy-wait
// with exit status 3 and nothing sent; once the holder lets go, the write goes through.
TEST_F(Concurrency, AHeldControllerIsWaitedForThenRefused) {
  ASSERT_EQ(Run({"SIM", "read", "-o", "p.par"}).exit, 0);
  ASSERT_EQ(Run({"generate", flash().string(), "p.par", "-o", "fw.bin"}).exit, 0);
  const std::string before = Flash();
  const int hold = ::open((flash().string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(hold, 0);
  ASSERT_EQ(::flock(hold, LOCK_EX), 0);

  const Outcome refused = Run({"SIM", "--trace", "--busy-wait", "0", "set", Location(0) + "=7"});
  EXPECT_EQ(refused.exit, 3) << refused.err;
  EXPECT_NE(refused.err.find("Another program is writing this controller"), std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.err.find("OUT "), std::string::npos) << "nothing was sent: " << refused.err;
  EXPECT_EQ(Flash(), before);
  // Reading takes the controller too: a read in the middle of another's write would show a
  // half-written set.
  const std::vector<std::vector<std::string>> others = {{"read", "-o", "x.par"},
                                                        {"erase"},
                                                        {"detect"},
                                                        {"reg", "read", "101"},
                                                        {"update", "fw.bin", "--no-verify"}};
  for (const std::vector<std::string>& command : others) {
    SCOPED_TRACE(command.front());
    std::vector<std::string> args{"SIM", "--busy-wait", "0"};
    args.insert(args.end(), command.begin(), command.end());
    const Outcome other = Run(args);
    EXPECT_EQ(other.exit, 3) << other.err;
  }
  EXPECT_EQ(Flash(), before);

  // Waiting: the note comes once, then the write follows the holder's release.
  const pid_t waiting = Start({"SIM", "--busy-wait", "300", "set", Location(0) + "=7"}, "waiting");
  const fs::path note = dir_ / "waiting.err";
  while (Slurp(note).find("waiting for it to finish") == std::string::npos) {
    int status = 0;
    ASSERT_EQ(::waitpid(waiting, &status, WNOHANG), 0)
        << "it ended without waiting: " << Slurp(note);
    ::usleep(10000);
  }
  EXPECT_EQ(Flash(), before) << "nothing is written while another program holds it";
  ::close(hold);
  EXPECT_EQ(Finish(waiting), 0) << Slurp(note);
  EXPECT_EQ(LocationIn(Stored(), 0), 7);
}

// After an erase with no burn the controller still shows its values, but has none stored. A
// set or an apply of exactly those values writes and burns them; only --if-changed leaves the
// controller alone, as its help says.
TEST_F(Concurrency, AWriteOfTheShownValuesStoresThemAfterAnErase) {
  ASSERT_EQ(Run({"SIM", "checksum"}).exit, 0);
  const std::string factory = Stored();
  const std::string shownLocation = std::to_string(LocationIn(factory, 3));
  struct Case {
    const char* name;
    std::vector<std::string> write;
    bool writes;
  };
  const Case cases[] = {
      {"set", {"SIM", "--trace", "--no-backup", "set", Location(3) + "=" + shownLocation}, true},
      {"apply", {"SIM", "--trace", "--no-backup", "apply", "--mode", "mouse"}, true},
      {"set --if-changed",
       {"SIM", "--trace", "--no-backup", "--if-changed", "set", Location(3) + "=" + shownLocation},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run({"SIM", "--no-backup", "apply", "--mode", "mouse"}).exit, 0);
    const std::string shown = Stored();
    ASSERT_EQ(Run({"SIM", "--no-backup", "erase"}).exit, 0);
    ASSERT_EQ(Stored().substr(0, 8), std::string(8, '\xFF')) << "the stored area is erased";
    ASSERT_EQ(Shown(), shown) << "the working copy still shows the values";

    const Outcome write = Run(c.write);
    EXPECT_EQ(write.exit, 0) << write.err;
    const size_t erase = write.err.find("OUT 02 00 95 02 12 34");
    const size_t set = write.err.find("OUT 02 00 92 ", erase == std::string::npos ? 0 : erase);
    const size_t burn = write.err.find("OUT 02 00 93 02 56 78", set == std::string::npos ? 0 : set);
    if (c.writes) {
      EXPECT_NE(erase, std::string::npos) << write.err;
      EXPECT_NE(set, std::string::npos) << write.err;
      EXPECT_NE(burn, std::string::npos) << write.err;
      EXPECT_EQ(Stored(), shown) << "the values are stored again";
    } else {
      EXPECT_EQ(erase, std::string::npos) << write.err;
      EXPECT_NE(write.out.find("already holds it"), std::string::npos) << write.out;
      EXPECT_EQ(Stored().substr(0, 8), std::string(8, '\xFF')) << "--if-changed's limit";
    }
  }
}

}  // namespace
