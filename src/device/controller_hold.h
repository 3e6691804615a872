// The exclusive hold on a controller (HidTransport::TryHold) as the kernel keeps it: flock on
// a descriptor. The lock belongs to the open file, so it ends when the descriptor is closed,
// also when its program is killed.
#pragma once

#include <string>

#include "common/file_io.h"
#include "device/hid_transport.h"

namespace touch {

// flock(LOCK_EX | LOCK_NB) on fd.
[[nodiscard]] HoldResult HoldDescriptor(int fd);

// The same on a lock file of its own (one per controller that has no node to lock, such as a
// simulated one): made when missing, never through a link, and only a regular file is taken.
// On kHeld *held keeps the file open, and with it the hold.
[[nodiscard]] HoldResult HoldLockFile(const std::string& path, UniqueFd* held);

}  // namespace touch
