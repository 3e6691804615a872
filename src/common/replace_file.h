// The one way every program here writes a user's file: parameter files, images, logs, the
// settings file and the simulator's flash.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/result.h"

namespace touch {

struct ReplaceOptions {
  bool force = false;  // replace a write-protected file too
  // When the folder may not be written but the file may (a settings file in a shared
  // folder), rewrite the file in place instead of failing.
  bool inPlaceWhenFolderLocked = false;
  // Takes the named-temporary way that file systems without unnamed files (FAT, older NFS)
  // get, wherever the file lives: lets that way be checked on any machine.
  bool namedTemporary = false;
  // Permission bits the file may have at most, new or replaced: 0600 for what only its owner
  // should read (a support archive, a report naming units and backups). The umask still
  // applies to a new file.
  unsigned modeLimit = 07777;
};

// How the writer fails. A refused target is the user's choice of target, not a failure of the
// system: kind kBadInput, and the refusal as the detail (ErrorDetail::kNotRegular, kUnsafeLink
// or kWriteProtected). A write that failed is kFile. Either way the message is the reason in
// words for a person, to follow the caller's "Cannot write X: " ("it is a named pipe, not a
// regular file", or the system's words for the errno).
[[nodiscard]] constexpr bool IsRefusedTarget(const Error& error) {
  return error.detail == ErrorDetail::kNotRegular || error.detail == ErrorDetail::kUnsafeLink ||
         error.detail == ErrorDetail::kWriteProtected;
}

// Checks the target as ReplaceFile would, without writing: lets a command refuse a bad
// output path before it starts work on the device.
[[nodiscard]] Status CheckReplaceTarget(const std::string& path,
                                        const ReplaceOptions& options = {});

// Replaces the file's contents as a whole. A reader or a crash sees the old file or the
// new one, never a torn one, and a killed process leaves no temporary file behind: the data
// go to an unnamed file in the target's folder (O_TMPFILE), are flushed, and are linked in at
// the end (straight to the name when it is new, else beside it and renamed over it with
// signals held off). File systems without unnamed files get a named one, removed on failure.
// A SIGKILL between that link and the rename leaves the named file; the next write of the same
// target removes it (it carries the dead writer's process id).
// The target:
// - an existing file keeps its mode, and its owner and group when we may set them (root
//   writing over another user's file leaves it theirs);
// - a directory, device, named pipe or socket is refused;
// - a symbolic link is followed, except one in a world-writable sticky folder (/tmp) that
//   belongs neither to us nor to the folder's owner: such a link is refused, as the kernel's
//   protected-symlinks rule would;
// - a write-protected file is refused unless options.force.
[[nodiscard]] Status ReplaceFile(const std::string& path, std::span<const uint8_t> data,
                                 const ReplaceOptions& options = {});

}  // namespace touch
