// Bringing a saved parameter area back onto the controller: Erase, Set of the first 512
// bytes, the register bank through register writes, Burn, then a read-back that names every
// byte the controller does not hold as saved. Bytes 512 to 1023 and 1280 to 1535 cannot be
// written at all: when they differ, the read-back names them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "device/controller.h"
#include "device/waiter.h"
#include "ops/controller_service.h"
#include "ops/jobs.h"

namespace touch {

struct ByteDifference {
  size_t offset = 0;
  uint8_t wanted = 0;
  uint8_t found = 0;
  bool operator==(const ByteDifference&) const = default;
};

// Whether restore can write the byte at this offset of the area: the Set block and the bank.
[[nodiscard]] bool RestoreWritesByte(size_t offset);

// Every offset at which the two areas differ, in order.
[[nodiscard]] std::vector<ByteDifference> DifferingBytes(const ParameterImage& wanted,
                                                         const ParameterImage& found);

// "byte 522 (0x20A) is 00, not AB; byte 1050 (0x41A) is 30, not 3C" for at most the first
// limit differences, then how many more.
[[nodiscard]] std::string DifferencesText(const std::vector<ByteDifference>& differences,
                                          size_t limit = 16);

// Whether found (what a controller holds) is wanted byte for byte; else kMismatch naming each
// byte that differs, led by who ("After the restore the controller"), and whether restore
// could have written it. The one verdict on a restore, before it and after it.
[[nodiscard]] Status CompareWithRestored(const ParameterImage& wanted, const ParameterImage& found,
                                         const std::string& source, const std::string& who);

// Writes wanted back (source names it in messages) and reads the area again. backupPath is
// the backup taken before ("" for none): a step after Erase that fails names it. Fails with
// kMismatch, naming each byte, when the read-back differs from wanted.
[[nodiscard]] Status RestoreArea(ControllerService service, const ParameterImage& wanted,
                                 const std::string& source, const std::string& backupPath,
                                 Waiter& sink);

struct RestoreRequest {
  ParameterImage wanted{};  // the backup's bytes
  std::string source;       // where they came from (messages name it)
  BackupRequest backup;     // what the controller holds first; its area is the job's to fill in
  WriteMode mode;           // ifChanged: leave alone a controller that reads as the backup
  // How many of wanted's bytes the source held (a file cut short and padded): bytes past it,
  // and past the Set block, are kept as the controller holds them.
  size_t fileBytes = kImageSize;
};
struct Restored {
  // The controller already held every byte restore writes: nothing was backed up or sent.
  bool unchanged = false;
  // A dry run: what the controller holds, what it would hold and the reports it would take.
  bool dryRun = false;
  ParameterImage meant{};
  std::vector<std::vector<uint8_t>> plannedReports;
  std::string backupPath;  // "" when none was taken
  ParameterImage held{};   // the area as it stood before
  ParameterImage after{};  // the area as read back at the end (held when nothing was sent)
};
// The one restore both front ends run, over one link: the area is read first; a controller
// that holds the backup already is left alone only with request.mode.ifChanged; then the backup of
// what it holds, RestoreArea and its read-back.
[[nodiscard]] Result<Restored> RestoreBackup(ControllerService service,
                                             const RestoreRequest& request, JobSink& sink);

}  // namespace touch
