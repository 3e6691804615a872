#include "app/pages/firmware_page.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "app/pages/busy_buttons.h"
#include "app/pages/end_user_page.h"
#include "app/pages/held_state.h"
#include "app/pages/messages.h"
#include "firmware/image_builder.h"
#include "words/error_words.h"
#include "words/file_words.h"
#include "words/update_words.h"

namespace touch {

namespace {

// The list of volumes looked at goes to a box no view shows, so without this a missing disk
// would end a copy with no word at all.
constexpr const char* kNoBootDiskFound =
    "No boot-loader disk was found (no mounted volume is labelled \"CRP DISABLD\"): press "
    "Connect to restart the controller into its boot loader, then try again.";

Error Failed(Form& form, Error error) {
  error = Worded(std::move(error));
  form.ShowMessage(error.message);
  return error;
}

// A path field still empty: the user has a choice to make, nothing failed.
Error Choose(Form& form, const std::string& advice) {
  form.ShowWarning(advice);
  return Error{ErrorKind::kBadInput, advice};
}

// What the log says of a parameter file shorter than a whole set.
std::string ZeroFilledText(const std::string& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) {
    return path + " is shorter than " + std::to_string(kImageSize) +
           " bytes: the rest was filled with zeros.";
  }
  return path + " holds " + std::to_string(size) + (size == 1 ? " byte" : " bytes") + ", not " +
         std::to_string(kImageSize) + ": the other " + std::to_string(kImageSize - size) +
         " bytes were filled with zeros.";
}

}  // namespace

const char* UpdateButtonCaption(UpdateState state) {
  return state == UpdateState::kConnect ? "Connect" : "Update Firmware";
}

void FirmwarePage::SetState(UpdateState state) {
  state_ = state;
  form_.SetText("Button14", UpdateButtonCaption(state));
}

void FirmwarePage::ResetUpdate() {
  update_.Start();
  acceptedImage_.reset();
  SetState(UpdateState::kConnect);
}

FirmwarePage::FirmwarePage(Session& session, Form& form, BootDiskFinder& finder, Clock& clock)
    : s_(session),
      form_(form),
      finder_(finder),
      sink_(*this),
      update_(session.link, finder, clock, sink_, session.controllerTarget) {}

void FirmwarePage::Pick(const char* filter, const char* edit) {
  if (const auto path = form_.PickFile(filter)) form_.SetText(edit, *path);
}

void FirmwarePage::Button5Click() { Pick(kFwFilter, "Edit169"); }
void FirmwarePage::Button6Click() { Pick(kParFilter, "Edit170"); }
void FirmwarePage::Button9Click() { Pick(kBinFilter, "Edit171"); }
void FirmwarePage::Button13Click() { Pick(kBinFilter, "Edit174"); }

Status FirmwarePage::Button7Click() {
  const BusyButtons busy(form_, "Button7");
  // Both inputs are checked before the save dialog asks where the image goes.
  for (const auto& [edit, advice] :
       {std::pair{"Edit169", kChooseProgramFile}, std::pair{"Edit170", kChooseParameterFile}}) {
    if (form_.Text(edit).empty()) return Choose(form_, advice);
  }
  for (const auto& [edit, kind] : {std::pair{"Edit169", "program file (*.fw)"},
                                   std::pair{"Edit170", "parameter file (*.par)"}}) {
    const std::string path = form_.Text(edit);
    std::error_code status;
    const bool file = std::filesystem::is_regular_file(path, status);
    if (!file || std::ifstream(path, std::ios::binary).fail()) {
      return Failed(form_, Error{ErrorKind::kBadInput,
                                 std::string("The ") + kind + " '" + path + "' " +
                                     (status ? "cannot be read (" + status.message() + ")"
                                             : "is not a readable file") +
                                     ": choose it with \".\"; nothing was generated."});
    }
  }
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec)
    return Failed(form_, Error{ErrorKind::kFile,
                               "The current directory cannot be found: " + ec.message() + "."});
  const std::optional<std::string> output =
      form_.PickSaveFile(kBinFilter, (cwd / kGeneratedImageName).string());
  if (!output) return {};  // the user changed their mind
  // A parameter file shorter than a whole set is taken as far as it goes, the rest zero, as
  // Load takes it; the page's log and the message say so.
  LoadedSet read;
  const Status generated = GenerateFirmwareFile(form_.Text("Edit169"), form_.Text("Edit170"),
                                                *output, {}, /*padParameters=*/true, &read);
  std::string message = generated.ok() ? *output + " generated!" : ErrorText(generated.error());
  if (generated.ok()) {
    if (read.padded) {
      const std::string filled = ZeroFilledText(form_.Text("Edit170"));
      form_.AppendLine("Memo1", filled);
      message += "\n" + filled;
    }
    form_.ShowInformation(message);
  } else {
    form_.ShowMessage(message);
  }
  if (generated.ok()) return {};
  return Error{generated.kind(), message};
}

Status FirmwarePage::Button8Click() {
  const BusyButtons busy(form_, "Button8");
  const Status entered = EnterBootLoader(s_.link, {}, &form_);
  if (entered) return {};
  // No controller on the bus because it already waits in its boot loader: say so.
  if (entered.kind() == ErrorKind::kNoDevice && BootDiskPresent(finder_)) {
    form_.ShowInformation(kEngineeringConnectInBootLoader);
    return {};
  }
  return Failed(form_, entered.error());
}

Status FirmwarePage::Button10Click() {
  const BusyButtons busy(form_, "Button10");
  if (form_.Text("Edit171").empty()) return Choose(form_, kChooseImageFile);
  return FindAndCopy(form_.Text("Edit171"));
}

Status FirmwarePage::Button14Click() {
  const BusyButtons busy(form_, "Button14");
  return state_ == UpdateState::kConnect ? Connect() : UpdateFirmware();
}

bool FirmwarePage::AskUpdateAnyway(const ImageCheckResult& checked) {
  return form_.Ask(ImageCheckText(checked) +
                       "\n\nUpdating with it may leave the controller without working firmware.",
                   kUpdateAnyway, kCancel);
}

void FirmwarePage::FormSink::Wait(std::chrono::milliseconds duration, std::string_view what) {
  page_.form_.Wait(duration, what);
}

void FirmwarePage::FormSink::Press(bool refuseUnusable) {
  refuseUnusable_ = refuseUnusable;
  step = UpdateStep::kCheck;
  refusedOutright = false;
  asked = false;
  shown = false;
}

void FirmwarePage::FormSink::Begins(const UpdateStepInfo& info, int done) {
  (void)done;
  step = info.step;
}

bool FirmwarePage::FormSink::UseFailedImage(const ImageCheckResult& checked) {
  // A file that cannot be an image at all is refused outright at Connect; at Update Firmware the
  // copy says why it cannot be read and leaves the disk as it was.
  if (checked.failed == ImageCheck::kFile || checked.failed == ImageCheck::kSize) {
    if (refuseUnusable_) {
      refusedOutright = true;
      return false;
    }
    if (checked.failed == ImageCheck::kFile) return true;
  }
  return page_.AskUpdateAnyway(checked);
}

bool FirmwarePage::FormSink::GoOnWithoutBackup(const Error& why) {
  // The area could not be read, or not saved: the user decides, No the default.
  const std::string said = WindowText(why);
  const bool goOn = why.kind != ErrorKind::kFile
                        ? page_.form_.Confirm(said + "\n" + kEnterWithoutBackup)
                        : WriteWithoutBackup(page_.form_, said);
  asked = !goOn;
  return goOn;
}

void FirmwarePage::FormSink::Seen(const Volume& volume, const Result<CopiedImage>* copied) {
  Form& form = page_.form_;
  form.AppendLine(
      "Memo1", volume.label.empty() ? volume.mountPoint : volume.mountPoint + " " + volume.label);
  if (copied == nullptr) return;
  form.AppendLine("Memo1", page_.form_.Text("Edit174"));
  form.AppendLine("Memo1", CopyTargetPath(volume.mountPoint, page_.method));
  if (!copied->ok()) {
    form.ShowMessage("NG\n" + ErrorText(copied->error()));
    shown = true;
  }
}

void FirmwarePage::FormSink::Verified(const VerifyResult& result) {
  // The pages show the controller that came back with the image, as the check read it. (An
  // update that did not go through leaves them as they were: the writes that follow read the
  // controller themselves.)
  if (!result.ok() || !result.checksum || !result.area) return;
  ShowChecksumVerdict(page_.form_, *result.checksum);
  ShowHeldArea(page_.s_, page_.form_, *result.area);
  // What the controller holds is known again, as after Auto Detect or Read (a plug event on
  // the way may have locked the pages).
  for (std::string_view button : kEndUserButtons) page_.form_.SetEnabled(button, true);
  for (std::string_view button : kRowButtons) page_.form_.SetEnabled(button, true);
}

void FirmwarePage::FormSink::Copied(const DiskCopyReport& report) {
  for (const Error& problem : report.problems) page_.form_.ShowMessage(ErrorText(problem));
  if (!report.problems.empty()) shown = true;
}

UpdatePlan FirmwarePage::Plan(const std::string& imagePath) const {
  return UpdatePlan{.imagePath = imagePath,
                    .backup = true,
                    .backupFolder = s_.backupFolder,
                    .diskWait = kDefaultDiskWait,
                    .method = method,
                    .verify = true,
                    .verifyWait = verifyWait};
}

Status FirmwarePage::Connect() {
  update_.Start();
  acceptedImage_.reset();
  const std::string imagePath = form_.Text("Edit174");
  if (imagePath.empty()) return Choose(form_, kChooseImageFile);
  // Everything that can stop the update is checked before the controller leaves the bus.
  sink_.Press(true);
  const Result<UpdateDone> entered =
      RunUpdateSteps(update_, Plan(imagePath), UpdateStep::kCheck, UpdateStep::kEnter);
  if (sink_.step != UpdateStep::kCheck) acceptedImage_ = imagePath;
  if (!entered) {
    switch (sink_.step) {
      case UpdateStep::kCheck:
        if (sink_.refusedOutright) {
          return Choose(form_, ErrorText(entered.error()) +
                                   " Choose the firmware image with \".\"; nothing was sent.");
        }
        return entered.error();
      case UpdateStep::kBackUp:
        // The user chose not to go on without a backup.
        return Error{ErrorKind::kDeclined, WindowText(entered.error())};
      default:
        return Failed(form_, entered.error());
    }
  }
  const bool already = entered->entry == Entry::kAlreadyInBootLoader;
  SetState(already ? UpdateState::kInBootLoader : UpdateState::kRestarting);
  if (!statusControl.empty()) {
    form_.SetText(statusControl, already ? kBootLoaderStatus : kAfterConnectStatus);
  }
  return {};
}

Status FirmwarePage::UpdateFirmware() {
  const std::string imagePath = form_.Text("Edit174");
  // The controller waits in its boot loader: choosing the file now and pressing again works.
  if (imagePath.empty()) return Choose(form_, kChooseImageFile);
  // Reached without Connect (the controller was found in its boot loader), or another file was
  // chosen since: the image is checked here. One that cannot be read fails at the copy, which
  // says why and leaves the disk as it was.
  sink_.Press(false);
  if (acceptedImage_ != imagePath) {
    const Result<UpdateDone> checked =
        RunUpdateSteps(update_, Plan(imagePath), UpdateStep::kCheck, UpdateStep::kCheck);
    if (!checked) return checked.error();
  }
  SetState(UpdateState::kCopying);
  const Result<UpdateDone> done =
      RunUpdateSteps(update_, Plan(imagePath), UpdateStep::kWaitForDisk, UpdateStep::kVerify);
  Status result;
  if (done) {
    form_.ShowInformation(UpdateEventText({.note = UpdateNote::kFinished}) + "\n\n" +
                          UpdatedText(*done->verified));
  } else if (sink_.step == UpdateStep::kWaitForDisk ||
             (sink_.step == UpdateStep::kCopy && done.kind() == ErrorKind::kNoDevice)) {
    std::string message = kNoBootDiskFound;
    if (sink_.shown) {
      message = ErrorText(done.error());
    } else {
      form_.ShowMessage(message);
    }
    result = Error{ErrorKind::kNoDevice, message};
  } else {
    if (sink_.step != UpdateStep::kCopy || !sink_.shown) form_.ShowMessage(ErrorText(done.error()));
    result = done.error();
  }
  // While the boot loader's disk is there, the next try is another copy.
  const bool diskLeft = BootDiskPresent(finder_);
  SetState(diskLeft ? UpdateState::kInBootLoader : UpdateState::kConnect);
  if (!diskLeft) {
    update_.Start();
    acceptedImage_.reset();
  }
  return result;
}

bool FirmwarePage::ShowBootLoaderState(std::string_view control) {
  if (!BootDiskPresent(finder_)) {
    // Between Connect and the disk's arrival the line keeps saying what to press next.
    return state_ != UpdateState::kConnect;
  }
  if (!control.empty()) form_.SetText(control, kBootLoaderStatus);
  if (state_ != UpdateState::kCopying) SetState(UpdateState::kInBootLoader);
  return true;
}

Status FirmwarePage::FindAndCopy(const std::string& imagePath) {
  Status result;
  const DiskCopyReport report = update_.CopyToBootDisks(
      imagePath, method, [&](const Volume& volume, const Result<CopiedImage>* copied) {
        form_.AppendLine("Memo1", volume.label.empty() ? volume.mountPoint
                                                       : volume.mountPoint + " " + volume.label);
        if (copied == nullptr) return;
        form_.AppendLine("Memo1", imagePath);
        form_.AppendLine("Memo1", CopyTargetPath(volume.mountPoint, method));
        if (!copied->ok()) {
          const std::string message = "NG\n" + ErrorText(copied->error());
          form_.ShowMessage(message);
          result = Error{ErrorKind::kFile, message};
          return;
        }
        form_.ShowInformation("OK");
      });
  for (const Error& problem : report.problems) {
    form_.ShowMessage(ErrorText(problem));
    result = problem;
  }
  if (!report.found && report.problems.empty()) {
    form_.ShowMessage(kNoBootDiskFound);
    result = Error{ErrorKind::kNoDevice, kNoBootDiskFound};
  }
  return result;
}

}  // namespace touch
