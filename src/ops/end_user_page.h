// The end-user pages ('General', 'Performance Config', 'Second Display'): Auto Detect and
// Link, calibration, the five user sliders with Apply, and the display buttons. Plain C++:
// the window forwards its control events here, touchctl drives the same object over a MapForm.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "device/controller.h"
#include "model/codec.h"
#include "model/form.h"
#include "model/sliders.h"
#include "ops/operations.h"
#include "ops/session.h"

namespace touch {

// Locked until Auto Detect reaches a controller.
inline constexpr std::array<std::string_view, 8> kEndUserButtons{
    "Button16",     "Button17",     "Button18",     "SpeedButton1",
    "SpeedButton2", "SpeedButton3", "SpeedButton4", "SpeedButton5"};

// The 'Second Display' cross: what each button does to the mode byte.
struct DisplayButton {
  std::string_view control;           // "SpeedButton3"
  std::string_view caption;           // "Second Display\n(Right)"
  std::string_view cliName;           // touchctl --display value: "right"
  bool mouseMode;                     // RadioButton4 checked (true) or RadioButton3 (false)
  std::optional<uint8_t> assignment;  // new display assignment byte; nullopt keeps it
};

inline constexpr uint32_t kDisplayVendorId = 10147;
inline constexpr std::string_view kNoSecondDisplayController =
    "No touch controller that supports a second display answered. Check that the touch "
    "screen's USB cable is plugged in and try again; nothing was changed.";

inline constexpr std::array<DisplayButton, 5> kDisplayButtons{{
    {.control = "SpeedButton1",
     .caption = "Main Display",
     .cliName = "main",
     .mouseMode = true,
     .assignment = std::nullopt},
    {.control = "SpeedButton2",
     .caption = "Second Display\n(Up)",
     .cliName = "up",
     .mouseMode = false,
     .assignment = 0x10},
    {.control = "SpeedButton3",
     .caption = "Second Display\n(Right)",
     .cliName = "right",
     .mouseMode = false,
     .assignment = 0x20},
    {.control = "SpeedButton4",
     .caption = "Second Display\n(Down)",
     .cliName = "down",
     .mouseMode = false,
     .assignment = 0x30},
    {.control = "SpeedButton5",
     .caption = "Second Display\n(Left)",
     .cliName = "left",
     .mouseMode = false,
     .assignment = 0x40},
}};

// Calibration status texts of Label178 ("\n" is a line break in the label).
inline constexpr std::string_view kStatusNormal =
    "Status : Normal \nPress the button to calbriate touch panel";
inline constexpr std::string_view kStatusCalibrating =
    "Status : Calbration \nPlease do not touch the screen for 3 seconds";
// How long the user keeps off the screen while the controller calibrates.
inline constexpr int kCalibrationSeconds = 3;
inline constexpr std::string_view kStatusNotFound = "Status : Connection Failed Device not found";
inline constexpr std::string_view kStatusFailureNotice =
    "Status : Connection Failed \nPress check the USB connection";

// What Apply waits after Burn before it says it is finished.
inline constexpr std::chrono::milliseconds kApplySettleTime{5000};
inline constexpr std::string_view kApplyFinished = "Update firmware parameters finish !";
inline constexpr std::string_view kLinkFailed = "Connecting Fail !, please check PID/VID value !";
inline constexpr std::string_view kLinkOk = "Connecting OK !";

// Where the checksum verdict is shown: beside "CheckSum :" on the engineering page, and
// beside the firmware version on the end-user page.
inline constexpr std::string_view kChecksumLabel = "Label177";
inline constexpr std::string_view kEndUserChecksumLabel = "Label181";

// Puts a slider at value (held within its range); its edit and the page edit that carries
// the same byte show the position. For forms nobody looks at (touchctl), where no view
// decides which of the two is in front.
void ShowSlider(Form& form, const SliderSpec& slider, int value);

class EndUserPage {
 public:
  EndUserPage(Session& session, Form& form, ParameterOperations& operations);

  // Auto Detect: probes kProbeTable, reads the parameter area, shows checksum and version,
  // unlocks the page. No controller: code kNoDevice, nothing shown (a device that exists
  // but cannot be opened is explained in a message box). Failed transfers: a message,
  // pages, image and grid as they were.
  [[nodiscard]] OpResult Button15Click();
  // "Read" of the end-user page: the parameter row's Read, with the checksum verdict also
  // beside the firmware version (Label181).
  [[nodiscard]] OpResult Button16Click();
  // Link: tests the ids typed into Edit172/Edit173 and keeps them.
  [[nodiscard]] OpResult Button11Click();
  // Calibration: sends Calibrate and starts the TimerRR countdown. The outcome is shown in
  // Label178; message carries the reason of a failure for callers without the label.
  [[nodiscard]] OpResult Button12Click();
  void TimerRRTimer();

  // index 1..5: the track bar's edit shows its position.
  void TrackBarChange(int index);
  // number 19..28: "<" (odd) and ">" (even) of track bars 1..5.
  void StepButtonClick(int number);
  void StepButtonMouseDown(int number);
  void StepButtonMouseUp(int number);
  void Timer1Timer();

  // Apply: Erase, Set, Burn with display assignment 0, then the 5000 ms pause.
  [[nodiscard]] OpResult Button18Click();
  // Display buttons, index 1..5 (kDisplayButtons).
  [[nodiscard]] OpResult SpeedButtonClick(int index);

  // The checksum of the last Auto Detect that read it (nullopt before).
  const std::optional<ChecksumResult>& lastChecksum() const { return lastChecksum_; }

 private:
  enum class Calibration { kIdle, kRunning, kFailed };

  void SetEndUserButtonsEnabled(bool enabled);
  void ShowChecksum(const ChecksumResult& result);
  // Erase, Set and Burn over one open link; Burn only after every block was accepted.
  // Shows what went wrong; the caller shows success. written: the block reached the
  // controller (Set succeeded), whatever became of Burn.
  [[nodiscard]] OpResult WriteParameters(bool* written);
  // Encodes the pages into a scratch image: a text that is not a number is reported
  // before anything is erased.
  [[nodiscard]] OpResult CheckPagesEncode();
  // RadioButton1..4, to undo a mode change that never reached the controller.
  std::array<bool, 4> SaveMode() const;
  void RestoreMode(const std::array<bool, 4>& saved);

  Session& s_;
  Form& form_;
  ParameterOperations& ops_;

  // Calibration notice and press-and-hold are separate so that neither can strand the other.
  Calibration calibration_ = Calibration::kIdle;
  int countdown_ = 0;
  int repeatCode_ = 0;
  std::optional<ChecksumResult> lastChecksum_;
};

}  // namespace touch
