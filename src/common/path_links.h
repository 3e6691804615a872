// The kernel refuses to follow a symbolic link in a sticky, world-writable folder (/tmp)
// unless the link belongs to the follower or to the folder's owner (protected symlinks), but
// only for the last component of a path. Here the same rule is applied to every folder on
// the way, so another user's link to a directory cannot steer where we write.
#pragma once

#include <string>

namespace touch {

// The first symbolic link among the components of path (relative paths from the current
// folder) that the rule refuses for this process's effective user; "" when there is none.
// Components that do not exist end the walk (nothing beyond them can be a link).
[[nodiscard]] std::string UnsafeLinkInPath(const std::string& path);

}  // namespace touch
