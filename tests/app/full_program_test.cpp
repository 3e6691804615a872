// The whole program at start-up on an X display of its own: a window titled "RAdiva" is
// running, touch-utility --sim starts, ends that window's process and says so. Message boxes
// print their text (--print-messages) instead of waiting for a click.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/xvfb.h"

namespace touch::test {
namespace {

using namespace std::chrono_literals;

// touch-utility on display, in dir, with its stderr on *errFd.
pid_t StartProgram(const std::string& display, const QString& dir, int* errFd) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const std::string flash = QDir(dir).filePath("flash.bin").toStdString();
  const std::string cwd = dir.toStdString();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], 2);
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 1);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::execl(TOUCH_UTILITY_PATH, "touch-utility", "--sim", flash.c_str(), "--print-messages",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  *errFd = fds[0];
  return pid;
}

TEST(FullProgram, EndsTheCompanionAtStartUpAndSaysSo) {
  if (!HaveXvfb()) {
    GTEST_SKIP() << kXvfb << " is missing (Debian package xvfb; scripts/deps installs it)";
  }
  const Xvfb x({.screen = "1024x768x24"});
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  Child companion(StartCompanion(x.display(), {.netWmName = false}));
  ASSERT_GT(companion.pid(), 0) << "the stand-in companion window did not appear";

  QTemporaryDir dir;
  int err = -1;
  Child program(StartProgram(x.display(), dir.path(), &err));
  ASSERT_GT(program.pid(), 0);

  bool said = false;
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!said && std::chrono::steady_clock::now() < deadline) {
    const std::optional<std::string> line = ReadLine(err, 1s);
    if (!line) {
      if (program.Wait(0ms)) break;  // ended early: what it printed says why
      continue;
    }
    seen += *line + "\n";
    said = *line == "touch-utility: message: Terminate second display !";
  }
  ::close(err);
  EXPECT_TRUE(said) << "stderr of touch-utility:\n" << seen;

  const std::optional<int> status = companion.Wait(5s);
  ASSERT_TRUE(status.has_value()) << "the companion still runs";
  EXPECT_TRUE(WIFSIGNALED(*status)) << "the companion was not ended by a signal";
  EXPECT_FALSE(program.Wait(0ms).has_value()) << "touch-utility ended itself:\n" << seen;
}

}  // namespace
}  // namespace touch::test
