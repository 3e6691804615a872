// Automatic backups: the controller's parameter area as it stood before something erased or
// rewrote it, kept as parameter files in $XDG_STATE_HOME/touch-utility/backups (by default
// ~/.local/state/touch-utility/backups), the newest 100.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "device/controller.h"
#include "ops/controller_service.h"

namespace touch {

inline constexpr size_t kBackupsKept = 100;

// $XDG_STATE_HOME/touch-utility/backups, else $HOME/.local/state/touch-utility/backups; empty
// when neither is set to a full path (SaveBackup then refuses, never the current folder).
[[nodiscard]] std::filesystem::path BackupFolder();

// Writes area as <UTC time>_<vendor>-<product>.par (0600) into folder (created, or made,
// private: 0700; an empty folder is BackupFolder()), then removes the oldest beyond
// kBackupsKept. Answers the file written, or kFile with one sentence naming the folder or
// file and the reason.
[[nodiscard]] Result<std::string> SaveBackup(const ParameterImage& area, uint32_t vendorId,
                                             uint32_t productId,
                                             const std::filesystem::path& folder = BackupFolder());

// Reads the parameter area over the service's link, then saves it as SaveBackup does.
struct ControllerBackup {
  DeviceStatus read;      // the read's status: nothing was saved when it failed
  ParameterImage area{};  // what was read (when read succeeded)
  Result<std::string> saved = std::string();
};
[[nodiscard]] ControllerBackup BackUpController(
    ControllerService service, const std::filesystem::path& folder = BackupFolder());

struct BackupEntry {
  std::string path;
  std::string time;  // "2026-12-13 04:03:05 UTC"
  uint32_t vendorId = 0;
  uint32_t productId = 0;
  std::string version;  // the area's version text
};

// The backups in the folder, oldest first; files not named as SaveBackup names them are left out.
[[nodiscard]] std::vector<BackupEntry> ListBackups(
    const std::filesystem::path& folder = BackupFolder());

// ListBackups, but a folder that exists and cannot be read, or no folder at all, is an
// error rather than "no backups". A missing folder is an empty list.
[[nodiscard]] Result<std::vector<BackupEntry>> ReadBackupList(
    const std::filesystem::path& folder = BackupFolder());

// What to tell the user when a write stopped after Erase and before Burn: the stored
// parameters may be erased, and how the backup (if any) brings them back: the command line's
// restore command, or the window's Load, Set, Burn.
[[nodiscard]] std::string MayBeErasedText(const std::string& backupPath, bool commandLine);

}  // namespace touch
