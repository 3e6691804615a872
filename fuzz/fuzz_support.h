// Small helpers the fuzz harnesses share: a scratch directory for the file readers and a
// check that stops the run with a message when a promise of the code under test is broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace touch::fuzz {

// A directory private to this process, removed at a normal exit. Made under
// $TOUCH_FUZZ_SCRATCH when set, else /dev/shm: the writers under test fsync, and on a disk
// every run would crawl.
const std::string& ScratchDir();

// Writes bytes to <scratch>/<name> (replacing it) and returns the path.
std::string WriteScratchFile(std::string_view name, std::span<const uint8_t> bytes);

// Aborts (a crash report for libFuzzer) when condition is false.
void Require(bool condition, const char* what);

// Takes bytes off the front of the input in order; past the end it hands out zeros.
class InputCursor {
 public:
  InputCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte();
  uint16_t Word();                          // little-endian
  std::span<const uint8_t> Take(size_t n);  // up to n bytes, fewer near the end
  std::span<const uint8_t> Rest();
  size_t remaining() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace touch::fuzz
