// Calibration and its three-second notice in Label178.
#include <string>

#include "app/pages/end_user_page.h"
#include "app/pages/messages.h"
#include "ops/controller_jobs.h"

namespace touch {

namespace {

constexpr std::string_view kStatusLabel = "Label178";

void ShowStatus(Form& form, std::string_view text, Colour colour) {
  form.SetText(kStatusLabel, text);
  form.SetColour(kStatusLabel, colour);
}

}  // namespace

Status EndUserPage::Button12Click() {
  calibration_ = Calibration::kIdle;
  if (Status sent = Calibrate(s_); !sent) {
    // A command that never reached the controller started no calibration: asking the user
    // to keep off the screen would be wrong, so it counts as a lost connection.
    calibration_ = Calibration::kFailed;
    countdown_ = 1;
    ShowStatus(form_, NotOpened(sent.error()) ? kStatusNotFound : kStatusFailureNotice,
               Colour::kRed);
    return Worded(sent.error());
  }
  calibration_ = Calibration::kRunning;
  countdown_ = kCalibrationSeconds;
  ShowStatus(form_, kStatusCalibrating, Colour::kBlue);
  form_.SetEnabled("TimerRR", true);
  return {};
}

void EndUserPage::TimerRRTimer() {
  --countdown_;
  switch (calibration_) {
    case Calibration::kRunning:
      if (countdown_ > 0) {
        ShowStatus(form_, kStatusCalibrating, Colour::kBlue);
      } else {
        ShowStatus(form_, kStatusNormal, Colour::kWindowText);
      }
      break;
    case Calibration::kFailed:
      ShowStatus(form_, kStatusFailureNotice, Colour::kRed);
      break;
    case Calibration::kIdle:
      break;
  }
  if (countdown_ <= 0) {
    countdown_ = 0;
    calibration_ = Calibration::kIdle;
    form_.SetEnabled("TimerRR", false);
  }
}

}  // namespace touch
