#include "ops/backups.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>
#include <regex>
#include <system_error>
#include <utility>

#include "common/file_io.h"
#include "common/path_links.h"
#include "common/replace_file.h"
#include "model/codec.h"
#include "model/parameter_file.h"

namespace touch {

namespace fs = std::filesystem;

namespace {

// 20261213-040305-123456_<vid>-<pid>[_port-<port>][_serial-<serial>].par (ids in decimal).
// Compiled when first needed: a program that never lists backups does not pay for it at start.
const std::regex& BackupName() {
  static const std::regex pattern(
      R"((\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})-(\d{6})_(\d+)-(\d+)(?:_port-([A-Za-z0-9.-]+?))?(?:_serial-([A-Za-z0-9._-]+))?\.par)");
  return pattern;
}

// A record is a line of JSON; anything near this size is not one of ours.
constexpr size_t kLargestRecord = size_t{64} * 1024;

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

std::string RecordName(const std::string& backupName) {
  return fs::path(backupName).replace_extension(".json").string();
}

// What a folder entry is, in words, when it is not what we keep there.
std::string KindText(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISLNK(mode)) return "it is a symbolic link";
  if (S_ISFIFO(mode)) return "it is a named pipe";
  if (S_ISSOCK(mode)) return "it is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  return "it is not a regular file";
}

// The names in an open folder (readdir over a descriptor of its own).
std::vector<std::string> Names(int folder) {
  std::vector<std::string> names;
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

bool IsBackupName(const std::string& name) { return std::regex_match(name, BackupName()); }

bool IsRecordName(const std::string& name) {
  return name.ends_with(".json") &&
         IsBackupName(name.substr(0, name.size() - std::string_view(".json").size()) + ".par");
}

// The folder's own regular files that match: made 0600 through their own descriptors, so a
// link or a file that is not ours to keep stays as it is.
void NarrowFiles(int folder, bool (*ours)(const std::string&)) {
  for (const std::string& name : Names(folder)) {
    if (!ours(name)) continue;
    UniqueFd file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if ((st.st_mode & 0177) != 0) (void)::fchmod(file.get(), st.st_mode & 0600);
  }
}

// The folder, created when missing and made private (0700) through its descriptor. A path
// that runs through another user's link in a shared folder is refused before anything is
// created or changed; a folder that is a link of the user's own is followed. Its backups and
// records (by their names) are made 0600; nothing else in it is touched.
Result<UniqueFd> PrivateFolder(const fs::path& folder, bool (*ours)(const std::string&)) {
  const auto refused = [&folder](ErrorDetail detail, int osError, std::string link = {}) {
    return Error{.kind = ErrorKind::kFile,
                 .message = {},
                 .detail = detail,
                 .path = folder.string(),
                 .subject = std::move(link),
                 .osError = osError};
  };
  if (std::string link = UnsafeLinkInPath(folder.string()); !link.empty()) {
    return refused(ErrorDetail::kBackupFolderLink, 0, std::move(link));
  }
  std::error_code ec;
  const mode_t old = ::umask(077);
  fs::create_directories(folder, ec);
  ::umask(old);
  if (ec) return refused(ErrorDetail::kBackupFolderNotMade, ec.value());
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return refused(ErrorDetail::kBackupFolderUnusable, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return refused(ErrorDetail::kBackupFolderUnusable, errno);
  if ((st.st_mode & 0777) != 0700 && ::fchmod(fd.get(), 0700) != 0) {
    return refused(ErrorDetail::kBackupFolderNotPrivate, errno);
  }
  NarrowFiles(fd.get(), ours);
  return fd;
}

// A record's bytes, read without following a link or waiting on a pipe; for an entry that is
// there but no regular file (or cannot be read), why it was left out.
struct RecordRead {
  bool exists = false;
  std::string problem;
  std::vector<uint8_t> bytes;

  // The record as JSON: a discarded document when it is none (or there is none).
  nlohmann::json Document() const {
    return nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  }
};

RecordRead ReadRecordFile(int records, const std::string& name) {
  RecordRead read;
  if (records < 0) return read;
  struct stat st {};
  if (::fstatat(records, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return read;
  read.exists = true;
  if (!S_ISREG(st.st_mode)) {
    read.problem = KindText(st.st_mode);
    return read;
  }
  if (const std::string why = ReadFileHeadAt(records, name, kLargestRecord, &read.bytes);
      !why.empty()) {
    read.problem = why;
    read.bytes.clear();
  }
  return read;
}

// The next number in the folder's sequence: one past the highest a record holds. Records are
// never pruned ahead of older ones, so the highest stays while any backup does.
uint64_t NextSequence(int records) {
  uint64_t highest = 0;
  for (const std::string& name : Names(records)) {
    if (!IsRecordName(name)) continue;
    const nlohmann::json document = ReadRecordFile(records, name).Document();
    if (!document.is_object()) continue;
    const auto seq = document.find("seq");
    if (seq != document.end() && seq->is_number_unsigned()) {
      highest = std::max(highest, seq->get<uint64_t>());
    }
  }
  return highest + 1;
}

void Prune(const fs::path& folder, const std::string& keep) {
  const std::vector<BackupEntry> entries = ListBackups(folder);
  if (entries.size() <= kBackupsKept) return;
  size_t excess = entries.size() - kBackupsKept;
  for (size_t i = 0; i < entries.size() && excess > 0; ++i) {
    if (entries[i].path == keep) continue;  // the one just made is never the one to go
    std::error_code ec;
    const fs::path path = entries[i].path;
    fs::remove(path, ec);  // a file that will not go is tried again next time
    fs::remove(RecordFolder(path.parent_path()) / RecordName(path.filename().string()), ec);
    --excess;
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

bool IsErasedArea(const ParameterImage& area) {
  return std::all_of(area.begin(), area.begin() + kSetBlockBytes,
                     [](uint8_t byte) { return byte == 0xFF; });
}

bool BackupOfUnit(const BackupEntry& backup, const ControllerIdentity& unit) {
  const bool sameIds = backup.vendorId == unit.vendorId && backup.productId == unit.productId;
  // A backup from before records were kept names no unit: its ids are all there is.
  if (!backup.recorded) return sameIds;
  if (!backup.serial.empty() && !unit.serial.empty()) return backup.serial == unit.serial;
  // A backup recorded with a serial number came from that unit: one that tells none (another
  // plugged into the same port) is not it.
  if (!backup.serial.empty()) return false;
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
  if (folder.empty()) {
    return Error{.kind = ErrorKind::kFile, .message = {}, .detail = ErrorDetail::kNoBackupFolder};
  }
  Result<UniqueFd> opened = PrivateFolder(folder, IsBackupName);
  if (!opened) return opened.error();
  Result<UniqueFd> records = PrivateFolder(RecordFolder(folder), IsRecordName);
  if (!records) return records.error();

  const Stamp stamp = Now();
  std::string stem =
      stamp.text + "_" + std::to_string(unit.vendorId) + "-" + std::to_string(unit.productId);
  if (!unit.port.empty()) stem += "_port-" + NamePart(unit.port, false);
  if (!unit.serial.empty()) stem += "_serial-" + NamePart(unit.serial, true);
  const fs::path path = folder / (stem + ".par");
  // A backup is for our eyes only, whatever the umask.
  const ReplaceOptions privateFile{.modeLimit = 0600};
  const Status saved = SaveParameterFile(path.string(), area, privateFile);
  if (!saved.ok()) {
    Error unsaved = saved.error();
    unsaved.detail = ErrorDetail::kBackupNotWritten;
    unsaved.step = FailedStep::kNone;
    return unsaved;
  }
  // The record: who the area came from and when, which the name can only abbreviate, and its
  // place in the folder's sequence, which orders the backups whatever the clock said.
  const nlohmann::json record{{"seq", NextSequence(records->get())},
                              {"time_us", stamp.microseconds},
                              {"vid", unit.vendorId},
                              {"pid", unit.productId},
                              {"port", unit.port},
                              {"serial", unit.serial},
                              {"version", Trimmed(FirmwareVersion(area, View::kEngineering))},
                              {"fingerprint", ParameterFingerprint(area)},
                              {"erased", IsErasedArea(area)}};
  const fs::path recordPath = RecordFolder(folder) / (stem + ".json");
  const std::string text = record.dump() + "\n";
  const Status kept = ReplaceFile(
      recordPath.string(), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
      privateFile);
  if (!kept.ok()) {
    return Error{.kind = ErrorKind::kFile,
                 .message = {},
                 .detail = ErrorDetail::kBackupRecordNotWritten,
                 .path = recordPath.string(),
                 .subject = kept.message(),
                 .osError = kept.error().osError};
  }
  Prune(folder, path.string());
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
void TakeRecord(const nlohmann::json& record, BackupEntry& entry) {
  if (!record.is_object()) return;
  const auto text = [&record](const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (const auto time = record.find("time_us"); time != record.end() && time->is_number_integer()) {
    // Beyond what int64_t holds (a number_unsigned too large) is no time we wrote.
    if (time->is_number_unsigned() &&
        time->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return;
    }
    entry.microseconds = time->get<int64_t>();
    const auto seconds = static_cast<std::time_t>(entry.microseconds / 1000000);
    std::tm utc{};
    if (gmtime_r(&seconds, &utc) != nullptr) {
      char shown[40];
      std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M:%S UTC", &utc);
      entry.time = shown;
    }
  }
  if (const auto seq = record.find("seq"); seq != record.end() && seq->is_number_unsigned()) {
    entry.sequence = seq->get<uint64_t>();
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

std::vector<BackupEntry> ListBackups(const fs::path& folder, std::vector<std::string>* leftOut) {
  std::vector<BackupEntry> entries;
  const UniqueFd backups(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!backups.valid()) return entries;
  const UniqueFd records(::open(RecordFolder(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const auto skip = [leftOut](const fs::path& path, const std::string& why) {
    if (leftOut != nullptr) leftOut->push_back(path.string() + ": " + why);
  };
  for (const std::string& name : Names(backups.get())) {
    std::smatch m;
    if (!std::regex_match(name, m, BackupName())) continue;
    const fs::path path = folder / name;
    // Only a regular file is a backup; anything else named like one is passed by, never
    // opened in a way that could wait on it.
    struct stat st {};
    if (::fstatat(backups.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode)) {
      skip(path, KindText(st.st_mode) + ", not a backup; left out");
      continue;
    }
    BackupEntry entry;
    entry.path = path.string();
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
    std::vector<uint8_t> bytes;
    if (ReadFileHeadAt(backups.get(), name, kImageSize + 1, &bytes).empty() &&
        bytes.size() == kImageSize) {
      ParameterImage image{};
      std::copy(bytes.begin(), bytes.end(), image.begin());
      entry.version = FirmwareVersion(image, View::kEngineering);
      entry.erased = IsErasedArea(image);
    }
    const std::string recordName = RecordName(name);
    const RecordRead record = ReadRecordFile(records.get(), recordName);
    if (!record.problem.empty()) {
      skip(RecordFolder(folder) / recordName, record.problem +
                                                  ", not a record; the backup is "
                                                  "listed without it");
    }
    TakeRecord(record.Document(), entry);
    entries.push_back(std::move(entry));
  }
  // The folder's sequence orders the backups: a clock that was wrong once (a record dated years
  // ahead) does not put an old backup after every new one. Backups from before the sequence
  // come first, by their time.
  std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
    if (a.sequence != b.sequence) return a.sequence < b.sequence;
    return a.microseconds != b.microseconds ? a.microseconds < b.microseconds : a.path < b.path;
  });
  return entries;
}

Result<std::vector<BackupEntry>> ReadBackupList(const fs::path& folder,
                                                std::vector<std::string>* leftOut) {
  const auto unread = [&folder](ErrorDetail why, std::string subject) {
    return Error{.kind = ErrorKind::kFile,
                 .message = {},
                 .detail = why,
                 .path = folder.string(),
                 .step = FailedStep::kListBackups,
                 .subject = std::move(subject)};
  };
  if (folder.empty()) return unread(ErrorDetail::kNoBackupFolder, {});
  if (std::string link = UnsafeLinkInPath(folder.string()); !link.empty()) {
    return unread(ErrorDetail::kLinkInPath, std::move(link));
  }
  std::error_code ec;
  const fs::directory_iterator probe(folder, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return unread(ErrorDetail::kNone, ec.message());
  }
  return ListBackups(folder, leftOut);
}

}  // namespace touch
