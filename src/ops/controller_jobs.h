// The jobs on the controller besides writing parameters: Auto Detect, Restore Defaults,
// calibration and the register tools. Each takes typed values and answers with a Result whose
// error names the step that failed and its result code; the window's handlers and touchctl's
// commands only turn that into words and controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "ops/controller_service.h"
#include "ops/jobs.h"

namespace touch {

// The controller could not be opened at all (nothing there, no permission, or the open
// failed): nothing was sent.
[[nodiscard]] bool NotOpened(const Error& error);

// Auto Detect's probe: every known controller in turn; the link keeps the ids of the last one
// that opened and the job answers its variant. When none opened but one was found and refused,
// the link keeps that one's ids and the job fails as opening it fails; when nothing is there at
// all it fails with kNoDevice and kNoneAnswered. A link that still opens with the
// last row's ids answers variant 0.
[[nodiscard]] Result<int> FindController(ControllerService service);

struct Detected {
  int variant = 0;
  ParameterRead read;  // the area and its checksum verdict
  // Bank 0, read on its own after the area: a failure here leaves the area read.
  RegisterBank bank{};
  Status bankRead;
};
// Auto Detect: FindController, then, over one link, the area with its checksum words and
// register bank 0.
[[nodiscard]] Result<Detected> AutoDetect(ControllerService service);

struct DefaultsRequest {
  BackupRequest backup;  // its area is the job's to fill in
  // Read the area again after the command, in the same link session, so that what the
  // controller now holds can be shown (the end-user views do; the engineering pages show the
  // values from before, and touchctl only says the command went).
  bool readBack = false;
};
struct DefaultsRestored {
  // The area as it stood before the restore (the window shows it on its pages), or why it
  // could not be read.
  Result<ParameterImage> before = Error{ErrorKind::kTransfer, {}};
  std::string backupPath;  // "" when none was taken
  // With readBack: the area as the controller holds it after the command, or why it could not
  // be read (the command went all the same).
  std::optional<Result<ParameterImage>> after;
};
// Restore Defaults over one link: the area is read first and is the backup; then the command.
// A read that fails ends the job before anything is sent when a backup is to be taken; without
// one the command still goes and the result tells the failed read.
[[nodiscard]] Result<DefaultsRestored> RestoreDefaults(ControllerService service,
                                                       const DefaultsRequest& request,
                                                       JobSink& sink);

// Calibration: the command only; the panel then needs kCalibrationSeconds untouched.
[[nodiscard]] Status Calibrate(ControllerService service);

// The register tools on bank 0 (addresses from RegisterAddress).
[[nodiscard]] Result<uint8_t> ReadRegister(ControllerService service, uint16_t address);
[[nodiscard]] Status WriteRegister(ControllerService service, uint16_t address, uint8_t value);
[[nodiscard]] Result<RegisterBank> ReadRegisterBank(ControllerService service);

}  // namespace touch
