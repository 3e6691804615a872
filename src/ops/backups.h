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
#include "device/identity.h"
#include "ops/controller_service.h"

namespace touch {

inline constexpr size_t kBackupsKept = 100;

// $XDG_STATE_HOME/touch-utility/backups, else $HOME/.local/state/touch-utility/backups; empty
// when neither is set to a full path (SaveBackup then refuses, never the current folder).
[[nodiscard]] std::filesystem::path BackupFolder();

// Writes area as <UTC time>_<vendor>-<product>[_port-<port>][_serial-<serial>].par (0600)
// into folder (created, or made, private: 0700; an empty folder is BackupFolder()) with its
// record in <folder>.records (the same name with .json: the folder's next sequence number,
// time, ids, port, serial, version, fingerprint, whether the area was erased), then removes
// the oldest beyond kBackupsKept, never the one it has just written. A folder reached through
// another user's link in a shared folder is refused before anything is created or changed.
// Answers the file written, or kFile with one sentence naming the folder or file and the
// reason.
[[nodiscard]] Result<std::string> SaveBackup(const ParameterImage& area,
                                             const ControllerIdentity& unit,
                                             const std::filesystem::path& folder = BackupFolder());
// The same for a controller known only by its ids.
[[nodiscard]] Result<std::string> SaveBackup(const ParameterImage& area, uint32_t vendorId,
                                             uint32_t productId,
                                             const std::filesystem::path& folder = BackupFolder());

// Whether an area is erased: its Set block all 0xFF, as Erase leaves it. Such a backup brings
// nothing back, so restore --latest passes it by.
[[nodiscard]] bool IsErasedArea(const ParameterImage& area);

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
  // From the record (empty, false for a backup made before records were kept):
  std::string port;
  std::string serial;
  std::string fingerprint;
  bool erased = false;
  bool recorded = false;     // a record was found beside the file
  int64_t microseconds = 0;  // the time as recorded (else as named)
  uint64_t sequence = 0;     // its place in the folder's sequence (0: made before it was kept)
};

// Whether a backup was taken from the unit: the same serial number when both have one; a
// backup recorded with a serial number is of no unit without one; else the same port; where neither
// has a port, and for a backup without a record, the same ids.
[[nodiscard]] bool BackupOfUnit(const BackupEntry& backup, const ControllerIdentity& unit);

// The backups in the folder, oldest first by the sequence their records hold (backups made
// before it was kept come first, by the time recorded or named); files not named as SaveBackup
// names them are left out. An entry named like a backup or a record that is no regular file
// (a directory, a named pipe, a link) is never opened: leftOut (optional) gets its path and
// why, and the backup is listed without such a record.
[[nodiscard]] std::vector<BackupEntry> ListBackups(
    const std::filesystem::path& folder = BackupFolder(),
    std::vector<std::string>* leftOut = nullptr);

// ListBackups, but a folder that exists and cannot be read, or no folder at all, is an
// error rather than "no backups". A missing folder is an empty list.
[[nodiscard]] Result<std::vector<BackupEntry>> ReadBackupList(
    const std::filesystem::path& folder = BackupFolder(),
    std::vector<std::string>* leftOut = nullptr);

}  // namespace touch
