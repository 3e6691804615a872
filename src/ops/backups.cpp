#include "ops/backups.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <system_error>

#include "common/replace_file.h"
#include "model/codec.h"
#include "model/parameter_file.h"

namespace touch {

namespace fs = std::filesystem;

namespace {

// 20261213-040305-123456_<vid>-<pid>[_port-<port>][_serial-<serial>].par (ids in decimal).
const std::regex kBackupName(
    R"((\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})-(\d{6})_(\d+)-(\d+)(?:_port-([A-Za-z0-9.-]+?))?(?:_serial-([A-Za-z0-9._-]+))?\.par)");

struct Stamp {
  std::string text;  // 20261213-040305-123456
  int64_t microseconds = 0;
};

Stamp Now() {
  const auto now = std::chrono::system_clock::now();
  const int64_t micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  const auto seconds = static_cast<std::time_t>(micros / 1000000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%06lld", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<long long>(micros % 1000000));
  return {text, micros};
}

// A name part from a port or serial: letters, digits, '.', '-' (and '_' where allowed) kept,
// anything else '-', at most 32 characters.
std::string NamePart(const std::string& text, bool underscore) {
  std::string part;
  for (const char c : text.substr(0, 32)) {
    const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      c == '.' || c == '-' || (underscore && c == '_');
    part += keep ? c : '-';
  }
  return part;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// Records live beside the backup folder (<folder>.records), so that the folder holds nothing
// but parameter files a user may load.
fs::path RecordFolder(const fs::path& folder) {
  fs::path clean = folder;
  if (!clean.has_filename()) clean = clean.parent_path();
  return clean.string() + ".records";
}

fs::path RecordOf(const fs::path& backup) {
  fs::path name = backup.filename();
  return RecordFolder(backup.parent_path()) / name.replace_extension(".json");
}

void Prune(const fs::path& folder) {
  const std::vector<BackupEntry> entries = ListBackups(folder);
  if (entries.size() <= kBackupsKept) return;
  for (size_t i = 0; i + kBackupsKept < entries.size(); ++i) {
    std::error_code ec;
    fs::remove(entries[i].path, ec);  // a file that will not go is tried again next time
    fs::remove(RecordOf(entries[i].path), ec);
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

bool IsErasedArea(const ParameterImage& area) {
  return std::all_of(area.begin(), area.begin() + kSetBlockBytes,
                     [](uint8_t byte) { return byte == 0xFF; });
}

bool BackupOfUnit(const BackupEntry& backup, const ControllerIdentity& unit) {
  const bool sameIds = backup.vendorId == unit.vendorId && backup.productId == unit.productId;
  // A backup from before records were kept names no unit: its ids are all there is.
  if (!backup.recorded) return sameIds;
  if (!backup.serial.empty() && !unit.serial.empty()) return backup.serial == unit.serial;
  // Neither sits on a USB port (a simulated controller of one flash file): only the ids.
  if (backup.port.empty() && unit.port.empty()) return sameIds;
  return backup.port == unit.port;
}

Result<std::string> SaveBackup(const ParameterImage& area, uint32_t vendorId, uint32_t productId,
                               const fs::path& given) {
  ControllerIdentity unit;
  unit.vendorId = static_cast<uint16_t>(vendorId & 0xFFFF);
  unit.productId = static_cast<uint16_t>(productId & 0xFFFF);
  return SaveBackup(area, unit, given);
}

Result<std::string> SaveBackup(const ParameterImage& area, const ControllerIdentity& unit,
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
  const Stamp stamp = Now();
  std::string stem =
      stamp.text + "_" + std::to_string(unit.vendorId) + "-" + std::to_string(unit.productId);
  if (!unit.port.empty()) stem += "_port-" + NamePart(unit.port, false);
  if (!unit.serial.empty()) stem += "_serial-" + NamePart(unit.serial, true);
  fs::path path = folder / (stem + ".par");
  const Status saved = SaveParameterFile(path.string(), area);
  if (!saved.ok()) {
    return Error{ErrorKind::kFile, "The backup could not be written: " + saved.message()};
  }
  // A new file follows the umask: a backup is for our eyes only.
  if (::chmod(path.c_str(), 0600) != 0) {
    return Error{ErrorKind::kFile, "The backup " + path.string() +
                                       " could not be made private to you (" +
                                       std::strerror(errno) + ")"};
  }
  // The record: who the area came from and when, which the name can only abbreviate.
  const nlohmann::json record{{"time_us", stamp.microseconds},
                              {"vid", unit.vendorId},
                              {"pid", unit.productId},
                              {"port", unit.port},
                              {"serial", unit.serial},
                              {"version", Trimmed(FirmwareVersion(area, View::kEngineering))},
                              {"fingerprint", ParameterFingerprint(area)},
                              {"erased", IsErasedArea(area)}};
  const fs::path recordPath = RecordOf(path);
  {
    const mode_t before = ::umask(077);
    fs::create_directories(recordPath.parent_path(), ec);
    if (!ec) (void)MakePrivate(recordPath.parent_path());
    std::ofstream out(recordPath, std::ios::binary | std::ios::trunc);
    ::umask(before);
    out << record.dump() << '\n';
    if (!out.flush()) {
      std::error_code ignored;
      fs::remove(recordPath, ignored);
      return Error{ErrorKind::kFile,
                   "The backup's record " + recordPath.string() + " could not be written"};
    }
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
  ControllerIdentity unit = service.link().device().OpenedIdentity();
  if (unit.path.empty()) {
    unit.vendorId = static_cast<uint16_t>(service.link().LinkVendorId & 0xFFFF);
    unit.productId = static_cast<uint16_t>(service.link().LinkProductId & 0xFFFF);
  }
  backup.saved = SaveBackup(area.value, unit, folder);
  return backup;
}

namespace {

// What the record beside a backup holds, over what its name and bytes told. A record that is
// missing or cannot be read leaves the entry as an old backup without one.
void ReadRecord(const fs::path& path, BackupEntry& entry) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  const nlohmann::json record = nlohmann::json::parse(in, nullptr, false);
  if (!record.is_object()) return;
  const auto text = [&record](const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (const auto time = record.find("time_us"); time != record.end() && time->is_number_integer()) {
    entry.microseconds = time->get<int64_t>();
    const auto seconds = static_cast<std::time_t>(entry.microseconds / 1000000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char shown[40];
    std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M:%S UTC", &utc);
    entry.time = shown;
  }
  entry.port = text("port");
  entry.serial = text("serial");
  entry.fingerprint = text("fingerprint");
  if (const auto erased = record.find("erased"); erased != record.end() && erased->is_boolean()) {
    entry.erased = erased->get<bool>();
  }
  entry.recorded = true;
}

}  // namespace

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
    entry.vendorId = static_cast<uint32_t>(std::strtoul(m[8].str().c_str(), nullptr, 10));
    entry.productId = static_cast<uint32_t>(std::strtoul(m[9].str().c_str(), nullptr, 10));
    std::tm named{};
    named.tm_year = std::stoi(m[1].str()) - 1900;
    named.tm_mon = std::stoi(m[2].str()) - 1;
    named.tm_mday = std::stoi(m[3].str());
    named.tm_hour = std::stoi(m[4].str());
    named.tm_min = std::stoi(m[5].str());
    named.tm_sec = std::stoi(m[6].str());
    entry.microseconds = static_cast<int64_t>(timegm(&named)) * 1000000 + std::stoll(m[7].str());
    ParameterImage image{};
    if (LoadParameterFile(entry.path, image).ok()) {
      entry.version = FirmwareVersion(image, View::kEngineering);
      entry.erased = IsErasedArea(image);
    }
    ReadRecord(RecordOf(it->path()), entry);
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
    return a.microseconds != b.microseconds ? a.microseconds < b.microseconds : a.path < b.path;
  });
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

}  // namespace touch
