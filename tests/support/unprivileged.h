// Cases about what an ordinary user may do. CI runs as root, which may do anything, so these
// run in a child that has dropped to the user nobody; run by an ordinary user they run as is.
#pragma once

#include <sys/types.h>

#include <functional>

namespace touch::test {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNoGroup = 65534;

// Runs fn in a forked child (as nobody when we are root) and returns what fn returned, or
// -1 when the child could not drop its privileges or died.
[[nodiscard]] int RunUnprivileged(const std::function<int()>& fn);

}  // namespace touch::test
