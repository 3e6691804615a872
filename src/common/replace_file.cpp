#include "common/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "common/file_io.h"
#include "common/path_links.h"

namespace touch {
namespace {

// Links followed before we give up, as the kernel does.
constexpr int kMaxLinks = 40;
// Our temporary name starts with "." and at most this much of the target's name: short enough
// for any file system however long the target's own name (up to 255 bytes) is.
constexpr size_t kTempNameStem = 200;

std::string KindText(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISCHR(mode)) return "it is a character device, not a regular file";
  if (S_ISBLK(mode)) return "it is a block device, not a regular file";
  if (S_ISFIFO(mode)) return "it is a named pipe, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

Error Failed(int error) {
  return Error{.kind = ErrorKind::kFile, .message = std::strerror(error), .osError = error};
}

Error Refused(ErrorDetail why, std::string reason) {
  return Error{ErrorKind::kBadInput, std::move(reason), why};
}

// Where the data will go: the folder (open), the final name in it, and what is there now.
struct Target {
  UniqueFd dir;
  std::string dirPath;
  std::string name;
  bool exists = false;
  struct stat st {};
};

void Split(const std::string& path, std::string* dir, std::string* name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *name = path;
  } else {
    *dir = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

Status Resolve(std::string path, const ReplaceOptions& options, Target* t) {
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    Split(path, &t->dirPath, &t->name);
    if (t->name.empty() || t->name == "." || t->name == "..") {
      return Refused(ErrorDetail::kNotRegular, "it is a directory");
    }
    if (const std::string link = UnsafeLinkInPath(t->dirPath); !link.empty()) {
      return Refused(ErrorDetail::kUnsafeLink,
                     "its folder is reached through " + link +
                         ", a symbolic link that another user left in a shared folder, so it is "
                         "not followed");
    }
    t->dir = UniqueFd(::open(t->dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!t->dir.valid()) return Failed(errno);
    if (::fstatat(t->dir.get(), t->name.c_str(), &t->st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return Failed(errno);
      t->exists = false;
      return {};
    }
    if (S_ISLNK(t->st.st_mode)) {
      struct stat folder {};
      if (::fstat(t->dir.get(), &folder) != 0) return Failed(errno);
      const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
      if (shared && t->st.st_uid != ::geteuid() && t->st.st_uid != folder.st_uid) {
        return Refused(ErrorDetail::kUnsafeLink,
                       "it is a symbolic link that another user left in the shared folder " +
                           t->dirPath + ", so it is not followed");
      }
      std::string link(4096, '\0');
      const ssize_t n = ::readlinkat(t->dir.get(), t->name.c_str(), link.data(), link.size());
      if (n < 0) return Failed(errno);
      link.resize(static_cast<size_t>(n));
      path = link.front() == '/' ? link : t->dirPath + "/" + link;
      continue;
    }
    t->exists = true;
    if (!S_ISREG(t->st.st_mode)) return Refused(ErrorDetail::kNotRegular, KindText(t->st.st_mode));
    if (!options.force) {
      // Root may write anything: a file without any write permission is protected all the same.
      const bool denied = ::faccessat(t->dir.get(), t->name.c_str(), W_OK, AT_EACCESS) != 0 &&
                          (errno == EACCES || errno == EPERM);
      if (denied || (t->st.st_mode & 0222) == 0) {
        return Refused(ErrorDetail::kWriteProtected, "it is write-protected");
      }
    }
    return {};
  }
  return Failed(ELOOP);
}

// Holds off the signals that end a process by request while a temporary name exists, so that
// Ctrl+C or a plain kill lands after the rename. (SIGKILL cannot be held; the window it has is
// one link and one rename.)
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE})
      sigaddset(&set, s);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~TerminationSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// ".<start of name>.<pid>[-n].touch-tmp": the process that made it can be told from the name,
// so a later write can clear what a killed one left (see SweepLeftovers).
constexpr char kTempSuffix[] = ".touch-tmp";

std::string TempStem(const std::string& name) { return "." + name.substr(0, kTempNameStem) + "."; }

std::string TempName(const std::string& name, int attempt) {
  std::string temp = TempStem(name) + std::to_string(::getpid());
  if (attempt > 0) temp += "-" + std::to_string(attempt);
  return temp + kTempSuffix;
}

// SIGKILL cannot be held off, so a writer killed between linking its temporary name and
// renaming it leaves the file behind. The next write of the same target removes such files:
// ours by name, owned by us, and made by a process that no longer exists.
void SweepLeftovers(int dir, const std::string& name) {
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  const std::string stem = TempStem(name);
  constexpr size_t kSuffixLength = sizeof kTempSuffix - 1;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view found = entry->d_name;
    if (found.size() <= stem.size() + kSuffixLength || !found.starts_with(stem) ||
        !found.ends_with(kTempSuffix)) {
      continue;
    }
    const std::string_view tag =
        found.substr(stem.size(), found.size() - stem.size() - kSuffixLength);
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(tag.data(), tag.data() + tag.size(), pid);
    if (ec != std::errc() || pid <= 0 || (end != tag.data() + tag.size() && *end != '-')) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid()) {
      continue;
    }
    stale.emplace_back(found);
  }
  ::closedir(listing);
  for (const std::string& leftover : stale) ::unlinkat(dir, leftover.c_str(), 0);
}

// The folder may not be written but the file may: rewrite it where it is.
Status WriteInPlace(const Target& t, std::span<const uint8_t> data) {
  UniqueFd fd(
      ::openat(t.dir.get(), t.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return Failed(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Failed(errno);
  if (!S_ISREG(st.st_mode)) return Refused(ErrorDetail::kNotRegular, KindText(st.st_mode));
  if (!WriteAll(fd.get(), data.data(), data.size()) ||
      ::ftruncate(fd.get(), static_cast<off_t>(data.size())) != 0 || ::fsync(fd.get()) != 0) {
    return Failed(errno);
  }
  if (fd.Close() != 0) return Failed(errno);
  return {};
}

// Gives the new file the old one's owner, group and mode, or a new document's mode.
void TakeOverAttributes(int fd, const Target& t, mode_t limit) {
  mode_t mode = 0;
  if (t.exists) {
    // Only root may give a file away; anyone may keep a group they belong to. What we may not
    // set stays ours, as with any program that saves by renaming.
    [[maybe_unused]] const bool kept = ::fchown(fd, t.st.st_uid, t.st.st_gid) == 0 ||
                                       ::fchown(fd, static_cast<uid_t>(-1), t.st.st_gid) == 0;
    mode = t.st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  (void)::fchmod(fd, mode & limit);
}

// Links the unnamed file fd in as name, or returns false with errno.
bool LinkUnnamed(int fd, int dir, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;  // /proc is not mounted: the privileged way
  return ::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0;
}

}  // namespace

Status CheckReplaceTarget(const std::string& path, const ReplaceOptions& options) {
  Target t;
  return Resolve(path, options, &t);
}

Status ReplaceFile(const std::string& path, std::span<const uint8_t> data,
                   const ReplaceOptions& options) {
  Target t;
  if (Status r = Resolve(path, options, &t); !r.ok()) return r;
  const int dir = t.dir.get();
  if (t.exists) SweepLeftovers(dir, t.name);

  UniqueFd fd(options.namedTemporary ? -1
                                     : ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  const bool unnamed = fd.valid();
  std::string temp;
  std::optional<TerminationSignalsHeld> held;
  if (!unnamed) {
    held.emplace();
    for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
      temp = TempName(t.name, attempt);
      fd = UniqueFd(
          ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!fd.valid() && errno != EEXIST) break;
    }
    if (!fd.valid()) {
      const int error = errno;
      held.reset();
      if ((error == EACCES || error == EPERM) && options.inPlaceWhenFolderLocked && t.exists)
        return WriteInPlace(t, data);
      return Failed(error);
    }
  }
  const auto fail = [&](int error) {
    if (!temp.empty()) ::unlinkat(dir, temp.c_str(), 0);
    return Failed(error);
  };

  TakeOverAttributes(fd.get(), t, static_cast<mode_t>(options.modeLimit));
  if (!WriteAll(fd.get(), data.data(), data.size()) || ::fsync(fd.get()) != 0) return fail(errno);

  if (unnamed) {
    bool linked = false;
    if (!t.exists) {
      linked = LinkUnnamed(fd.get(), dir, t.name);
      if (!linked && errno != EEXIST) return fail(errno);
    }
    if (!linked) {
      held.emplace();
      for (int attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
        temp = TempName(t.name, attempt);
        if (!LinkUnnamed(fd.get(), dir, temp)) {
          const int error = errno;
          temp.clear();
          if (error != EEXIST) return fail(error);
        }
      }
      if (temp.empty()) return fail(EEXIST);
    }
  }
  if (fd.Close() != 0) return fail(errno);
  if (!temp.empty() && ::renameat(dir, temp.c_str(), dir, t.name.c_str()) != 0) return fail(errno);
  held.reset();
  // Make the new name durable; a failure here does not undo a complete file.
  (void)::fsync(dir);
  return {};
}

}  // namespace touch
