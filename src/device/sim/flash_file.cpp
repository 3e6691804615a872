#include "device/sim/flash_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/file_io.h"
#include "common/replace_file.h"

namespace touch::sim {
namespace {

using Status = FlashFile::Status;
using Outcome = FlashFile::Outcome;

Outcome Failed(std::string reason) { return {Status::kFailed, std::move(reason)}; }

// Opens the file the path names now and locks it. A writer replaces the file while we wait
// for its lock, so the lock we get may be on a file that is no longer there: then again.
Outcome LockCurrent(const std::string& path, int operation, UniqueFd* out) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
      if (errno == ENOENT) return {Status::kMissing, {}};
      return Failed(std::strerror(errno));
    }
    struct stat held {};
    if (::fstat(fd.get(), &held) != 0) return Failed(std::strerror(errno));
    if (!S_ISREG(held.st_mode)) return Failed("not a regular file");
    while (::flock(fd.get(), operation) != 0) {
      if (errno != EINTR) return Failed(std::strerror(errno));
    }
    struct stat now {};
    if (::stat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
      *out = std::move(fd);
      return {};
    }
  }
  return Failed("it keeps being replaced");
}

Outcome ReadLocked(int fd, FlashImage* image) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Failed(std::strerror(errno));
  if (st.st_size != static_cast<off_t>(kFlashFileSize)) {
    return Failed("is " + std::to_string(st.st_size) + " bytes, not " +
                  std::to_string(kFlashFileSize));
  }
  size_t done = 0;
  while (done < image->size()) {
    const ssize_t n =
        ::pread(fd, image->data() + done, image->size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Failed(n < 0 ? std::strerror(errno) : "ended early");
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace

Outcome FlashFile::Read(FlashImage* image) const {
  UniqueFd fd;
  if (Outcome locked = LockCurrent(path_, LOCK_SH, &fd); locked.status != Status::kOk)
    return locked;
  return ReadLocked(fd.get(), image);
}

Outcome FlashFile::Update(FlashImage* image, const std::function<void(FlashImage&)>& change) {
  UniqueFd fd;
  Outcome locked = LockCurrent(path_, LOCK_EX, &fd);
  if (locked.status == Status::kFailed) return locked;
  if (locked.status == Status::kOk) {
    FlashImage current{};
    if (Outcome read = ReadLocked(fd.get(), &current); read.status != Status::kOk) return read;
    *image = current;
  }
  change(*image);
  // The lock stays on the old file until the new one has taken its name.
  const touch::Status written = ReplaceFile(path_, *image);
  if (!written.ok()) return Failed(written.message());
  return {};
}

}  // namespace touch::sim
