/*
 * Runs and stops child processes for tests by polling against a deadline instead of blocking.
 * ReadLine polls the descriptor in 50 ms slices and reads one byte at a time up to a newline.
 * WaitChild polls waitpid with WNOHANG every 10 ms. Child::End sends SIGTERM first and uses
 * EndChild's SIGKILL only if that fails, and Child sets its pid to -1 once the process is reaped,
 * so later Wait or End calls do nothing.
 */
#include "support/child.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace touch::test {

using namespace std::chrono_literals;

std::optional<std::string> ReadLine(int fd, std::chrono::milliseconds timeout) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    // A poll timeout or error just loops back to the deadline check.
    if (::poll(&p, 1, 50) <= 0) continue;
    char c = 0;
    // End of stream (read returns 0) or a read error gives nullopt, dropping any characters
    // already gathered.
    if (::read(fd, &c, 1) != 1) return std::nullopt;
    // The newline itself is not included in the returned line.
    if (c == '\n') return line;
    line.push_back(c);
  }
  return std::nullopt;
}

std::optional<int> WaitChild(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    int status = 0;
    // The do-while means a zero timeout still checks once. The raw status is returned for the
    // caller to decode with WIFEXITED and the like.
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(10ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

void EndChild(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  (void)WaitChild(pid, 5s);
}

std::optional<int> Child::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const std::optional<int> status = WaitChild(pid_, timeout);
  // Only a reaped child clears pid_; after a timeout the pid is kept so End can still kill it.
  if (status) pid_ = -1;
  return status;
}

void Child::End() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // If there is no exit within 3 s, SIGKILL and up to 5 s more of waiting; pid_ is cleared even if
  // that wait also ran out.
  if (!WaitChild(pid_, 3s)) EndChild(pid_);
  pid_ = -1;
}

}  // namespace touch::test
