// The simulated controller's working copy (what Read Data returns and Write Data changes, as
// apart from what Burn stores in its flash), kept beside the flash file so that every process
// on that file talks to one controller: "<flash>.ram" holds the 32768 bytes of the working
// copy and a stamp of the flash they were last in step with. A working copy whose stamp is not
// the flash's (none yet; a flash another program replaced) starts as the flash, as a
// controller's does when it is switched on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "device/sim/flash_file.h"

namespace touch::sim {

class WorkingCopyFile {
 public:
  explicit WorkingCopyFile(const std::string& flashPath)
      : path_(flashPath + ".ram"), flash_(flashPath) {}

  // Under an exclusive lock on the working copy: loads it into *ram and the flash file into
  // *flash, runs use, and keeps what use left in *ram with the stamp of *flash. use answers
  // whether its change could be kept (the flash file it may write). When the working copy
  // cannot be kept beside the flash (a folder this user may not write), use runs on *ram and
  // *flash as they stand, for this process alone. False with *reason when the flash could not
  // be read, or use answered false.
  bool Use(FlashImage* ram, FlashImage* flash, const std::function<bool()>& use,
           std::string* reason);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  FlashFile flash_;
};

// The stamp a working copy keeps of the flash it belongs to.
[[nodiscard]] uint64_t FlashStamp(const FlashImage& flash);

}  // namespace touch::sim
