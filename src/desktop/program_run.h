// Runs another program of the session (a compositor's message tool, gsettings, our X11
// helper) and takes what it prints.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace touch {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when it was ended by a signal
  std::string out;  // what it wrote to its standard output
};

// argv[0] is looked up in PATH unless it holds a '/'. Standard input is /dev/null; standard
// error is ours. nullopt when the program cannot be started.
[[nodiscard]] std::optional<ProgramRun> RunProgram(const std::vector<std::string>& argv);

}  // namespace touch
