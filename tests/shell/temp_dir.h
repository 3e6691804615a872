// A scratch directory per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace touch::test {

// Creates a unique directory under the system temp path and deletes it with its contents on
// destruction; copying is deleted so exactly one object removes it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "shell-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer in place; a failure is recorded but does
    // not stop the test.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // Restores owner permissions on the top directory so a test that made it read-only still gets
    // it removed; errors land in ec and are ignored.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Only joins the name onto the directory; nothing is created or checked.
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void WriteText(const std::string& path, const std::string& text) {
  // The temporary stream flushes and closes at the end of the statement; binary mode avoids
  // newline translation.
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace touch::test
