#include "params/parameter_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace touch {
namespace {

std::string Failure(const char* what, const std::string& path, const std::string& reason) {
  return std::string(what) + " '" + path + "': " + reason + ".";
}

std::string Reason(int error) { return std::strerror(error); }

// Closes on every path out of the functions below.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

FileResult LoadParameterFile(const std::string& path, ParameterImage& image) {
  constexpr const char* kWhat = "Cannot read parameter file";
  // Non-blocking so that a FIFO or device node named by mistake cannot hang the window;
  // anything but a regular file is refused below.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return {false, Failure(kWhat, path, Reason(errno))};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return {false, Failure(kWhat, path, Reason(errno))};
  if (S_ISDIR(st.st_mode)) return {false, Failure(kWhat, path, "it is a directory")};
  if (!S_ISREG(st.st_mode)) return {false, Failure(kWhat, path, "it is not a regular file")};

  // A short file leaves the rest zero; a longer one is read only as far as the image goes.
  ParameterImage loaded{};
  size_t got = 0;
  while (got < loaded.size()) {
    const ssize_t n = ::read(fd.get(), loaded.data() + got, loaded.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {false, Failure(kWhat, path, Reason(errno))};
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got == 0) return {false, Failure(kWhat, path, "the file is empty")};
  image = loaded;
  return {};
}

FileResult SaveParameterFile(const std::string& path, const ParameterImage& image) {
  constexpr const char* kWhat = "Cannot save parameter file";
  // The new content goes to a file beside the target and replaces it by rename, so the
  // old file stays whole until the new one is complete on disk.
  std::string temp;
  int raw = -1;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) return {false, Failure(kWhat, path, Reason(errno))};
  }
  if (raw < 0) return {false, Failure(kWhat, path, Reason(EEXIST))};
  Fd fd(raw);

  auto fail = [&](int error) {
    ::close(fd.release());
    ::unlink(temp.c_str());
    return FileResult{false, Failure(kWhat, path, Reason(error))};
  };
  if (!WriteAll(fd.get(), image.data(), image.size())) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (::close(fd.release()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return {false, Failure(kWhat, path, Reason(error))};
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return {false, Failure(kWhat, path, Reason(error))};
  }
  // Make the rename itself durable; a failure here does not undo a complete file.
  const std::string dir = std::filesystem::path(path).parent_path().string();
  Fd dirFd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) (void)::fsync(dirFd.get());
  return {};
}

}  // namespace touch
