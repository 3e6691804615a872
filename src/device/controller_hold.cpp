/*
 * Takes an exclusive, non-blocking flock, either on a given descriptor or on a lock file opened
 * for the purpose, and reports busy when another open file already holds it.
 */
#include "device/controller_hold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace touch {

HoldResult HoldDescriptor(int fd) {
  // Only an interrupted call is retried; EWOULDBLOCK means the lock is held elsewhere, and any
  // other error is a failure.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? HoldResult::kBusy : HoldResult::kFailed;
  }
  return HoldResult::kHeld;
}

HoldResult HoldLockFile(const std::string& path, UniqueFd* held) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  // A folder this user may read but not write: the lock file another user made still locks.
  if (!fd.valid() && (errno == EACCES || errno == EROFS)) {
    fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  }
  if (!fd.valid()) return HoldResult::kFailed;
  struct stat st {};
  // Anything but a regular file is refused, and fd closes on return, so no hold is left behind.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return HoldResult::kFailed;
  const HoldResult result = HoldDescriptor(fd.get());
  if (result == HoldResult::kHeld) *held = std::move(fd);
  return result;
}

}  // namespace touch
