// Cases about what an ordinary user may do. CI runs as root, which may do anything, so these
// run in a child that has dropped to the user nobody; run by an ordinary user they run as is.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace touch::test {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNoGroup = 65534;

// Runs fn in a forked child (as nobody when we are root) and returns what fn returned, or
// -1 when the child could not drop its privileges or died.
[[nodiscard]] int RunUnprivileged(const std::function<int()>& fn);

// Runs part of a test where an ordinary user's permissions hold: in a forked child as nobody
// when we are root, here otherwise. The part's EXPECTs and ASSERTs are printed by the child as
// they fail; any failure there fails the test here. Whatever the part reads or writes must be
// open to nobody (a folder handed over with chown, or left open with chmod).
void AsOrdinaryUser(const std::function<void()>& part);

// Hands a scratch folder (or file) to nobody when we are root, so that a part run by
// AsOrdinaryUser may make and change files in it (the test itself, as root, still may too).
void HandToOrdinaryUser(const std::string& path);

}  // namespace touch::test
