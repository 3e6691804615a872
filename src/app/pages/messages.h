// The window's words for what a job's error leaves to the front end: the one place that says
// how the window's user brings back a backup after a write stopped half way.
#pragma once

#include <string>

#include "common/result.h"
#include "desktop/calibration_job.h"
#include "desktop/compositor_mapping.h"
#include "model/general_settings.h"
#include "ops/restore.h"
#include "ops/station_log.h"

namespace touch {

// Where the write that stopped was started, which decides the remedy the window names.
enum class Remedy {
  kRow,      // the parameter row, Apply or a display button: Load the backup, Set and Burn
  kBackups,  // Undo or the Backups dialog: Restore the backup there
};

// "The controller's stored parameters may now be erased; the backup B holds them as they
// were: ..." with the window's own way of writing it back (or that no backup was made).
[[nodiscard]] std::string MayBeErasedText(const std::string& backupPath, Remedy remedy);

// The error in the window's words: a device step by what the window left as it was and what
// to press next, a write that stopped after Erase with the window's way back.
// A controller that was not found is sent to the Vid and Pid fields only in the views that
// have them; the standard view's user is sent to Auto Detect.
[[nodiscard]] std::string WindowText(const Error& error, Remedy remedy = Remedy::kRow,
                                     View view = View::kEngineering);
// The error, its message in the window's words.
[[nodiscard]] Error Worded(Error error, Remedy remedy = Remedy::kRow,
                           View view = View::kEngineering);

// What an Undo did, for the status bar.
[[nodiscard]] std::string UndoneText();

// A write from the pages over a controller whose parameters changed since the pages were read
// (No is the safe answer), and what No did, for the status bar.
[[nodiscard]] std::string StalePagesQuestion();
[[nodiscard]] std::string StalePagesDeclinedText();

// Link, when nothing answers at the typed ids but a controller answers at others.
[[nodiscard]] std::string OtherIdsQuestion(uint32_t typedVendor, uint32_t typedProduct,
                                           uint32_t vendorId, uint32_t productId);
// "Choose another controller..." when none with the window's ids is attached.
[[nodiscard]] std::string NoControllerToChooseText(uint32_t vendorId, uint32_t productId);
// What the window talks to after the user chose a controller, for the status bar.
[[nodiscard]] std::string ChosenControllerText(const std::string& port);

// A station's unit on its tile: the step it is at ("Burn", "Writing the parameters (Set)").
[[nodiscard]] std::string StationStepText(StationStep step);
// Why a unit got FAIL, in one sentence: "Failed at Burn: a report did not go through; check
// the cable and the fixture."; "" for a PASS.
[[nodiscard]] std::string StationReasonText(const UnitVerdict& verdict);

// Calibration from the Touch Test's targets: kept (where, and whether it is in force now), the
// check touch missed (the calibration in force stays), or the job failed.
[[nodiscard]] std::string CalibrationKeptText(AppliedNow now, double missMm,
                                              const std::string& ruleFile);
[[nodiscard]] std::string CalibrationMissedText(double missMm);
[[nodiscard]] std::string CalibrationFailedText(const Error& error);

// "Map touch to a screen..." under Wayland: the question before anything is written, what was
// done, what its undo did, and a failure of either.
[[nodiscard]] std::string MappingQuestion(const MappingPreview& preview,
                                          const std::string& panelName, const std::string& output);
[[nodiscard]] std::string MappedText(const CompositorMapping& mapping,
                                     const std::string& panelName);
[[nodiscard]] std::string UnmappedText(const WaylandUnmapping& undone,
                                       const std::string& panelName);
[[nodiscard]] std::string MappingFailedText(const Error& error, const std::string& output);
// While a rule is written as root (the mapping's, the calibration's): pkexec may be asking.
inline constexpr const char* kWaitingForPermission =
    "Waiting for permission to change the system's settings";

}  // namespace touch
