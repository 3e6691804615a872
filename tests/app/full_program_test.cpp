// The whole program at start-up on an X display of its own: a window titled "RAdiva" is
// running, touch-utility --sim starts, ends that window's process and says so. Message boxes
// print their text (--print-messages) instead of waiting for a click.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "device/controller.h"
#include "device/sim/simulated_controller.h"
#include "support/child.h"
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

// The station view taken down from its terminal: Ctrl+C (SIGINT) stops the station as Esc
// would, without a question, and the program says what the shift did instead of dying in the
// middle of a unit's write.
TEST(FullProgram, TheStationStopsOnSigint) {
  QTemporaryDir dir;
  const QString line = dir.filePath("line/");
  ASSERT_TRUE(QDir().mkpath(line));
  const std::string golden = dir.filePath("golden.par").toStdString();
  {
    const auto factory = sim::SimulatedController::FactoryImage();
    std::FILE* file = std::fopen(golden.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(factory.data() + 0x7000, 1, kParameterAreaBytes, file),
              kParameterAreaBytes);
    std::fclose(file);
  }
  const std::string log = dir.filePath("station.jsonl").toStdString();
  int outFds[2];
  ASSERT_EQ(::pipe(outFds), 0);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(outFds[0]);
    ::dup2(outFds[1], 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execl(TOUCH_UTILITY_PATH, "touch-utility", "--station", golden.c_str(), "--sim",
            line.toStdString().c_str(), "--log", log.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(outFds[1]);
  Child program(pid);
  ASSERT_GT(program.pid(), 0);

  // The station makes its log once it runs, with its signal handling in place.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!QFile::exists(QString::fromStdString(log))) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the station never started";
    ASSERT_FALSE(program.Wait(20ms).has_value()) << "touch-utility ended before its station ran";
  }
  ASSERT_EQ(::kill(program.pid(), SIGINT), 0);
  const std::optional<int> status = program.Wait(60s);
  const std::optional<std::string> said = ReadLine(outFds[0], 5s);
  ::close(outFds[0]);
  ASSERT_TRUE(status.has_value()) << "the station view did not leave on SIGINT";
  ASSERT_TRUE(WIFEXITED(*status)) << "touch-utility was ended by the signal, not stopped";
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  // A unit the simulated line had attached is finished first, never cut off.
  const std::string words = said.value_or("");
  EXPECT_TRUE(words.starts_with("Station stopped: ") &&
              words.ends_with(" PASS, 0 FAIL; log " + log + "."))
      << words;
}

}  // namespace
}  // namespace touch::test
