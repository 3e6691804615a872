#include "app/pages/firmware_page.h"

#include <filesystem>
#include <utility>

#include "device/result_codes.h"
#include "firmware/image_builder.h"

namespace touch {

namespace {

constexpr const char* kUpdateCaption = "Update Firmware";
constexpr const char* kConnectCaption = "Connect";

// An operation's own button is off while it runs; that is all that stops a second click.
class ButtonBusy {
 public:
  ButtonBusy(Form& form, const char* button) : form_(form), button_(button) {
    form_.SetEnabled(button_, false);
  }
  ~ButtonBusy() { form_.SetEnabled(button_, true); }
  ButtonBusy(const ButtonBusy&) = delete;
  ButtonBusy& operator=(const ButtonBusy&) = delete;

 private:
  Form& form_;
  const char* button_;
};

OpResult Failed(Form& form, uint8_t code, std::string message) {
  form.ShowMessage(message);
  return OpResult{.code = code, .message = std::move(message)};
}

// A path field still empty: the user has a choice to make, nothing failed.
OpResult Choose(Form& form, const char* advice) {
  form.ShowWarning(advice);
  return OpResult{.code = kBadArgument, .message = advice};
}

}  // namespace

void FirmwarePage::Pick(const char* filter, const char* edit) {
  if (const auto path = form_.PickFile(filter)) form_.SetText(edit, *path);
}

void FirmwarePage::Button5Click() { Pick(kFwFilter, "Edit169"); }
void FirmwarePage::Button6Click() { Pick(kParFilter, "Edit170"); }
void FirmwarePage::Button9Click() { Pick(kBinFilter, "Edit171"); }
void FirmwarePage::Button13Click() { Pick(kBinFilter, "Edit174"); }

OpResult FirmwarePage::Button7Click() {
  ButtonBusy busy(form_, "Button7");
  // Both inputs are checked before the save dialog asks where the image goes.
  for (const auto& [edit, advice] :
       {std::pair{"Edit169", kChooseProgramFile}, std::pair{"Edit170", kChooseParameterFile}}) {
    if (form_.Text(edit).empty()) return Choose(form_, advice);
  }
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec)
    return Failed(form_, kBadArgument,
                  "The current directory cannot be found: " + ec.message() + ".");
  const std::optional<std::string> output =
      form_.PickSaveFile(kBinFilter, (cwd / kGeneratedImageName).string());
  if (!output) return {};  // the user changed their mind
  const GenerateResult generated =
      GenerateFirmwareFile(form_.Text("Edit169"), form_.Text("Edit170"), *output);
  const std::string message = generated.ok ? *output + " generated!" : generated.message;
  if (generated.ok) {
    form_.ShowInformation(message);
  } else {
    form_.ShowMessage(message);
  }
  return OpResult{.code = generated.ok ? kOk : kBadArgument, .message = message};
}

OpResult FirmwarePage::Button8Click() {
  ButtonBusy busy(form_, "Button8");
  const std::string failed = EnterBootLoader(s_.link);
  if (failed.empty()) return {};
  return Failed(form_, failed.starts_with(kNoUsbDevice) ? kNoDevice : kTransferFailed, failed);
}

OpResult FirmwarePage::Button10Click() {
  ButtonBusy busy(form_, "Button10");
  if (form_.Text("Edit171").empty()) return Choose(form_, kChooseImageFile);
  return FindAndCopy(form_.Text("Edit171"), false);
}

OpResult FirmwarePage::Button14Click() {
  ButtonBusy busy(form_, "Button14");
  if (form_.Text("Button14") == kUpdateCaption) {
    // The controller waits in its boot loader: choosing the file now and pressing again works.
    if (form_.Text("Edit174").empty()) return Choose(form_, kChooseImageFile);
    OpResult result = FindAndCopy(form_.Text("Edit174"), true);
    form_.SetText("Button14", kConnectCaption);  // a finished scan always starts over
    connectTime_.reset();
    return result;
  }
  const std::string failed = EnterBootLoader(s_.link, [this] {
    connectTime_ = clock_.Now();
    form_.Wait(kAfterEntryWait, "The controller restarts into its boot loader");
    form_.SetText("Button14", kUpdateCaption);
  });
  if (failed.empty()) return {};
  return Failed(form_, failed.starts_with(kNoUsbDevice) ? kNoDevice : kTransferFailed, failed);
}

OpResult FirmwarePage::FindAndCopy(const std::string& imagePath, bool updateFirmware) {
  OpResult result;
  const CollectedVolumes collected = CollectVolumes(finder_, clock_, form_);
  for (const std::string& problem : collected.problems) {
    form_.ShowMessage(problem);
    result = OpResult{.code = kNoDevice, .message = problem};
  }
  bool found = false;
  for (const Volume& volume : collected.volumes) {
    form_.AppendLine(
        "Memo1", volume.label.empty() ? volume.mountPoint : volume.mountPoint + " " + volume.label);
    if (!IsBootLoaderLabel(volume.label)) continue;
    found = true;
    const CopyOutcome copied = CopyImageToDisk(imagePath, volume.mountPoint, method);
    form_.AppendLine("Memo1", imagePath);
    form_.AppendLine("Memo1", copied.targetPath);
    if (!copied.ok) {
      const std::string message = "NG\n" + copied.reason;
      form_.ShowMessage(message);
      result = OpResult{.code = kTransferFailed, .message = message};
      continue;
    }
    finder_.AfterCopy(volume);
    if (!updateFirmware) {
      form_.ShowInformation("OK");
      continue;
    }
    // Without a recorded entry (the caption was set some other way) the controller gets the full
    // time.
    const auto now = clock_.Now();
    const auto rest = RemainingSettleTime(connectTime_.value_or(now), now);
    if (rest.count() > 0) form_.Wait(rest, "The controller restarts with the new firmware");
    form_.ShowInformation("Update firmware finish !");
  }
  // The list of volumes looked at goes to a box no view shows, so without this a missing disk
  // would end the update with no word at all.
  if (!found && collected.problems.empty()) {
    const std::string message =
        "No boot-loader disk was found (no mounted volume is labelled \"CRP DISABLD\"): press "
        "Connect to restart the controller into its boot loader, then try again.";
    form_.ShowMessage(message);
    result = OpResult{.code = kNoDevice, .message = message};
  }
  return result;
}

}  // namespace touch
