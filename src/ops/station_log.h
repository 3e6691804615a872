// What a station keeps of every unit: one JSON object per line in its log (appended so that a
// line is whole or absent after a crash), a CSV line beside it, a marker while a unit is being
// handled (so that a station stopped mid-unit knows it when it starts again), and the counts
// of a log for its report.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "device/identity.h"

namespace touch {

// The steps of a station's unit, in the order they run.
enum class StationStep {
  kIdentify,  // serial, port, ids, firmware version, fingerprint, checksum verdict read
  kFirmware,  // the golden image, when the unit runs other firmware
  kBackUp,    // the parameter area saved as a backup
  kErase,
  kSet,
  kBurn,
  kReadBack,  // the written bytes read back and compared
  kChecksum,  // the checksum verdict after the write
};
// "identify", "firmware", "backup", "erase", "set", "burn", "read-back", "checksum".
[[nodiscard]] const char* StationStepName(StationStep step);
[[nodiscard]] std::optional<StationStep> StationStepNamed(std::string_view name);

enum class StepResult { kOk, kSkipped, kUnchanged, kFailed };
[[nodiscard]] const char* StepResultName(StepResult result);

struct StepRecord {
  StationStep step;
  std::chrono::milliseconds duration{0};
  StepResult result = StepResult::kOk;
  std::string kind{};  // with kFailed: ErrorKindName of the failure
};

// One unit from the moment it was taken up to its verdict.
struct UnitVerdict {
  std::string run;            // this unit's run: station, start and sequence (the marker's name)
  std::string station;        // the station's name (the host's)
  std::string time;           // when it was taken up, "2026-12-14T01:02:03.456Z"
  ControllerIdentity before;  // serial, port, ids, version and fingerprint as found
  ControllerIdentity after;   // version and fingerprint when it was left
  std::vector<StepRecord> steps;
  bool pass = false;
  std::optional<Error> failure{};  // the failing step's error, with its facts
  std::optional<StationStep> failedStep{};
  std::string backupPath;  // "" when none was taken
  bool resumed = false;    // a station stopped mid-unit had taken it up before
  bool aborted = false;    // the station was made to stop before the unit was done
  std::chrono::milliseconds duration{0};
};

// A failure's short reason for logs and counts: "<step>: <kind>" ("burn: transfer").
[[nodiscard]] std::string FailureReason(const UnitVerdict& verdict);

// The log's line for a verdict (no newline) and its CSV summary line (with one).
[[nodiscard]] std::string VerdictJson(const UnitVerdict& verdict);
[[nodiscard]] std::string VerdictCsv(const UnitVerdict& verdict);
inline constexpr const char* kStationCsvHeader =
    "time,station,serial,port,vid,pid,firmware_before,firmware_after,fingerprint_before,"
    "fingerprint_after,verdict,reason,seconds,backup\n";

// The unit's key across restarts: its serial number, else its port, else its path.
[[nodiscard]] std::string UnitKey(const ControllerIdentity& unit);

// A unit being handled, as its marker keeps it.
struct PendingUnit {
  std::string run;
  std::string key;
};

class StationLog {
 public:
  // The log at path (a .csv of the same name beside it, a folder <path>.pending for the
  // markers); nothing is made yet.
  explicit StationLog(std::string path);

  const std::string& path() const { return path_; }
  std::string csvPath() const;
  std::string pendingFolder() const { return path_ + ".pending"; }

  // Whether the log, its summary and the marker folder can be written: made when missing
  // (the log 0600, the folder 0700); kFile with the path and errno's name in path otherwise.
  [[nodiscard]] Status Prepare();
  // Appends the verdict's line to the log and to the summary, each in one write with O_APPEND
  // and flushed to the disk before it answers, so that a crash leaves each line whole or
  // absent.
  [[nodiscard]] Status Append(const UnitVerdict& verdict);

  // A marker for a unit taken up, removed once its line is in the log.
  [[nodiscard]] Status Mark(const PendingUnit& unit);
  void Unmark(const std::string& run);
  [[nodiscard]] std::vector<PendingUnit> Pending() const;

  // Every run the log holds, with its unit key and whether it passed, in the order written; a
  // line cut short or not JSON is left out.
  struct Logged {
    std::string run;
    std::string key;
    bool pass = false;
    std::string fingerprintAfter;
  };
  [[nodiscard]] std::vector<Logged> Read() const;

 private:
  std::string path_;
  std::mutex appending_;  // units end on threads of their own
};

// The counts of a log: units (each counted once, by its last verdict), PASS, FAIL by reason,
// the median time per unit.
struct StationCounts {
  size_t records = 0;  // lines read
  size_t units = 0;
  size_t pass = 0;
  size_t fail = 0;
  std::map<std::string, size_t> failReasons;  // FailureReason -> units
  std::chrono::milliseconds medianTime{0};
  size_t unreadable = 0;  // lines that are not whole JSON objects
};
// kFile when the log cannot be read.
[[nodiscard]] Result<StationCounts> CountStationLog(const std::string& path);

// Where each verdict goes besides the log: the systemd journal, as one structured entry with
// a fixed MESSAGE_ID; tests hand in their own.
class StationJournal {
 public:
  virtual ~StationJournal() = default;
  // Each field as NAME=value, MESSAGE_ID first.
  virtual void Send(const std::vector<std::string>& fields) = 0;
};
inline constexpr const char* kStationMessageId = "4f1c6a2e9b7d4e0a8c35d1f2a6b9e0c7";
// The journal entry's fields for a verdict.
[[nodiscard]] std::vector<std::string> JournalFields(const UnitVerdict& verdict);
// The systemd journal (sd_journal_send); a journal that takes nothing where the program was
// built without libsystemd.
[[nodiscard]] std::unique_ptr<StationJournal> SystemJournal();

}  // namespace touch
