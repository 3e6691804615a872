// Every recording in tests/data/recordings/ replayed through the touchctl under test: the
// command it holds runs against the recording (--replay) and must answer as it did when it was
// recorded, with the same exit status, stdout and stderr. A change in what touchctl sends to a
// controller fails here, naming the recording and the step; a recording made on a real
// controller and dropped into the folder becomes a test of its own, with no code to write.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kRecordings = fs::path(TOUCH_TEST_DATA) / "recordings";

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::vector<std::string> Recordings() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kRecordings, ec)) {
    if (entry.path().extension() == ".json") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Replay : public ::testing::TestWithParam<std::string> {};

TEST_P(Replay, AnswersAsRecorded) {
  const fs::path file = kRecordings / GetParam();
  const nlohmann::json recording = nlohmann::json::parse(Slurp(file), nullptr, false);
  ASSERT_FALSE(recording.is_discarded()) << file << " is not JSON";
  ASSERT_TRUE(recording.contains("result") && recording["result"].is_object())
      << file << " holds no outcome to compare with (was the program killed?)";

  const fs::path dir =
      fs::temp_directory_path() / ("touchctl-replay-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // A home of its own: backups land there, and it reads as "~" as the recording's home does.
  std::string command = "cd " + Quote(dir.string()) + " && HOME=" + Quote(dir.string()) +
                        " XDG_STATE_HOME= " + Quote(TOUCHCTL_PATH) + " --replay " +
                        Quote(file.string());
  for (const auto& arg : recording["command"]) command += " " + Quote(arg.get<std::string>());
  command += " >out.txt 2>err.txt </dev/null";
  const int status = std::system(command.c_str());
  std::string out = Slurp(dir / "out.txt");
  std::string err = Slurp(dir / "err.txt");
  ReplaceAll(out, dir.string(), "~");
  ReplaceAll(err, dir.string(), "~");
  fs::remove_all(dir);

  const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The departure names the step; say it first, the rest follows from it.
  EXPECT_EQ(err, recording["result"].value("stderr", std::string())) << GetParam();
  EXPECT_EQ(exitCode, recording["result"]["exit"].get<int>()) << GetParam();
  EXPECT_EQ(out, recording["result"].value("stdout", std::string())) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Recordings, Replay, ::testing::ValuesIn(Recordings()),
                         [](const auto& info) {
                           std::string name = info.param.substr(0, info.param.size() - 5);
                           for (char& c : name) {
                             if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
                           }
                           return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Replay);

}  // namespace
