// Small POSIX file helpers shared by everything that writes a user's file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace touch {

// Owns a descriptor and closes it on every way out.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes now and returns close()'s result (errno kept), so a failed flush can be reported.
  int Close();

 private:
  int fd_;
};

// Writes all bytes, retrying after signals and short writes; false with errno set on failure.
[[nodiscard]] bool WriteAll(int fd, const void* data, size_t size);

// No file the program reads (settings, parameter, program or image files) comes anywhere near
// this size: a larger one is someone else's file picked by mistake, refused rather than cut.
inline constexpr uint64_t kLargestInputFile = uint64_t{1} << 20;

// Reads at most maxBytes from the start of a regular file into *out. Returns "" on success,
// else the reason in words ("it is a directory", "it is not a regular file", or the system's
// text). Opened non-blocking, so a FIFO or device node named by mistake cannot hang us. A
// symbolic link on the way is followed only as the kernel's protected-symlinks rule allows
// (path_links.h), whatever the machine's setting: a link another user left in /tmp is refused,
// and a name that was no link when looked at is opened without following one.
// *fileSize (optional) gets the file's full size.
std::string ReadFileHead(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out,
                         uint64_t* fileSize = nullptr);

// The same for a file of one of our own folders, opened through the folder: a symbolic link
// there is never followed ("it is a symbolic link").
std::string ReadFileHeadAt(int folder, const std::string& name, size_t maxBytes,
                           std::vector<uint8_t>* out, uint64_t* fileSize = nullptr);

}  // namespace touch
