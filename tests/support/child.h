// Child processes for tests that run programs or X clients of their own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace touch::test {

// One line from fd within timeout; nullopt at the end of the stream or when time is up.
[[nodiscard]] std::optional<std::string> ReadLine(int fd, std::chrono::milliseconds timeout);

// The child's wait status when it ended within timeout; nullopt while it still runs.
[[nodiscard]] std::optional<int> WaitChild(pid_t pid, std::chrono::milliseconds timeout);

// Kills the child outright and reaps it.
void EndChild(pid_t pid);

// A child that is ended on every way out of the test: asked first, then made to.
class Child {
 public:
  Child() = default;
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { End(); }

  [[nodiscard]] pid_t pid() const { return pid_; }
  // The child's wait status when it ended by itself within timeout.
  [[nodiscard]] std::optional<int> Wait(std::chrono::milliseconds timeout);
  // SIGTERM, then SIGKILL when that was not enough.
  void End();

 private:
  pid_t pid_ = -1;
};

}  // namespace touch::test
