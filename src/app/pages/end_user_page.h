// The end-user pages ('General', 'Performance Config', 'Second Display'): Auto Detect and
// Link, calibration, the five user sliders with Apply, and the display buttons. Plain C++:
// the window forwards its control events here, touchctl drives the same object over a MapForm.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/pages/form.h"
#include "app/pages/operations.h"
#include "common/result.h"
#include "device/controller.h"
#include "model/codec.h"
#include "model/sliders.h"
#include "ops/display_choices.h"
#include "ops/end_user_texts.h"
#include "ops/session.h"
#include "ops/user_settings_change.h"

namespace touch {

// Locked until Auto Detect reaches a controller.
inline constexpr std::array<std::string_view, 8> kEndUserButtons{
    "Button16",     "Button17",     "Button18",     "SpeedButton1",
    "SpeedButton2", "SpeedButton3", "SpeedButton4", "SpeedButton5"};

// The display buttons, in the order of kDisplayChoices.
inline constexpr std::array<std::string_view, kDisplayChoices.size()> kDisplayButtonControls{
    "SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4", "SpeedButton5"};

// Where the checksum verdict is shown: beside "CheckSum :" on the engineering page, and
// beside the firmware version on the end-user page.
inline constexpr std::string_view kChecksumLabel = "Label177";
inline constexpr std::string_view kEndUserChecksumLabel = "Label181";

class EndUserPage {
 public:
  EndUserPage(Session& session, Form& form, ParameterOperations& operations);

  // Auto Detect: probes kProbeTable, reads the parameter area, shows checksum and version,
  // unlocks the page. No controller: kNoDevice without words, nothing shown (a device that exists
  // but cannot be opened is explained in a message box). Failed transfers: a message,
  // pages, image and grid as they were.
  [[nodiscard]] Status Button15Click();
  // "Read" of the end-user page: the parameter row's Read, with the checksum verdict also
  // beside the firmware version (Label181).
  [[nodiscard]] Status Button16Click();
  // Link: tests the ids typed into Edit172/Edit173 and keeps them.
  [[nodiscard]] Status Button11Click();
  // Calibration: sends Calibrate and starts the TimerRR countdown. The outcome is shown in
  // Label178; the error's message carries the reason for callers without the label.
  [[nodiscard]] Status Button12Click();
  void TimerRRTimer();

  // index 1..5: the track bar's edit shows its position.
  void TrackBarChange(int index);
  // number 19..28: "<" (odd) and ">" (even) of track bars 1..5.
  void StepButtonClick(int number);
  void StepButtonMouseDown(int number);
  void StepButtonMouseUp(int number);
  void Timer1Timer();

  // Apply: Erase, Set, Burn with display assignment 0, then the 5000 ms pause.
  [[nodiscard]] Status Button18Click();
  // Display buttons, index 1..5 (kDisplayChoices).
  [[nodiscard]] Status SpeedButtonClick(int index);

  // A plug event: the controller read before is gone or another came. What was read of it
  // (the shared image, the version and checksum shown) is forgotten and the page locks until
  // Auto Detect reads the controller again.
  void ForgetController();
  // A job of the window read the whole area back (the update's check): the page is unlocked
  // as after Auto Detect.
  void Unlock() { SetEndUserButtonsEnabled(true); }

  // The checksum of the last Auto Detect that read it (nullopt before).
  const std::optional<ChecksumResult>& lastChecksum() const { return lastChecksum_; }

 private:
  enum class Calibration { kIdle, kRunning, kFailed };

  void SetEndUserButtonsEnabled(bool enabled);
  void ShowChecksum(const ChecksumResult& result);
  // The end-user settings as the page shows them, typed: the five sliders (or, where the view
  // lets a page edit count, that edit), the right-click switch and the mode. A text that is
  // not a number is shown and refused.
  [[nodiscard]] Result<UserSettingsChange> PageChange();
  // The change written by the Apply job over the area it reads from the controller (backup,
  // Erase, Set, Burn, read-back); the pages then show what the controller holds. Shows what
  // went wrong; the caller shows success. written: the block reached the controller (Set
  // succeeded), whatever became of Burn. A requested write always writes, but Apply over a
  // controller changed since the page was read asks first (No: kDeclined, nothing sent, the
  // page shows what the controller holds).
  [[nodiscard]] Status ApplyChange(const UserSettingsChange& change, bool* written);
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
