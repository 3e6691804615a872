// touchctl as a user runs it: a child process in a scratch directory, with the simulated
// controller's flash file standing in for the hardware.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace touchctl_rig {

namespace fs = std::filesystem;

inline constexpr size_t kParameterArea = 0x7000;
inline constexpr size_t kFlashSize = 0x8000;

struct Outcome {
  int exit = -1;
  std::string out;
  std::string err;
};

// A flash or image without the checksum words at 0x7FF0, which the controller keeps itself
// once it has taken an image.
inline std::string WithoutChecksumWords(std::string bytes) {
  if (bytes.size() >= 0x7FF8) bytes.replace(0x7FF0, 8, 8, '\0');
  return bytes;
}

inline std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class Touchctl : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("touchctl-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::remove_all(state());
    fs::create_directories(dir_);
    // Every touchctl this test starts keeps its backups here, never in the user's home.
    ::setenv("XDG_STATE_HOME", state().c_str(), 1);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    fs::remove_all(state());
  }

  // Runs touchctl in the scratch directory; "SIM" stands for --sim <flash file>.
  Outcome Run(const std::vector<std::string>& args) {
    // Backups go to the scratch directory, never to the user's home.
    std::string command = "cd " + Quote(dir_.string()) +
                          " && XDG_STATE_HOME=" + Quote(state().string()) + " " +
                          Quote(TOUCHCTL_PATH);
    for (const std::string& arg : args) {
      command += arg == "SIM" ? " --sim " + Quote(flash().string()) : " " + Quote(arg);
    }
    command += " >out.txt 2>err.txt </dev/null";
    const int status = std::system(command.c_str());
    Outcome outcome;
    outcome.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = Slurp(dir_ / "out.txt");
    outcome.err = Slurp(dir_ / "err.txt");
    return outcome;
  }

  fs::path flash() const { return dir_ / "flash.bin"; }
  // Beside the scratch directory, so that what a command leaves there is all it holds.
  fs::path state() const { return dir_.string() + ".state"; }
  fs::path backups() const { return state() / "touch-utility" / "backups"; }
  std::string Flash() const { return Slurp(flash()); }
  uint8_t FlashParameterByte(size_t offset) const {
    return static_cast<uint8_t>(Flash().at(kParameterArea + offset));
  }

  fs::path dir_;
};

}  // namespace touchctl_rig
