/*
 * Owns descriptors and reads or writes whole files through POSIX calls. UniqueFd closes its
 * descriptor when it is destroyed or reassigned, and WriteAll loops over write(). ReadFileHead and
 * ReadFileHeadAt open a file under their own link rules and share ReadOpened, which checks that it
 * is a regular file and reads up to a byte limit. Failures come back as words, and an empty string
 * means success.
 */
#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/path_links.h"

namespace touch {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // release() leaves other holding -1, so the moved-from UniqueFd closes nothing when it goes.
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::Close() { return fd_ < 0 ? 0 : ::close(release()); }

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write() that returns 0 for a nonzero size would loop forever, and EIO gives the caller an
    // errno to report.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

namespace {

std::string ReadOpened(const UniqueFd& fd, size_t maxBytes, std::vector<uint8_t>* out,
                       uint64_t* fileSize) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "it is a directory";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (fileSize != nullptr) *fileSize = static_cast<uint64_t>(st.st_size);
  uint8_t chunk[4096];
  // With maxBytes 10000, reads ask for 4096, 4096 and then 1808 bytes, and a shorter file ends
  // when read() returns 0.
  while (out->size() < maxBytes) {
    const size_t want = std::min(sizeof chunk, maxBytes - out->size());
    const ssize_t got = ::read(fd.get(), chunk, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      // A failed read leaves out empty, so a caller never sees a partial head together with an
      // error.
      out->clear();
      return std::strerror(error);
    }
    if (got == 0) break;
    out->insert(out->end(), chunk, chunk + got);
  }
  return {};
}

std::string OpenFailure(int error) {
  // O_NOFOLLOW makes open fail with ELOOP on a final link, and that failure is turned into words
  // here.
  return error == ELOOP ? "it is a symbolic link" : std::strerror(error);
}

}  // namespace

std::string ReadFileHead(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out,
                         uint64_t* fileSize) {
  out->clear();
  if (const std::string link = UnsafeLinkInPath(path); !link.empty()) {
    return "it is reached through " + link +
           ", a symbolic link that another user left in a shared folder, so it is not followed";
  }
  // A name that is no link now is opened as such: one put there meanwhile is not followed.
  struct stat named {};
  const bool link = ::lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (link ? 0 : O_NOFOLLOW)));
  if (!fd.valid()) return OpenFailure(errno);
  return ReadOpened(fd, maxBytes, out, fileSize);
}

std::string ReadFileHeadAt(int folder, const std::string& name, size_t maxBytes,
                           std::vector<uint8_t>* out, uint64_t* fileSize) {
  out->clear();
  UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!fd.valid()) return OpenFailure(errno);
  return ReadOpened(fd, maxBytes, out, fileSize);
}

}  // namespace touch
