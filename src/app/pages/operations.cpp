#include "app/pages/operations.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <span>

#include "app/pages/busy_buttons.h"
#include "app/pages/form_job_sink.h"
#include "app/pages/page_codec.h"
#include "app/pages/slider_controls.h"
#include "device/link.h"
#include "device/result_codes.h"
#include "model/codec.h"
#include "model/image_layout.h"
#include "model/parameter_file.h"
#include "model/parameter_source.h"
#include "model/sliders.h"
#include "model/text_number.h"
#include "ops/backups.h"
#include "ops/controller_jobs.h"
#include "ops/end_user_texts.h"
#include "ops/jobs.h"
#include "ops/register_value.h"
#include "ops/restore.h"

namespace touch {
namespace {

constexpr size_t kRowSize = std::size(kRowButtons);
using image::kBankOffset;
constexpr const char* kReadAllBankButton[] = {"Button1"};
constexpr const char* kRegisterReadButton[] = {"Button3"};
constexpr const char* kRegisterWriteButton[] = {"Button4"};
constexpr const char* kOpenFilter = "*.PAR|*.PAR|*.*|*.*";

std::string Because(uint8_t code) { return std::string(" (") + ResultText(code) + ")"; }

// An operation that ends quietly: the kind says why, and there are no words to show.
Error Quiet(ErrorKind kind) { return Error{kind, {}}; }

// A link that could not be opened, quietly (the row's buttons say so); but a controller that
// another program kept is there and works, so that is said in words.
Error NotLinked(DeviceLink& link, ConnectResult result) {
  if (result == ConnectResult::kBusy) return LinkError(link, result);
  return Quiet(LinkError(link, result).kind);
}

// A device operation that failed: quietly when the link could not be opened (the row's
// buttons say so), else "<failed> (<result>)<after>" with the kind of its result.
Error DeviceFailed(DeviceLink& link, const DeviceStatus& status, std::string_view failed,
                   std::string_view after) {
  if (!status.linked()) return NotLinked(link, status.connect);
  return Error{DeviceErrorKind(link, status),
               std::string(failed) + Because(status.code) + std::string(after)};
}

// A job's failure in the window's words: nothing when the controller could not be opened at
// all (the row's buttons say so), else the job's sentence.
Error FromJob(const Error& error) {
  if (NotOpened(error)) return Quiet(error.kind);
  if (error.kind == ErrorKind::kDeclined) {
    return Error{ErrorKind::kDeclined, "Nothing was written to the controller."};
  }
  return error;
}

// "<path> load!", and for a parameter file of another length than an image, what became of
// the difference.
std::string LoadedText(const std::string& path, ParameterSource source) {
  std::string text = path + " load!";
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (source != ParameterSource::kParameterFile || error || size == kImageSize) return text;
  text += "\nThe file holds " + std::to_string(size) + " bytes, not " + std::to_string(kImageSize) +
          ": ";
  if (size < kImageSize) {
    text += "the other " + std::to_string(kImageSize - size) + " bytes were taken as zero.";
  } else {
    text += "the " + std::to_string(size - kImageSize) + " bytes after the first " +
            std::to_string(kImageSize) + " were ignored.";
  }
  return text;
}

}  // namespace

void ParameterOperations::SetRowEnabled(bool enabled) {
  for (const char* button : kRowButtons) form_.SetEnabled(button, enabled);
}

Status ParameterOperations::RunAsButtons(std::span<const char* const> buttons,
                                         const std::function<Status()>& work) {
  Status result = [&] {
    const BusyButtons busy(form_, buttons);
    return work();
  }();
  if (!result.ok() && !result.message().empty()) {
    // A text that is not a number is the user's to correct; anything else failed.
    if (result.kind() == ErrorKind::kBadInput) {
      form_.ShowWarning(result.message());
    } else {
      form_.ShowMessage(result.message());
    }
  }
  return result;
}

bool WriteWithoutBackup(Form& form, std::string reason) {
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  return form.Confirm(reason +
                      ", so there is no copy of the controller's parameters to go back to.\n"
                      "Write anyway?");
}

Status ParameterOperations::BackUpBeforeWrite(const ParameterImage* alreadyRead) {
  lastBackup_.clear();
  ++writes_;
  std::string problem;
  if (alreadyRead != nullptr) {
    ControllerIdentity unit = s_.link.device().OpenedIdentity();
    if (unit.path.empty()) {
      unit.vendorId = static_cast<uint16_t>(s_.link.LinkVendorId & 0xFFFF);
      unit.productId = static_cast<uint16_t>(s_.link.LinkProductId & 0xFFFF);
    }
    const Result<std::string> saved = SaveBackup(*alreadyRead, unit, s_.backupFolder);
    if (saved) {
      lastBackup_ = *saved;
    } else {
      problem = saved.message();
    }
  } else {
    const ControllerBackup backup = BackUpController(Service(), s_.backupFolder);
    // A controller that cannot be read now will not take a write either.
    if (!backup.read.ok()) {
      return DeviceFailed(s_.link, backup.read, "Reading the parameters for a backup failed",
                          "; nothing was written to the controller.");
    }
    if (backup.saved) {
      lastBackup_ = *backup.saved;
    } else {
      problem = backup.saved.message();
    }
  }
  if (lastBackup_.empty() && !WriteWithoutBackup(form_, problem)) {
    return Error{ErrorKind::kDeclined, "Nothing was written to the controller."};
  }
  return {};
}

Status ParameterOperations::ButReadClick() {
  std::array<bool, kRowSize> before{};
  for (size_t i = 0; i < kRowSize; ++i) before[i] = form_.Enabled(kRowButtons[i]);
  SetRowEnabled(false);

  enum class Outcome { kNoLink, kReadFailed, kRead } outcome = Outcome::kRead;
  Status result = [&]() -> Status {
    LinkBracket link(s_.link);
    if (!link.ok()) {
      outcome = Outcome::kNoLink;
      return NotLinked(s_.link, link.result());
    }
    // Nothing on the pages or in the shared image changes unless the whole area and the
    // checksum words really arrived.
    const DeviceOutcome<ParameterRead> read = Service().ReadParameters();
    if (!read.ok()) {
      outcome = Outcome::kReadFailed;
      return DeviceFailed(s_.link, read, "Reading the parameters from the controller failed",
                          "; the pages were left as they were.");
    }
    lastChecksum_ = read.value.checksum;
    const ChecksumText text = FormatChecksum(read.value.checksum);
    form_.SetText("Label177", text.text);
    form_.SetColour("Label177", text.colour);

    s_.image = read.value.image;
    ParseCurrentParameters(form_, s_.image, s_.view);
    ParseFWVersion(form_, s_.image, s_.view);
    RefreshUserControls();
    // The grid comes from the controller while the link is still held; Read All Bank
    // reports its own failure.
    return Button1Click();
  }();

  switch (outcome) {
    case Outcome::kNoLink:
      form_.SetEnabled("ButRead", true);
      break;
    case Outcome::kReadFailed:
      // Nothing changed, the row included (after a first failed Read: "Read" alone).
      for (size_t i = 0; i < kRowSize; ++i) form_.SetEnabled(kRowButtons[i], before[i]);
      form_.ShowMessage(result.message());
      break;
    case Outcome::kRead:
      SetRowEnabled(true);
      break;
  }
  return result;
}

void ParameterOperations::RefreshUserControls() {
  for (size_t i = 0; i < kSliderControls.size(); ++i) {
    const SliderControls& slider = kSliderControls[i];
    int value = 0;
    try {
      value = StrToInt(form_.Text(slider.source));
    } catch (const ConversionError& error) {
      form_.ShowMessage(error.what());
      return;
    }
    // In the engineering view no page shows the bytes that only a slider's own edit holds
    // (56 and 64): the edit keeps them as read, so a Set writes back what came, not the
    // slider's clamped position.
    const bool keepRead = s_.view == View::kEngineering && slider.source == slider.edit;
    const std::string read = form_.Text(slider.edit);
    SetSlider(form_, i, value);
    if (keepRead) form_.SetText(slider.edit, read);
  }
}

Status ParameterOperations::SetParameter() { return SendImage(nullptr); }

Status ParameterOperations::SendImage(const ParameterImage* encoded) {
  return RunAsButtons(kRowButtons, [&]() -> Status {
    LinkBracket link(s_.link);
    if (!link.ok()) return NotLinked(s_.link, link.result());
    // The pages are a view over the shared image: what no page carries (the version text,
    // the end-user views' error counter, unnamed bytes) goes back as it was read or loaded.
    ParameterImage image = encoded != nullptr ? *encoded : s_.image;
    try {
      if (encoded == nullptr) GetCurrentParameters(form_, image, s_.view, s_.displayAssignment);
    } catch (const ConversionError& error) {
      form_.ShowControl(error.control());
      return Error{ErrorKind::kBadInput, error.what()};
    }
    // What the controller holds is the backup. It is written over even when its values read
    // as the block's: a read shows the working copy, which may not be what is stored.
    const DeviceOutcome<ParameterImage> held = Service().ReadArea();
    if (!held.ok()) {
      return DeviceFailed(s_.link, held, "Reading the parameters from the controller failed",
                          "; nothing was written to the controller.");
    }
    if (Status backup = BackUpBeforeWrite(&held.value); !backup.ok()) return backup;
    // A refused block stops the write: the caller must know the block is incomplete and
    // must not burn it.
    const DeviceStatus written = Service().WriteImage(image, form_);
    if (!written.ok()) {
      return DeviceFailed(s_.link, written, "Writing the parameters to the controller failed",
                          "; they were not stored completely." +
                              (erased_ ? " " + MayBeErasedText(lastBackup_, false) : ""));
    }
    return {};
  });
}

Status ParameterOperations::SendCommand(DeviceStatus (ControllerService::*command)(),
                                        const char* what, const char* advice, Backup backup) {
  return RunAsButtons(kRowButtons, [&]() -> Status {
    std::optional<LinkBracket> link;
    if (backup == Backup::kFirst) {
      link.emplace(s_.link);
      if (!link->ok()) return NotLinked(s_.link, link->result());
      if (Status saved = BackUpBeforeWrite(); !saved.ok()) return saved;
    }
    ControllerService service = Service();
    const DeviceStatus sent = (service.*command)();
    if (!sent.ok()) {
      return DeviceFailed(s_.link, sent,
                          std::string("The controller did not receive the ") + what + " command",
                          advice);
    }
    return {};
  });
}

Status ParameterOperations::BurnParameter() {
  // After an Erase (Apply, the display buttons, or the row's own buttons) a lost Burn leaves
  // nothing stored: say so, and which backup brings the parameters back.
  const std::string advice =
      erased_ ? ": the parameters are not stored in the controller. " +
                    MayBeErasedText(lastBackup_, false) + " Check the USB connection first."
              : std::string(
                    ": the parameters are not stored in the controller; check the USB "
                    "connection and write them again.");
  Status burnt = SendCommand(&ControllerService::Burn, "Burn", advice.c_str());
  if (burnt.ok()) erased_ = false;
  return burnt;
}

Status ParameterOperations::EraseParameter() {
  Status erased = SendCommand(&ControllerService::Erase, "Erase", ".", Backup::kFirst);
  if (erased.ok()) erased_ = true;
  return erased;
}

Status ParameterOperations::DefaultParameter() {
  SetRowEnabled(false);
  FormJobSink sink(form_);
  const DefaultsRequest request{
      .backup = {.take = true, .folder = s_.backupFolder, .area = nullptr},
      .wording = Wording::kWindow};
  std::optional<ParameterImage> before;
  Status result = RunAsButtons(kRowButtons, [&]() -> Status {
    NoteBackup("");  // a write begins: the backup it takes is the one to undo
    const Result<DefaultsRestored> restored = RestoreDefaults(Service(), request, sink);
    if (!restored) return FromJob(restored.error());
    lastBackup_ = restored->backupPath;
    if (!restored->before) return FromJob(restored->before.error());
    before = *restored->before;
    return {};
  });
  // The pages show the controller's values as they stood before the restore; both places that
  // carry a slider's byte show the default, so either sends it.
  if (before) {
    ParseCurrentParameters(form_, *before, s_.view);
    ParseFWVersion(form_, *before, s_.view);
  }
  for (size_t i = 0; i < kSliders.size(); ++i)
    ShowSlider(form_, i, s_.settings.*kSliders[i].defaultValue);
  form_.SetChecked("CheckBox8", s_.settings.defaultRightClickEnable != 0);
  return result;
}

Status ParameterOperations::SaveParameter() {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  if (error) {
    const std::string message =
        "Cannot save parameter file: the current directory is unusable (" + error.message() + ").";
    form_.ShowMessage(message);
    return Error{ErrorKind::kFile, message};
  }
  SetRowEnabled(false);
  // The fixed name in the current directory is offered, so accepting it saves where Save
  // always has.
  const std::optional<std::string> path =
      form_.PickSaveFile(kOpenFilter, (directory / kParameterFileName).string());
  if (!path) {
    SetRowEnabled(true);
    return {};
  }
  return SaveParameterTo(*path);
}

Status ParameterOperations::SaveParameterTo(const std::string& path) {
  SetRowEnabled(false);
  bool warned = false;  // a text that is not a number: said in a warning, by its control
  Status result = [&]() -> Status {
    ParameterImage image = s_.image;
    try {
      GetCurrentParameters(form_, image, s_.view, s_.displayAssignment);
      GetCurrentRegValue(form_, image);
    } catch (const ConversionError& error) {
      form_.ShowControl(error.control());
      form_.ShowWarning(error.what());
      warned = true;
      return Error{ErrorKind::kBadInput, error.what()};
    }
    s_.image = image;
    return SaveParameterFile(path, s_.image);
  }();
  if (result.ok()) {
    form_.ShowInformation(path + " generated!");
  } else if (!warned) {
    form_.ShowMessage(result.message());
  }
  SetRowEnabled(true);
  return result;
}

Status ParameterOperations::LoadParameter() {
  SetRowEnabled(false);
  const std::optional<std::string> path = form_.PickFile(kOpenFilter);
  if (!path) {
    SetRowEnabled(true);
    return {};
  }
  return LoadParameterFrom(*path);
}

Status ParameterOperations::LoadParameterFrom(const std::string& path) {
  SetRowEnabled(false);
  ParameterImage loaded{};
  // A parameter file, or its text form as touchctl export writes it.
  const Result<LoadedSet> file = LoadParameterFileOrText(path, loaded);
  if (!file.ok()) {
    const std::string message = "Open file failed\n" + file.message();
    form_.ShowMessage(message);
    SetRowEnabled(true);
    return Error{ErrorKind::kFile, message};
  }
  s_.image = loaded;
  ParseCurrentParameters(form_, s_.image, s_.view);
  ParseFWVersion(form_, s_.image, s_.view);
  ShowRegisterBank(form_, s_.image.data() + kBankOffset);
  form_.ShowInformation(LoadedText(path, file->source));
  SetRowEnabled(true);
  return {};
}

Status ParameterOperations::RestoreBackup(const std::string& path) {
  ParameterImage wanted{};
  const Result<LoadedSet> file = LoadParameterSet(path, wanted);
  if (!file.ok())
    return Error{file.kind(), file.message() + " Nothing was sent to the controller."};
  SetRowEnabled(false);
  Status result = [&]() -> Status {
    // A controller that cannot be opened is named here: the restore was asked for by name.
    LinkBracket link(s_.link);
    if (!link.ok()) return LinkError(s_.link, link.result());
    if (Status backup = BackUpBeforeWrite(); !backup.ok()) return backup;
    return RestoreArea(Service(), wanted, path, lastBackup_, form_);
  }();
  SetRowEnabled(true);
  if (!result.ok()) return result;
  s_.image = wanted;
  ParseCurrentParameters(form_, s_.image, s_.view);
  ParseFWVersion(form_, s_.image, s_.view);
  ShowRegisterBank(form_, s_.image.data() + kBankOffset);
  RefreshUserControls();
  return {};
}

Status ParameterOperations::Button1Click() {
  return RunAsButtons(kReadAllBankButton, [&]() -> Status {
    const Result<RegisterBank> bank = ReadRegisterBank(Service(), Wording::kWindow);
    if (!bank) return FromJob(bank.error());
    ShowBank(*bank);
    return {};
  });
}

void ParameterOperations::ShowBank(const RegisterBank& bank) {
  ShowRegisterBank(form_, bank.data());
  std::copy(bank.begin(), bank.end(), s_.image.begin() + kBankOffset);
}

Status ParameterOperations::ReadRegisterArguments(bool withValue, uint16_t* address,
                                                  uint8_t* value) {
  // Both texts are checked before the link is touched, so a typing error sends nothing.
  try {
    const std::string regText = form_.Text("EditReg");
    const int32_t reg = StrToInt("0x" + regText);
    const std::optional<uint16_t> inBank = RegisterAddress(reg);
    if (!inBank) return Error{ErrorKind::kBadInput, OutsideRegisterBankText(regText)};
    *address = *inBank;
    if (withValue) {
      // A register holds one byte: 100 is refused, not written as 00.
      const std::string valueText = form_.Text("EditDat");
      const std::optional<uint8_t> byte = RegisterByte(StrToInt("0x" + valueText));
      if (!byte) {
        form_.ShowControl("EditDat");
        return Error{ErrorKind::kBadInput, RegisterValueRangeText(valueText)};
      }
      *value = *byte;
    }
  } catch (const ConversionError& error) {
    return Error{ErrorKind::kBadInput, error.what()};
  }
  return {};
}

Status ParameterOperations::Button3Click() {
  return RunAsButtons(kRegisterReadButton, [&]() -> Status {
    uint16_t address = 0;
    if (Status typed = ReadRegisterArguments(false, &address, nullptr); !typed.ok()) return typed;
    const Result<uint8_t> read = ReadRegister(Service(), address, Wording::kWindow);
    if (!read) return FromJob(read.error());
    form_.SetText("EditDat", RegisterValueText(*read));
    return {};
  });
}

Status ParameterOperations::Button4Click() {
  return RunAsButtons(kRegisterWriteButton, [&]() -> Status {
    uint16_t address = 0;
    uint8_t value = 0;
    if (Status typed = ReadRegisterArguments(true, &address, &value); !typed.ok()) return typed;
    if (const Status written = WriteRegister(Service(), address, value, Wording::kWindow);
        !written) {
      return FromJob(written.error());
    }
    return {};
  });
}

}  // namespace touch
