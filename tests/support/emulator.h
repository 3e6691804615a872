// Whether the tests run under a user-mode emulator (qemu-user), as scripts/cross-test runs
// another architecture's test programs: it sets TOUCH_EMULATOR to the emulator's name.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace touch::test {

inline const char* Emulator() { return std::getenv("TOUCH_EMULATOR"); }

}  // namespace touch::test

// QProcess starts its child by clone() with CLONE_PIDFD, which qemu-user 7.2 refuses with
// EINVAL: a test that starts a program through QProcess cannot run there.
#define TOUCH_SKIP_WHERE_QPROCESS_CANNOT_START()                             \
  if (const char* emulator = ::touch::test::Emulator(); emulator != nullptr) \
  GTEST_SKIP() << "under " << emulator                                       \
               << ", whose clone() refuses CLONE_PIDFD, QProcess cannot start a program"
