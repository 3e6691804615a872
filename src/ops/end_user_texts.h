// The end-user settings' own sentences and pauses, shared by the window and touchctl.
#pragma once

#include <chrono>
#include <string_view>

namespace touch {

// Calibration status texts ("\n" is a line break where the window shows them).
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

}  // namespace touch
