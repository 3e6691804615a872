/*
 * Shared helpers for the fuzz harnesses: a scratch folder created on first use and removed when
 * the process ends normally, files written into it, a check that aborts with a message, and a
 * cursor over the fuzz input. The cursor returns zeros once the input runs out, so a harness can
 * read a fixed layout from input of any length.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace touch::fuzz {
namespace {

std::string MakeScratchDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path base;
  if (const char* chosen = std::getenv("TOUCH_FUZZ_SCRATCH"); chosen != nullptr && *chosen != 0) {
    base = chosen;
  } else if (fs::is_directory("/dev/shm", ec)) {
    base = "/dev/shm";
  } else {
    base = fs::temp_directory_path();
  }
  std::string pattern = (base / "touch-fuzz-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so pattern then names the new folder.
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  return pattern;
}

struct ScratchOwner {
  std::string path = MakeScratchDir();
  ~ScratchOwner() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::string& ScratchDir() {
  // A function-local static, so the folder is made once, on the first call.
  static const ScratchOwner owner;
  return owner.path;
}

std::string WriteScratchFile(std::string_view name, std::span<const uint8_t> bytes) {
  const std::string path = ScratchDir() + "/" + std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  Require(static_cast<bool>(out), "the harness could not write its scratch file");
  return path;
}

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

uint8_t InputCursor::Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

uint16_t InputCursor::Word() {
  // The low byte is read first into its own variable, because the order of the operands of | is
  // unspecified; bytes 0x34 then 0x12 give 0x1234.
  const uint8_t low = Byte();
  return static_cast<uint16_t>(low | Byte() << 8);
}

std::span<const uint8_t> InputCursor::Take(size_t n) {
  n = std::min(n, remaining());
  const std::span<const uint8_t> out(data_ + pos_, n);
  pos_ += n;
  return out;
}

std::span<const uint8_t> InputCursor::Rest() { return Take(remaining()); }

}  // namespace touch::fuzz
