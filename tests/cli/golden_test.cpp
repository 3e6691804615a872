// touchctl's whole answer to a table of invocations on the simulated controller, compared
// with the answers kept beside the table: exit status, stdout, stderr (with the --trace
// transcript) and a digest of the flash afterwards. TOUCHCTL_GOLDEN_RECORD=1 rewrites the
// kept answers from the build under test; TOUCHCTL_UNDER_TEST runs another touchctl.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kGolden = TOUCH_GOLDEN_DIR;

struct Case {
  std::string name;
  std::vector<std::string> args;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::string arg;
    if (text[i] == '"' || text[i] == '\'') {
      const size_t end = text.find(text[i], i + 1);
      arg = text.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      const size_t end = std::min(text.find(' ', i), text.size());
      arg = text.substr(i, end - i);
      i = end;
    }
    args.push_back(arg);
  }
  return args;
}

std::vector<Case> LoadCases() {
  std::vector<Case> cases;
  std::istringstream lines(Slurp(kGolden / "cases.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t colon = line.find(": ");
    cases.push_back({line.substr(0, colon), SplitArguments(line.substr(colon + 2))});
  }
  return cases;
}

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed) % 251);
  return bytes;
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// FNV-1a: enough to tell two flash contents apart in a kept answer.
std::string Digest(const std::string& bytes) {
  uint64_t hash = 1469598103934665603ull;
  for (const char c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return std::to_string(bytes.size()) + " bytes " + text;
}

std::string Answer(const Case& c) {
  const fs::path dir =
      fs::temp_directory_path() / ("touchctl-golden-" + c.name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Write(dir / "good.par", Pattern(1536, 3));
  Write(dir / "short.par", Pattern(10, 5));
  Write(dir / "empty.par", "");
  Write(dir / "prog.FW", Pattern(1000, 11));
  Write(dir / "img.bin", Pattern(32768, 13));

  const char* underTest = std::getenv("TOUCHCTL_UNDER_TEST");
  // Backups go to the scratch directory, never to the user's home.
  std::string command = "cd " + Quote(dir.string()) +
                        " && XDG_STATE_HOME=" + Quote((dir / "state").string()) + " " +
                        Quote(underTest != nullptr ? underTest : TOUCHCTL_PATH);
  for (const std::string& arg : c.args)
    command += arg == "SIM" ? " --sim flash.bin" : " " + Quote(arg);
  command += " >out.txt 2>err.txt </dev/null";
  const int status = std::system(command.c_str());

  std::string answer = "exit: " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  answer +=
      "\nflash: " + (fs::exists(dir / "flash.bin") ? Digest(Slurp(dir / "flash.bin")) : "none");
  answer += "\n--- stdout\n" + Slurp(dir / "out.txt") + "--- stderr\n" + Slurp(dir / "err.txt");
  fs::remove_all(dir);
  return answer;
}

class Golden : public ::testing::TestWithParam<Case> {};

TEST_P(Golden, AnswersAsKept) {
  const Case& c = GetParam();
  const std::string answer = Answer(c);
  const fs::path kept = kGolden / "expected" / (c.name + ".txt");
  if (std::getenv("TOUCHCTL_GOLDEN_RECORD") != nullptr) {
    Write(kept, answer);
    return;
  }
  ASSERT_TRUE(fs::exists(kept)) << kept;
  // A help page is laid out by CLI11, whose releases lay it out differently (2.6 wraps the
  // descriptions and names the sections in capitals): the words are touchctl's, and the answer
  // is also taken as kept when it is the one kept for that layout.
  const fs::path otherLayout = kGolden / "expected" / (c.name + ".cli11-2.6.txt");
  if (fs::exists(otherLayout) && answer == Slurp(otherLayout)) return;
  EXPECT_EQ(answer, Slurp(kept));
}

INSTANTIATE_TEST_SUITE_P(Touchctl, Golden, ::testing::ValuesIn(LoadCases()), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) ch = ch == '-' ? '_' : ch;
  return name;
});

}  // namespace
