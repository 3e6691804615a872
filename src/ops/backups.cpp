#include "ops/backups.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <system_error>

#include "common/replace_file.h"
#include "model/codec.h"
#include "model/parameter_file.h"

namespace touch {

namespace fs = std::filesystem;

namespace {

// 20261213-040305-123456_<vid>-<pid>.par (ids in decimal): sorts by time as text.
const std::regex kBackupName(
    R"((\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})-\d{6}_(\d+)-(\d+)\.par)");

std::string TimeStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
      1000000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%06lld", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<long long>(micros));
  return text;
}

void Prune(const fs::path& folder) {
  const std::vector<BackupEntry> entries = ListBackups(folder);
  if (entries.size() <= kBackupsKept) return;
  for (size_t i = 0; i + kBackupsKept < entries.size(); ++i) {
    std::error_code ec;
    fs::remove(entries[i].path, ec);  // a file that will not go is tried again next time
  }
}

}  // namespace

fs::path BackupFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  fs::path base;
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else {
    // Never the current folder: backups hold what the controller ran with, not a stray file.
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    base = fs::path(home) / ".local" / "state";
  }
  return base / "touch-utility" / "backups";
}

namespace {

constexpr const char* kNoBackupFolder =
    "There is no folder for backups: neither HOME nor XDG_STATE_HOME is set to a full path";

// The folder private to us (0700) and every backup in it 0600, however they were made: they
// hold the controller's tuning. A folder that cannot be made private is an error.
std::string MakePrivate(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::strerror(errno);
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    return "it could not be made private to you (" + std::string(std::strerror(errno)) + ")";
  }
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat file {};
    if (::lstat(it->path().c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
        (file.st_mode & 0177) != 0) {
      (void)::chmod(it->path().c_str(), file.st_mode & 0600);
    }
  }
  return {};
}

}  // namespace

Result<std::string> SaveBackup(const ParameterImage& area, uint32_t vendorId, uint32_t productId,
                               const fs::path& given) {
  const fs::path folder = given.empty() ? BackupFolder() : given;
  if (folder.empty()) return Error{ErrorKind::kFile, kNoBackupFolder};
  std::error_code ec;
  const mode_t old = ::umask(077);
  fs::create_directories(folder, ec);
  ::umask(old);
  if (ec) {
    return Error{ErrorKind::kFile, "The backup folder " + folder.string() +
                                       " could not be created (" + ec.message() + ")"};
  }
  if (const std::string why = MakePrivate(folder); !why.empty()) {
    return Error{ErrorKind::kFile,
                 "The backup folder " + folder.string() + " cannot be used: " + why};
  }
  std::string stem = TimeStamp() + "_" + std::to_string(vendorId) + "-" + std::to_string(productId);
  fs::path path = folder / (stem + ".par");
  const FileResult saved = SaveParameterFile(path.string(), area);
  if (!saved.ok) {
    return Error{ErrorKind::kFile, "The backup could not be written: " + saved.error};
  }
  // A new file follows the umask: a backup is for our eyes only.
  if (::chmod(path.c_str(), 0600) != 0) {
    return Error{ErrorKind::kFile, "The backup " + path.string() +
                                       " could not be made private to you (" +
                                       std::strerror(errno) + ")"};
  }
  Prune(folder);
  return path.string();
}

ControllerBackup BackUpController(ControllerService service, const fs::path& folder) {
  ControllerBackup backup;
  const DeviceOutcome<ParameterImage> area = service.ReadArea();
  backup.read = area;
  if (!area.ok()) return backup;
  backup.area = area.value;
  backup.saved =
      SaveBackup(area.value, service.link().LinkVendorId, service.link().LinkProductId, folder);
  return backup;
}

std::vector<BackupEntry> ListBackups(const fs::path& folder) {
  std::vector<BackupEntry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::smatch m;
    if (!std::regex_match(name, m, kBackupName)) continue;
    BackupEntry entry;
    entry.path = it->path().string();
    entry.time = m[1].str() + "-" + m[2].str() + "-" + m[3].str() + " " + m[4].str() + ":" +
                 m[5].str() + ":" + m[6].str() + " UTC";
    entry.vendorId = static_cast<uint32_t>(std::strtoul(m[7].str().c_str(), nullptr, 10));
    entry.productId = static_cast<uint32_t>(std::strtoul(m[8].str().c_str(), nullptr, 10));
    ParameterImage image{};
    if (LoadParameterFile(entry.path, image).ok) {
      entry.version = FirmwareVersion(image, View::kEngineering);
    }
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const BackupEntry& a, const BackupEntry& b) { return a.path < b.path; });
  return entries;
}

Result<std::vector<BackupEntry>> ReadBackupList(const fs::path& folder) {
  if (folder.empty()) return Error{ErrorKind::kFile, std::string(kNoBackupFolder) + "."};
  std::error_code ec;
  const fs::directory_iterator probe(folder, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return Error{ErrorKind::kFile, "The backup folder " + folder.string() + " cannot be read (" +
                                       ec.message() + ")."};
  }
  return ListBackups(folder);
}

std::string MayBeErasedText(const std::string& backupPath, bool commandLine) {
  std::string text = "The controller's stored parameters may now be erased";
  if (backupPath.empty()) return text + ", and no backup was made.";
  text += "; the backup " + backupPath + " holds them as they were: ";
  text += commandLine ? "run 'touchctl restore " + backupPath + "' to write it back."
                      : "Load it, then Set and Burn to write it back.";
  return text;
}

}  // namespace touch
