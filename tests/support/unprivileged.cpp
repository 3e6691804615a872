/*
 * Runs a test function in a forked child, which first drops to nobody when the process is root.
 * The parent waits and reads the child's exit status as the result; AsOrdinaryUser turns a nonzero
 * status into a failure of the calling test.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace touch::test {

int RunUnprivileged(const std::function<int()>& fn) {
  // Whatever waits in the buffers is written once, by us, not again by the child.
  ::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0)) {
      ::_exit(255);
    }
    // The mask keeps fn's value within 0 to 127, so it can never look like 255, the status that
    // means the drop to nobody failed.
    const int status = fn() & 0x7F;
    ::fflush(nullptr);  // the child's own failure messages
    ::_exit(status);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
    return -1;
  return WEXITSTATUS(status);
}

void AsOrdinaryUser(const std::function<void()>& part) {
  if (::geteuid() != 0) {
    part();
    return;
  }
  const int failed = RunUnprivileged([&] {
    part();
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  // A negative value comes from RunUnprivileged's own failure path, and 1 comes from a failure
  // recorded inside the child.
  EXPECT_EQ(failed, 0) << (failed < 0 ? "the child could not become nobody, or died"
                                      : "the part run as nobody failed (see above)");
}

void HandToOrdinaryUser(const std::string& path) {
  if (::geteuid() != 0) return;
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNoGroup), 0) << path;
}

}  // namespace touch::test
