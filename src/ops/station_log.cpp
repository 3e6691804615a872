/*
 * Turns a unit's verdict into the log's JSON line, its CSV line and its journal fields, and keeps
 * the files behind StationLog. Prepare makes the marker folder, the log and the CSV header, and is
 * the call that proves the paths writable before the others run. Append writes the JSON line, then
 * the CSV line, under one mutex, each through AppendWhole's single O_APPEND write and fsync. Mark
 * and Unmark put and remove a marker per run in the pending folder, and Pending reads them back.
 * Read and CountStationLog parse the log line by line and skip lines that are not JSON objects.
 */
#include "ops/station_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "common/file_io.h"
#include "ops/provision.h"

namespace touch {
namespace {

// StationStepName and StationStepNamed both search this table, so a name always parses back to its
// step; a step missing here is named "unknown" and no name parses to it.
constexpr std::pair<StationStep, const char*> kStepNames[] = {
    {StationStep::kIdentify, "identify"},
    {StationStep::kFirmware, "firmware"},
    {StationStep::kBackUp, "backup"},
    {StationStep::kErase, "erase"},
    {StationStep::kSet, "set"},
    {StationStep::kBurn, "burn"},
    {StationStep::kReadBack, "read-back"},
    {StationStep::kChecksum, "checksum"},
};

// The errno text rides in path, as "station.log (Permission denied)", and message stays empty.
Error FileError(const std::string& path, int error) {
  return Error{
      .kind = ErrorKind::kFile, .message = {}, .path = path + " (" + std::strerror(error) + ")"};
}

// One write of the whole text at the file's end, flushed to the disk.
Status AppendWhole(const std::string& path, const std::string& text) {
  // O_NOFOLLOW makes the open fail when the last component is a symlink; the 0600 mode applies
  // only when the file is created.
  const UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return FileError(path, errno);
  // A short write sets no errno, so it is reported as EIO. Empty text writes 0 bytes and still
  // opens, creates and fsyncs the file, which Prepare uses as a writability check.
  const ssize_t written = ::write(fd.get(), text.data(), text.size());
  if (written != static_cast<ssize_t>(text.size())) {
    return FileError(path, written < 0 ? errno : EIO);
  }
  if (::fsync(fd.get()) != 0) return FileError(path, errno);
  return {};
}

nlohmann::ordered_json IdentityJson(const ControllerIdentity& unit) {
  return {{"serial", unit.serial},
          {"port", unit.port},
          {"path", unit.path},
          {"vid", unit.vendorId},
          {"pid", unit.productId}};
}

// Every character outside letters, digits, '-', '_' and '.' becomes '_', so the run "st/1 2" gives
// the marker name "st_1_2.json".
std::string NameOfMarker(const std::string& run) {
  std::string name;
  for (const char c : run) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       c == '-' || c == '_' || c == '.';
    name += plain ? c : '_';
  }
  return name + ".json";
}

}  // namespace

const char* StationStepName(StationStep step) {
  for (const auto& [each, name] : kStepNames) {
    if (each == step) return name;
  }
  return "unknown";
}

std::optional<StationStep> StationStepNamed(std::string_view name) {
  for (const auto& [each, text] : kStepNames) {
    if (name == text) return each;
  }
  return std::nullopt;
}

// kFailed, and any value outside the enum, fall through to "failed".
const char* StepResultName(StepResult result) {
  switch (result) {
    case StepResult::kOk:
      return "ok";
    case StepResult::kSkipped:
      return "skipped";
    case StepResult::kUnchanged:
      return "unchanged";
    case StepResult::kFailed:
      break;
  }
  return "failed";
}

// Aborted takes precedence over the error's kind, and a verdict with no failed step reads "unit:
// …"; a passing verdict gives "", which the JSON, CSV and journal all carry.
std::string FailureReason(const UnitVerdict& verdict) {
  if (verdict.pass) return {};
  std::string reason = verdict.failedStep ? StationStepName(*verdict.failedStep) : "unit";
  reason += ": ";
  reason += verdict.aborted   ? std::string_view("aborted")
            : verdict.failure ? ErrorKindName(verdict.failure->kind)
                              : std::string_view("unknown");
  return reason;
}

// The prefix keeps a serial and a port with the same text apart: a unit with no serial on port
// "1-2" gets "port:1-2".
std::string UnitKey(const ControllerIdentity& unit) {
  if (!unit.serial.empty()) return "serial:" + unit.serial;
  if (!unit.port.empty()) return "port:" + unit.port;
  return "path:" + unit.path;
}

std::string VerdictJson(const UnitVerdict& verdict) {
  nlohmann::ordered_json steps = nlohmann::ordered_json::array();
  for (const StepRecord& step : verdict.steps) {
    nlohmann::ordered_json one{{"step", StationStepName(step.step)},
                               {"ms", step.duration.count()},
                               {"result", StepResultName(step.result)}};
    // Only steps that carry a kind, the failed ones, get the "kind" field.
    if (!step.kind.empty()) one["kind"] = step.kind;
    steps.push_back(std::move(one));
  }
  nlohmann::ordered_json line{{"time", verdict.time},
                              {"station", verdict.station},
                              {"run", verdict.run},
                              {"unit", UnitKey(verdict.before)},
                              {"before", IdentityJson(verdict.before)},
                              {"after", IdentityJson(verdict.after)},
                              {"firmware_before", verdict.before.version},
                              {"firmware_after", verdict.after.version},
                              {"fingerprint_before", verdict.before.fingerprint},
                              {"fingerprint_after", verdict.after.fingerprint},
                              {"steps", steps},
                              {"verdict", verdict.pass ? "PASS" : "FAIL"},
                              {"reason", FailureReason(verdict)},
                              {"ms", verdict.duration.count()},
                              {"backup", verdict.backupPath},
                              {"resumed", verdict.resumed}};
  if (verdict.failure) {
    const Error& error = *verdict.failure;
    nlohmann::ordered_json facts{{"kind", ErrorKindName(error.kind)}};
    // A negative result means the error has none, so the field is left out.
    if (error.result >= 0) facts["result"] = error.result;
    if (!error.path.empty()) facts["path"] = error.path;
    if (error.detail == ErrorDetail::kMayBeErased) facts["may_be_erased"] = true;
    line["failure"] = facts;
  }
  // Bytes read from a controller need not be UTF-8: replaced, never a throw.
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string VerdictCsv(const UnitVerdict& verdict) {
  std::string csv;
  char seconds[32];
  // Milliseconds become seconds with three decimals: 1234 ms gives "1.234".
  std::snprintf(seconds, sizeof seconds, "%.3f",
                static_cast<double>(verdict.duration.count()) / 1000);
  for (const std::string& field :
       {verdict.time, verdict.station, verdict.before.serial, verdict.before.port,
        std::to_string(verdict.before.vendorId), std::to_string(verdict.before.productId),
        verdict.before.version, verdict.after.version, verdict.before.fingerprint,
        verdict.after.fingerprint, std::string(verdict.pass ? "PASS" : "FAIL"),
        FailureReason(verdict), std::string(seconds), verdict.backupPath}) {
    csv += CsvField(field) + ",";
  }
  // Every field was followed by a comma; the last one becomes the line's newline.
  csv.back() = '\n';
  return csv;
}

StationLog::StationLog(std::string path) : path_(std::move(path)) {}

// "station.log" gives "station.csv"; a log already named "x.csv" would map onto itself, so it gets
// "x.csv.csv" instead.
std::string StationLog::csvPath() const {
  std::filesystem::path csv(path_);
  csv.replace_extension(".csv");
  if (csv == std::filesystem::path(path_)) csv += ".csv";
  return csv.string();
}

Status StationLog::Prepare() {
  const std::string folder = pendingFolder();
  // An existing entry is accepted here, and the lstat below then rejects one that is a file or a
  // symlink rather than a folder.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return FileError(folder, errno);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return FileError(folder, ENOTDIR);
  // The empty append creates the log when missing and proves it writable.
  if (Status log = AppendWhole(path_, {}); !log.ok()) return log;
  struct stat csv {};
  // The header goes in only when the CSV is missing or empty; otherwise the empty append just
  // checks that it can be written.
  if (::lstat(csvPath().c_str(), &csv) != 0 || csv.st_size == 0) {
    return AppendWhole(csvPath(), kStationCsvHeader);
  }
  return AppendWhole(csvPath(), {});
}

Status StationLog::Append(const UnitVerdict& verdict) {
  // Holding the lock across both writes keeps units' lines in the same order in the log and the
  // CSV. A failed log write skips the CSV; a failed CSV write leaves the log line in place.
  const std::lock_guard lock(appending_);
  if (Status line = AppendWhole(path_, VerdictJson(verdict) + "\n"); !line.ok()) return line;
  return AppendWhole(csvPath(), VerdictCsv(verdict));
}

Status StationLog::Mark(const PendingUnit& unit) {
  const std::string path = pendingFolder() + "/" + NameOfMarker(unit.run);
  const nlohmann::ordered_json marker{{"run", unit.run}, {"unit", unit.key}};
  // Written whole to a name of its own, so a reader finds it whole or not at all.
  const std::string scratch = path + ".new";
  ::unlink(scratch.c_str());
  if (Status written = AppendWhole(scratch, marker.dump() + "\n"); !written.ok()) {
    return written;
  }
  // rename replaces a marker of the same name in one step, so a reader sees the old one or the new
  // one.
  if (::rename(scratch.c_str(), path.c_str()) != 0) return FileError(path, errno);
  return {};
}

void StationLog::Unmark(const std::string& run) {
  ::unlink((pendingFolder() + "/" + NameOfMarker(run)).c_str());
}

// An unreadable folder sets error and yields no entries, so the answer is empty; markers that are
// not an object with string run and unit are skipped. The result is sorted by run text.
std::vector<PendingUnit> StationLog::Pending() const {
  std::vector<PendingUnit> pending;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(pendingFolder(), error)) {
    if (entry.path().extension() != ".json" || !entry.is_regular_file(error)) continue;
    std::ifstream in(entry.path());
    // With exceptions off, bad JSON parses to a discarded value, which is not an object and is
    // skipped below.
    const nlohmann::json marker = nlohmann::json::parse(in, nullptr, false);
    if (!marker.is_object() || !marker.contains("run") || !marker.contains("unit")) continue;
    if (!marker["run"].is_string() || !marker["unit"].is_string()) continue;
    pending.push_back({marker["run"].get<std::string>(), marker["unit"].get<std::string>()});
  }
  std::ranges::sort(pending, {}, &PendingUnit::run);
  return pending;
}

// A missing log gives an empty list; a field a line lacks reads as "", and a missing verdict as
// not passed.
std::vector<StationLog::Logged> StationLog::Read() const {
  std::vector<Logged> logged;
  std::ifstream in(path_);
  std::string text;
  while (std::getline(in, text)) {
    const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
    if (!line.is_object()) continue;
    Logged one;
    one.run = line.value("run", std::string());
    one.key = line.value("unit", std::string());
    one.pass = line.value("verdict", std::string()) == "PASS";
    one.fingerprintAfter = line.value("fingerprint_after", std::string());
    logged.push_back(std::move(one));
  }
  return logged;
}

Result<StationCounts> CountStationLog(const std::string& path) {
  std::ifstream in(path);
  // A failed open need not set errno, so ENOENT stands in when it is 0.
  if (!in) return FileError(path, errno != 0 ? errno : ENOENT);
  StationCounts counts;
  // The last verdict of each unit, and its time.
  std::map<std::string, std::pair<nlohmann::json, int64_t>> last;
  std::string text;
  while (std::getline(in, text)) {
    // Blank lines are neither records nor unreadable.
    if (text.empty()) continue;
    const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
    if (!line.is_object() || !line.contains("unit") || !line["unit"].is_string()) {
      ++counts.unreadable;
      continue;
    }
    ++counts.records;
    const int64_t ms =
        line.contains("ms") && line["ms"].is_number_integer() ? line["ms"].get<int64_t>() : 0;
    // A later line for the same unit overwrites the earlier one, so each unit counts once by its
    // last verdict, with 0 ms when "ms" is missing or not an integer.
    last[line["unit"].get<std::string>()] = {line, ms};
  }
  std::vector<int64_t> times;
  for (const auto& [key, entry] : last) {
    const nlohmann::json& line = entry.first;
    ++counts.units;
    times.push_back(entry.second);
    if (line.value("verdict", std::string()) == "PASS") {
      ++counts.pass;
    } else {
      ++counts.fail;
      // A FAIL line without a reason is counted under "unknown".
      ++counts.failReasons[line.value("reason", std::string("unknown"))];
    }
  }
  // Sorted times {100, 200, 300, 400} give (200 + 300) / 2 = 250 ms; {100, 200, 300} give the
  // middle one, 200.
  if (!times.empty()) {
    std::ranges::sort(times);
    const size_t middle = times.size() / 2;
    const int64_t median =
        times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
    counts.medianTime = std::chrono::milliseconds(median);
  }
  return counts;
}

// MESSAGE_ID comes first, as Send expects. The unit's name is its serial, else its UnitKey.
// Priority is syslog's 6 (info) for PASS and 4 (warning) for FAIL.
std::vector<std::string> JournalFields(const UnitVerdict& verdict) {
  const std::string word = verdict.pass ? "PASS" : "FAIL";
  const std::string reason = FailureReason(verdict);
  const std::string name =
      verdict.before.serial.empty() ? UnitKey(verdict.before) : verdict.before.serial;
  return {
      std::string("MESSAGE_ID=") + kStationMessageId,
      "MESSAGE=station unit " + name + ": " + word + (reason.empty() ? "" : " (" + reason + ")"),
      std::string("PRIORITY=") + (verdict.pass ? "6" : "4"),
      "TOUCH_STATION=" + verdict.station,
      "TOUCH_RUN=" + verdict.run,
      "TOUCH_SERIAL=" + verdict.before.serial,
      "TOUCH_PORT=" + verdict.before.port,
      "TOUCH_FIRMWARE=" + verdict.after.version,
      "TOUCH_FIRMWARE_BEFORE=" + verdict.before.version,
      "TOUCH_FINGERPRINT=" + verdict.after.fingerprint,
      "TOUCH_FINGERPRINT_BEFORE=" + verdict.before.fingerprint,
      "TOUCH_VERDICT=" + word,
      "TOUCH_REASON=" + reason,
      "TOUCH_BACKUP=" + verdict.backupPath};
}

}  // namespace touch
