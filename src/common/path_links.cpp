/*
 * Walks a path one component at a time, expanding each symbolic link into the components still to
 * come, to find the first link that the protected-symlinks rule would refuse in any folder on the
 * way. current always holds an absolute prefix free of links, and rest holds what is left to
 * resolve.
 */
#include "common/path_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <sstream>
#include <vector>

namespace touch {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's ELOOP limit

std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> parts;
  std::stringstream in(path);
  for (std::string part; std::getline(in, part, '/');) {
    if (!part.empty() && part != ".") parts.push_back(part);
  }
  return parts;
}

std::string Parent(const std::string& folder) {
  const size_t slash = folder.find_last_of('/');
  // "/a/b" gives "/a" and "/a" gives "/", so ".." at the root stays at the root.
  return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
  std::string joined = folder;
  if (joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

}  // namespace

std::string UnsafeLinkInPath(const std::string& path) {
  std::string full = path;
  if (path.empty() || path.front() != '/') {
    std::vector<char> cwd(4096);
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return {};
    full = Join(cwd.data(), path);
  }
  std::string current = "/";  // resolved so far, holds no link
  std::deque<std::string> rest = Components(full);
  int hops = 0;
  while (!rest.empty()) {
    const std::string part = rest.front();
    rest.pop_front();
    if (part == "..") {
      current = Parent(current);
      continue;
    }
    std::string next = Join(current, part);
    struct stat st {};
    // A component lstat cannot reach ends the walk with no link found, and nothing past it is
    // checked.
    if (::lstat(next.c_str(), &st) != 0) return {};
    if (!S_ISLNK(st.st_mode)) {
      current = next;
      continue;
    }
    struct stat folder {};
    if (::stat(current.c_str(), &folder) != 0) return {};
    // In a sticky, world-writable folder such as /tmp, a link passes only when it is owned by this
    // user or by the folder's owner.
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    if (shared && st.st_uid != ::geteuid() && st.st_uid != folder.st_uid) return next;
    if (++hops > kMaxLinks) return {};
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
    if (n <= 0) return {};
    target.resize(static_cast<size_t>(n));
    std::deque<std::string> spliced = Components(target);
    for (std::string& later : rest) spliced.push_back(std::move(later));
    rest = std::move(spliced);
    // An absolute target restarts the walk from the root, while a relative one resolves against
    // current, the folder that holds the link.
    if (target.front() == '/') current.assign(1, '/');
  }
  return {};
}

}  // namespace touch
