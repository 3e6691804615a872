// One parameter set onto many controllers, one after the other, each on its own link: per
// unit a backup, the write, the read-back and compare (the write job), and a record of what
// happened, whatever happened to the units before it.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/chid_device.h"
#include "device/identity.h"
#include "ops/jobs.h"

namespace touch {

enum class UnitOutcome { kWritten, kUnchanged, kDryRun, kFailed };

struct UnitRecord {
  ControllerIdentity unit;  // version and fingerprint as found before
  std::string versionAfter;
  std::string fingerprintAfter;
  UnitOutcome outcome = UnitOutcome::kFailed;
  // What failed (the link, the read before, the write or the read after it): its kind and
  // facts, for the front end's words; empty when nothing failed.
  std::optional<Error> failure{};
  std::string backupPath;  // "" when none was taken (also when the write failed after it)
  // With kDryRun: what the unit holds and the reports the write would send.
  ParameterImage held{};
  std::vector<std::vector<uint8_t>> plannedReports;
  bool correct() const { return outcome != UnitOutcome::kFailed; }
};

struct ProvisionRequest {
  ParameterImage image{};  // its Set block is written
  uint8_t target = 0;
  BackupRequest backup;  // area is filled in per unit
  WriteMode mode;
  ReportObserver observer;  // sees every report of every unit (--trace); may be empty
};

// Provisions one unit over a link of its own to unit.path with the unit's ids.
[[nodiscard]] UnitRecord ProvisionUnit(HidTransport& transport, const ControllerIdentity& unit,
                                       const ProvisionRequest& request, JobSink& sink);

// The version text and fingerprint of what a unit holds, from its Set block (the record's
// before and after).
void UnitHolding(std::span<const uint8_t> set, std::string& version, std::string& fingerprint);

// One field of a CSV record: quoted (quotes doubled) when it holds a comma, quote or line break.
[[nodiscard]] std::string CsvField(const std::string& text);

// "written", "unchanged", "dry-run", "failed".
[[nodiscard]] const char* OutcomeName(UnitOutcome outcome);

enum class ReportFormat { kJson, kCsv, kJunit };
// By the file's extension (.json, .csv, .xml); nullopt for any other.
[[nodiscard]] std::optional<ReportFormat> ReportFormatOf(const std::string& path);
// The front end's words for a unit's failure, the report's message.
using FailureWords = std::function<std::string(const Error& failure)>;
// One record per unit: port, serial, ids, version before and after, fingerprint, result,
// message (and path and backup). setName names the set in the report.
[[nodiscard]] std::string ProvisionReport(const std::vector<UnitRecord>& records,
                                          ReportFormat format, const std::string& setName,
                                          const FailureWords& words);

}  // namespace touch
