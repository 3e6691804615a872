/*
 * Starts a program with posix_spawnp, its standard input opened on /dev/null and its standard
 * output sent into a pipe. It reads that pipe to its end, then reaps the child for its exit
 * status.
 */
#include "desktop/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/file_io.h"

extern char** environ;

namespace touch {

std::optional<ProgramRun> RunProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::nullopt;
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child except through the dup2 onto its stdout, so
  // end-of-file comes once the child closes that.
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  UniqueFd reader(out[0]);
  UniqueFd writer(out[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writer.get(), STDOUT_FILENO);
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  pointers.reserve(args.size() + 1);
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before reading, or read never sees end-of-file and the
  // loop waits forever.
  writer.Close();
  if (spawned != 0) return std::nullopt;
  ProgramRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(reader.get(), buffer, sizeof buffer);
    if (n > 0) {
      run.out.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace touch
