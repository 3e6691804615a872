// Stands in for pkexec and udev when a test writes one of our udev rules: records each
// command, writes the rule to (or removes it from) the file InstallUdevRule names, or answers
// as a refused question would.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/compositor_mapping.h"

namespace touch::test {

struct FakeRoot {
  std::vector<std::vector<std::string>> commands;
  int refuseWith = 0;  // the exit status to answer with; 0 does the work

  CommandRunner Runner() {
    return [this](const std::vector<std::string>& argv) -> Result<std::string> {
      commands.push_back(argv);
      if (refuseWith != 0) {
        return Error{.kind = ErrorKind::kRefused, .message = {}, .result = refuseWith};
      }
      // /bin/sh -c SCRIPT sh FILE RULE
      const std::filesystem::path file = argv.at(4);
      const std::string& rule = argv.at(5);
      if (rule.empty()) {
        std::filesystem::remove(file);
      } else {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << rule;
      }
      return std::string();
    };
  }
};

}  // namespace touch::test
