// Firmware update and image generation as the window's buttons drive them:
// 'Performance Config' (Button13/Edit174, Button14) and 'Switch / FW version'
// (Button5/Edit169, Button6/Edit170, Button7, Button8, Button9/Edit171, Button10).
#pragma once

#include <chrono>
#include <optional>

#include "app/pages/form.h"
#include "app/pages/operations.h"
#include "firmware/boot_disk.h"
#include "firmware/clock.h"
#include "firmware/firmware_copy.h"
#include "ops/session.h"

namespace touch {

inline constexpr const char* kFwFilter = "*.FW|*.FW|*.*|*.*";
inline constexpr const char* kParFilter = "*.PAR|*.PAR|*.*|*.*";
inline constexpr const char* kBinFilter = "*.BIN|*.BIN|*.*|*.*";
// The name Generate offers in the current directory.
inline constexpr const char* kGeneratedImageName = "firmware.bin";
// What Copy and Update Firmware say while the image's path is empty.
inline constexpr const char* kChooseImageFile = "Choose a full binary file (*.bin) first.";

class FirmwarePage {
 public:
  FirmwarePage(Session& session, Form& form, BootDiskFinder& finder, Clock& clock)
      : s_(session), form_(form), finder_(finder), clock_(clock) {}

  // File pickers; a cancelled dialog leaves the edit as it was.
  void Button5Click();   // program file   -> Edit169
  void Button6Click();   // parameter file -> Edit170
  void Button9Click();   // image          -> Edit171
  void Button13Click();  // image          -> Edit174

  OpResult Button7Click();   // Generate <cwd>/firmware.bin from Edit169 and Edit170
  OpResult Button8Click();   // engineering Connect: enter the boot loader
  OpResult Button10Click();  // engineering Copy of Edit171 to every boot-loader disk
  OpResult Button14Click();  // "Connect" or "Update Firmware", by Button14's caption

  // The copy method for Button10/Button14 (the window keeps the default).
  CopyMethod method = CopyMethod::kDeleteAndCopy;

 private:
  OpResult FindAndCopy(const std::string& imagePath, bool updateFirmware);
  void Pick(const char* filter, const char* edit);

  Session& s_;
  Form& form_;
  BootDiskFinder& finder_;
  Clock& clock_;
  std::optional<std::chrono::steady_clock::time_point> connectTime_;
};

}  // namespace touch
