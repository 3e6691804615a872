// Firmware update and image generation as the window's buttons drive them:
// 'Performance Config' (Button13/Edit174, Button14) and 'Switch / FW version'
// (Button5/Edit169, Button6/Edit170, Button7, Button8, Button9/Edit171, Button10).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/pages/form.h"
#include "app/pages/operations.h"
#include "firmware/boot_disk.h"
#include "firmware/clock.h"
#include "firmware/firmware_copy.h"
#include "ops/session.h"
#include "ops/update_job.h"

namespace touch {

inline constexpr const char* kFwFilter = "*.FW|*.FW|*.*|*.*";
inline constexpr const char* kParFilter = "*.PAR|*.PAR|*.*|*.*";
inline constexpr const char* kBinFilter = "*.BIN|*.BIN|*.*|*.*";
// The name Generate offers in the current directory.
inline constexpr const char* kGeneratedImageName = "firmware.bin";
// What Copy and Update Firmware say while the image's path is empty.
inline constexpr const char* kChooseImageFile = "Choose a full binary file (*.bin) first.";

inline constexpr const char* kUpdateAnyway = "Update anyway";
// Asked (No the default) when the parameter area could not be read for the backup.
inline constexpr const char* kEnterWithoutBackup = "Enter the boot loader without a backup?";
// The engineering Connect when the controller already waits in its boot loader.
inline constexpr const char* kEngineeringConnectInBootLoader =
    "The controller is already in its boot loader (a \"CRP DISABLD\" disk is present): Copy "
    "the image to it.";
inline constexpr const char* kCancel = "Cancel";

// The end-user status line while a boot-loader disk is present, and right after Connect.
inline constexpr const char* kBootLoaderStatus =
    "Controller: in its boot loader (a \"CRP DISABLD\" disk is present). Press \"Update "
    "Firmware\" to copy the image.";
inline constexpr const char* kAfterConnectStatus =
    "Controller: restarting into its boot loader. Press \"Update Firmware\" to copy the image.";

// Where the end-user update stands; Button14 shows it ("Connect" or "Update Firmware").
enum class UpdateState {
  kConnect,       // nothing started: Button14 enters the boot loader
  kRestarting,    // the entry report went out; the boot loader's disk has not appeared yet
  kInBootLoader,  // the boot loader's disk is there: Button14 copies the image
  kCopying,       // the copy, the restart and the check that the controller came back
};

// Button14's caption for a state (the caption's untranslated source text).
[[nodiscard]] const char* UpdateButtonCaption(UpdateState state);

class FirmwarePage {
 public:
  FirmwarePage(Session& session, Form& form, BootDiskFinder& finder, Clock& clock);

  // File pickers; a cancelled dialog leaves the edit as it was.
  void Button5Click();   // program file   -> Edit169
  void Button6Click();   // parameter file -> Edit170
  void Button9Click();   // image          -> Edit171
  void Button13Click();  // image          -> Edit174

  Status Button7Click();   // Generate <cwd>/firmware.bin from Edit169 and Edit170
  Status Button8Click();   // engineering Connect: enter the boot loader
  Status Button10Click();  // engineering Copy of Edit171 to every boot-loader disk
  Status Button14Click();  // "Connect" or "Update Firmware", by the update's state

  UpdateState state() const { return state_; }
  // Forgets an update under way: Button14 offers Connect again (as after a restart).
  void ResetUpdate();

  // The plug timer's look at the boot loader: while a boot-loader disk is present the status
  // line (control) says so and Button14 offers "Update Firmware". True also while Button14
  // offers it and the disk has not appeared yet (the line keeps what Connect said); false when
  // the status line is the timer's to fill.
  bool ShowBootLoaderState(std::string_view control);

  // The copy method for Button10/Button14 (the window keeps the default).
  CopyMethod method = CopyMethod::kDeleteAndCopy;
  // How long Update Firmware waits for the controller to come back before it checks it.
  std::chrono::seconds verifyWait = kDefaultVerifyWait;
  // Where the status line is ("Controller: ..."); empty: none.
  std::string statusControl = "LabelController";

 private:
  // The window's side of the update: the form's waits, the update's questions as its dialogs,
  // the copy's volumes in Memo1 and its failures in message boxes.
  class FormSink final : public UpdateSink {
   public:
    explicit FormSink(FirmwarePage& page) : page_(page) {}
    void Wait(std::chrono::milliseconds duration, std::string_view what) override;
    void Begins(const UpdateStepInfo& info, int done) override;
    bool UseFailedImage(const ImageCheckResult& checked) override;
    bool GoOnWithoutBackup(const Error& why) override;
    void Seen(const Volume& volume, const Result<CopiedImage>* copied) override;
    void Copied(const DiskCopyReport& report) override;
    void Verified(const VerifyResult& result) override;

    // Before each press: whether an image that cannot be one at all is refused outright (Connect)
    // or left to the copy, which says why (Update Firmware).
    void Press(bool refuseUnusable);
    UpdateStep step = UpdateStep::kCheck;  // the step that ran last
    bool refusedOutright = false;          // the image could not be an image at all
    bool asked = false;                    // the user was asked and said No
    bool shown = false;                    // the failure was already shown

   private:
    FirmwarePage& page_;
    bool refuseUnusable_ = true;
    std::string imagePath_;
  };

  UpdatePlan Plan(const std::string& imagePath) const;
  // Keeps the state and shows it on Button14.
  void SetState(UpdateState state);
  Status Connect();
  Status UpdateFirmware();
  // The engineering Copy: the image to every boot-loader disk, each volume in Memo1.
  Status FindAndCopy(const std::string& imagePath);
  void Pick(const char* filter, const char* edit);
  // The warning for an image that failed a check: true for "Update anyway".
  bool AskUpdateAnyway(const ImageCheckResult& checked);

  Session& s_;
  Form& form_;
  BootDiskFinder& finder_;
  FormSink sink_;
  FirmwareUpdate update_;
  UpdateState state_ = UpdateState::kConnect;
  std::optional<std::string> acceptedImage_;  // the image Connect checked (or the user allowed)
};

}  // namespace touch
