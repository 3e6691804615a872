/*
 * Provisions one controller at a time and reports on a batch. ProvisionUnit opens the unit's link
 * and reads its parameter area, recording the version and fingerprint it held. It then hands the
 * write to WriteParameters through a BackupNoted sink that remembers the backup path. Last, it
 * reads the Set block again to record what the unit holds afterwards. ProvisionReport turns the
 * UnitRecords into JSON, CSV or JUnit XML, and ReportFormatOf picks the format from a file name's
 * suffix.
 */
#include "ops/provision.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/xml_text.h"
#include "device/link.h"
#include "model/codec.h"

namespace touch {
namespace {

// Drops trailing spaces and NULs only: "AB " followed by two NULs becomes "AB", while leading
// spaces stay.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// Passes everything on, and keeps the path of the backup the write made: a write that fails
// after it answers only its error, and the unit's record still names the backup.
class BackupNoted final : public JobSink {
 public:
  explicit BackupNoted(JobSink& inner) : inner_(inner) {}
  void Wait(std::chrono::milliseconds duration, std::string_view what) override {
    inner_.Wait(duration, what);
  }
  void Reached(WriteStep step) override { inner_.Reached(step); }
  // Only the latest path is kept if BackedUp arrives more than once.
  void BackedUp(const std::string& path) override {
    path_ = path;
    inner_.BackedUp(path);
  }
  bool Ask(const Question& question) override { return inner_.Ask(question); }
  const std::string& path() const { return path_; }

 private:
  JobSink& inner_;
  std::string path_;
};

}  // namespace

// Quotes a field only when it holds a comma, quote or line break, doubling each quote inside:
// a"b,c becomes "a""b,c".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// The version comes from a zero-filled image holding at most image.size() bytes of set, so a
// shorter span leaves the rest zero; the fingerprint is taken from set itself, not the padded
// image.
void UnitHolding(std::span<const uint8_t> set, std::string& version, std::string& fingerprint) {
  ParameterImage image{};
  std::copy_n(set.begin(), std::min(set.size(), image.size()), image.begin());
  version = Trimmed(FirmwareVersion(image, View::kEngineering));
  fingerprint = ParameterFingerprint(set);
}

// kFailed, and any value outside the listed ones, are named failed.
const char* OutcomeName(UnitOutcome outcome) {
  switch (outcome) {
    case UnitOutcome::kWritten:
      return "written";
    case UnitOutcome::kUnchanged:
      return "unchanged";
    case UnitOutcome::kDryRun:
      return "dry-run";
    case UnitOutcome::kFailed:
      break;
  }
  return "failed";
}

UnitRecord ProvisionUnit(HidTransport& transport, const ControllerIdentity& unit,
                         const ProvisionRequest& request, JobSink& sink) {
  UnitRecord record;
  record.unit = unit;
  DeviceLink link(transport);
  link.LinkVendorId = unit.vendorId;
  link.LinkProductId = unit.productId;
  link.devicePath = unit.path;
  if (request.observer) link.device().SetObserver(request.observer);
  ControllerService service(link, request.target);
  const LinkBracket bracket(link);
  // With no link the record holds only the link error; nothing was read or written.
  if (!bracket.ok()) {
    record.failure = LinkError(link, bracket.result());
    return record;
  }
  // The area as found: the record's "before", the write job's comparison and the backup.
  const DeviceOutcome<ParameterImage> before = service.ReadArea();
  if (!before.ok()) {
    record.failure = DeviceError(link, before, FailedStep::kRead);
    return record;
  }
  // The before values come from the first kSetBlockBytes bytes of the area read.
  UnitHolding(std::span(before.value).first(kSetBlockBytes), record.unit.version,
              record.unit.fingerprint);

  WriteRequest write{.image = request.image, .backup = request.backup, .mode = request.mode};
  // before outlives the write, so the backup can point at it.
  write.backup.area = &before.value;
  BackupNoted noted(sink);
  const Result<Written> written = WriteParameters(service, write, noted);
  // Taken from the sink first, so a write that failed after its backup still names it; a path in a
  // successful result replaces it.
  record.backupPath = noted.path();
  if (written) {
    if (!written->backupPath.empty()) record.backupPath = written->backupPath;
    // unchanged is tested before dryRun, so a result with both flags set reports unchanged.
    record.outcome = written->unchanged ? UnitOutcome::kUnchanged
                     : written->dryRun  ? UnitOutcome::kDryRun
                                        : UnitOutcome::kWritten;
    // Only a dry run keeps the area held and the planned reports in the record.
    if (written->dryRun) {
      record.held = written->held;
      record.plannedReports = written->plannedReports;
    }
  } else {
    record.failure = written.error();
  }
  // What it holds now, whatever happened: a failed write may have left it erased.
  const DeviceOutcome<ParameterSet> after = service.ReadParameterSet();
  if (after.ok()) {
    UnitHolding(after.value, record.versionAfter, record.fingerprintAfter);
  } else if (record.correct()) {
    record.outcome = UnitOutcome::kFailed;
    record.failure = DeviceError(link, after, FailedStep::kReadAfterWrite);
  }
  return record;
}

std::optional<ReportFormat> ReportFormatOf(const std::string& path) {
  // Compares from the end, lowering only ASCII capitals in path: report.JSON gives kJson, and a
  // path shorter than the suffix never matches.
  const auto endsWith = [&path](std::string_view suffix) {
    if (path.size() < suffix.size()) return false;
    return std::equal(suffix.rbegin(), suffix.rend(), path.rbegin(), [](char a, char b) {
      return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
    });
  };
  if (endsWith(".json")) return ReportFormat::kJson;
  if (endsWith(".csv")) return ReportFormat::kCsv;
  if (endsWith(".xml")) return ReportFormat::kJunit;
  // Any other suffix gives no format.
  return std::nullopt;
}

std::string ProvisionReport(const std::vector<UnitRecord>& records, ReportFormat format,
                            const std::string& setName, const FailureWords& words) {
  // Records without a failure get an empty message.
  const auto message = [&words](const UnitRecord& r) {
    return r.failure ? words(*r.failure) : std::string();
  };
  // Counts the records for which correct() is false; it feeds the JSON failed field and the JUnit
  // failures attribute.
  const size_t failed = static_cast<size_t>(
      std::ranges::count_if(records, [](const UnitRecord& r) { return !r.correct(); }));
  switch (format) {
    case ReportFormat::kJson: {
      nlohmann::ordered_json units = nlohmann::ordered_json::array();
      for (const UnitRecord& r : records) {
        units.push_back({{"path", r.unit.path},
                         {"port", r.unit.port},
                         {"serial", r.unit.serial},
                         {"vid", r.unit.vendorId},
                         {"pid", r.unit.productId},
                         {"version_before", r.unit.version},
                         {"version_after", r.versionAfter},
                         {"fingerprint_before", r.unit.fingerprint},
                         {"fingerprint", r.fingerprintAfter},
                         {"result", OutcomeName(r.outcome)},
                         {"message", message(r)},
                         {"backup", r.backupPath}});
      }
      // units here is the number of records; the records themselves go under records.
      const nlohmann::ordered_json report{
          {"set", setName}, {"units", units.size()}, {"failed", failed}, {"records", units}};
      // Bytes read from a controller need not be UTF-8: replaced, never a throw.
      return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    }
    case ReportFormat::kCsv: {
      std::string csv =
          "path,port,serial,vid,pid,version_before,version_after,fingerprint_before,"
          "fingerprint,result,message,backup\n";
      for (const UnitRecord& r : records) {
        for (const std::string& field :
             {r.unit.path, r.unit.port, r.unit.serial, std::to_string(r.unit.vendorId),
              std::to_string(r.unit.productId), r.unit.version, r.versionAfter, r.unit.fingerprint,
              r.fingerprintAfter, std::string(OutcomeName(r.outcome)), message(r), r.backupPath}) {
          // Each field is followed by a comma, and the row's last comma is then overwritten with
          // the newline.
          csv += CsvField(field) + ",";
        }
        csv.back() = '\n';
      }
      return csv;
    }
    // JUnit leaves the switch for the XML below, which any value outside the listed formats also
    // reaches.
    case ReportFormat::kJunit:
      break;
  }
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<testsuite name=\"provision " + XmlText(setName) + "\" tests=\"" +
         std::to_string(records.size()) + "\" failures=\"" + std::to_string(failed) + "\">\n";
  for (const UnitRecord& r : records) {
    // A unit without a port is named by its path.
    const std::string name = r.unit.port.empty() ? r.unit.path : r.unit.port;
    xml += "  <testcase classname=\"provision\" name=\"" + XmlText(name) + "\">\n";
    xml += "    <properties>\n";
    const std::pair<const char*, std::string> properties[] = {
        {"path", r.unit.path},
        {"serial", r.unit.serial},
        {"ids", std::to_string(r.unit.vendorId) + ":" + std::to_string(r.unit.productId)},
        {"version_before", r.unit.version},
        {"version_after", r.versionAfter},
        {"fingerprint", r.fingerprintAfter},
        {"result", OutcomeName(r.outcome)},
        {"backup", r.backupPath}};
    for (const auto& [key, value] : properties) {
      xml +=
          "      <property name=\"" + std::string(key) + "\" value=\"" + XmlText(value) + "\"/>\n";
    }
    xml += "    </properties>\n";
    // Only units that are not correct get a failure element, matching the failures count in the
    // testsuite line.
    if (!r.correct()) xml += "    <failure message=\"" + XmlText(message(r)) + "\"/>\n";
    xml += "  </testcase>\n";
  }
  xml += "</testsuite>\n";
  return xml;
}

}  // namespace touch
