#include "app/pages/operations.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <span>

#include "app/pages/busy_buttons.h"
#include "app/pages/form_job_sink.h"
#include "app/pages/held_state.h"
#include "app/pages/messages.h"
#include "app/pages/page_codec.h"
#include "app/pages/slider_controls.h"
#include "device/identity.h"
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
#include "ops/parameter_row.h"
#include "ops/register_value.h"
#include "ops/restore.h"
#include "words/error_words.h"
#include "words/link_words.h"

namespace touch {
namespace {

constexpr size_t kRowSize = std::size(kRowButtons);
using image::kBankOffset;
constexpr const char* kReadAllBankButton[] = {"Button1"};
constexpr const char* kRegisterReadButton[] = {"Button3"};
constexpr const char* kRegisterWriteButton[] = {"Button4"};
constexpr const char* kOpenFilter = "*.PAR|*.PAR|*.*|*.*";

// An operation that ends quietly: the kind says why, and there are no words to show.
Error Quiet(ErrorKind kind) { return Error{kind, {}}; }

// A job's failure in the window's words: nothing when the controller could not be opened at
// all (the row's buttons say so), else the job's sentence.
Error FromJob(const Error& error) {
  if (NotOpened(error)) return Quiet(error.kind);
  if (error.kind == ErrorKind::kDeclined) {
    return Error{ErrorKind::kDeclined, "Nothing was written to the controller."};
  }
  return Worded(error);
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

void ParameterOperations::ForgetController() {
  s_.image = {};
  s_.pagesFrom.reset();
  erased_ = false;
  eraseBackup_.clear();
  lastChecksum_.reset();
  SetRowEnabled(false);
  form_.SetEnabled("ButRead", true);
}

bool WriteWithoutBackup(Form& form, std::string reason) {
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  return form.Confirm(reason +
                      ", so there is no copy of the controller's parameters to go back to.\n"
                      "Write anyway?");
}

Status ParameterOperations::ButReadClick() {
  std::array<bool, kRowSize> before{};
  for (size_t i = 0; i < kRowSize; ++i) before[i] = form_.Enabled(kRowButtons[i]);
  SetRowEnabled(false);
  // Nothing on the pages or in the shared image changes unless the whole area and the
  // checksum words really arrived.
  const Result<Detected> read = ReadController(s_);
  if (!read) {
    // The controller could not be opened: quietly, the row's buttons say so.
    if (read.error().result < 0) {
      form_.SetEnabled("ButRead", true);
      return Quiet(read.kind());
    }
    // Nothing changed, the row included (after a first failed Read: "Read" alone).
    for (size_t i = 0; i < kRowSize; ++i) form_.SetEnabled(kRowButtons[i], before[i]);
    const Error worded = Worded(read.error());
    form_.ShowMessage(worded.message);
    return worded;
  }
  lastChecksum_ = read->read.checksum;
  const ChecksumText text = FormatChecksum(read->read.checksum);
  form_.SetText("Label177", text.text);
  form_.SetColour("Label177", text.colour);
  ShowHeldArea(s_, form_, read->read.image);
  // The grid as Read All Bank fills it; its failure is said and leaves the grid as it was.
  Status result;
  if (read->bankRead) {
    ShowBank(read->bank);
  } else {
    result = FromJob(read->bankRead.error());
    if (!result.message().empty()) form_.ShowMessage(result.message());
  }
  SetRowEnabled(true);
  return result;
}

void ParameterOperations::RefreshUserControls() { RefreshSliders(form_, s_.view); }

Status ParameterOperations::SetParameter() {
  return RunAsButtons(kRowButtons, [&]() -> Status {
    // A text that is not a number is found before anything is sent.
    ParameterImage check = s_.image;
    try {
      GetCurrentParameters(form_, check, s_.view, s_.displayAssignment);
    } catch (const ConversionError& error) {
      form_.ShowControl(error.control());
      return Error{ErrorKind::kBadInput, error.what()};
    }
    FormJobSink sink(form_);
    SetRequest request;
    // What no page carries (the version text, the end-user views' error counter, unnamed
    // bytes) goes back as the controller holds it now, read inside the job: never a copy that
    // an update or another program's write has since made stale. After the row's own Erase
    // the stored bytes are gone: they go back as they were read before it.
    ParameterImage sent{};
    request.image = [this, &sent](const ParameterImage& held) {
      sent = erased_ ? s_.image : held;
      GetCurrentParameters(form_, sent, s_.view, s_.displayAssignment);
      return sent;
    };
    // The pages' values over a controller changed since they were read only when the user says
    // so (after the row's own Erase it holds nothing to keep).
    std::optional<ParameterImage> declined;
    if (!erased_) request.mayWrite = PagesWriteCheck(s_, sink, declined);
    request.backup = {.take = true, .folder = s_.backupFolder, .area = nullptr};
    request.afterErase = erased_;
    request.eraseBackup = eraseBackup_;
    const Result<Written> written = SetParameters(s_, request, sink);
    if (sink.reached) NoteBackup(sink.backup);  // a write began, with this backup
    if (declined) {
      ShowDeclinedOver(s_, form_, *declined);
      return Quiet(ErrorKind::kDeclined);
    }
    // The controller holds what was sent; after a write that stopped half way, nobody knows.
    if (written) {
      s_.pagesFrom = ParameterFingerprint(sent);
      return {};
    }
    if (sink.reached) s_.pagesFrom.reset();
    return FromJob(written.error());
  });
}

Status ParameterOperations::BurnParameter() {
  // After an Erase (Apply, the display buttons, or the row's own buttons) a lost Burn leaves
  // nothing stored: the message says so, and which backup brings the parameters back.
  Status burnt = RunAsButtons(kRowButtons, [&]() -> Status {
    if (const Status sent = BurnParameters(s_, erased_, eraseBackup_); !sent) {
      return FromJob(sent.error());
    }
    return {};
  });
  if (burnt.ok()) erased_ = false;
  return burnt;
}

Status ParameterOperations::EraseParameter() {
  Status erased = RunAsButtons(kRowButtons, [&]() -> Status {
    FormJobSink sink(form_);
    const Result<std::string> backup =
        EraseParameters(s_, {.take = true, .folder = s_.backupFolder, .area = nullptr}, sink);
    if (sink.reached) NoteBackup(sink.backup);  // a write began, with this backup
    if (!backup) return FromJob(backup.error());
    eraseBackup_ = *backup;
    return {};
  });
  if (erased.ok()) erased_ = true;
  return erased;
}

Status ParameterOperations::DefaultParameter() {
  SetRowEnabled(false);
  FormJobSink sink(form_);
  // The end-user views show what the controller holds once the command went; the engineering
  // pages keep the values from before it.
  const DefaultsRequest request{
      .backup = {.take = true, .folder = s_.backupFolder, .area = nullptr},
      .readBack = s_.view != View::kEngineering};
  std::optional<ParameterImage> before;
  std::optional<ParameterImage> after;
  bool unreadAfter = false;
  Status result = RunAsButtons(kRowButtons, [&]() -> Status {
    NoteBackup("");  // a write begins: the backup it takes is the one to undo
    const Result<DefaultsRestored> restored = RestoreDefaults(s_, request, sink);
    if (!restored) return FromJob(restored.error());
    lastBackup_ = restored->backupPath;
    if (!restored->before) return FromJob(restored->before.error());
    before = *restored->before;
    if (restored->after) {
      // The command went; what the controller holds after it could not be read.
      if (!*restored->after) {
        unreadAfter = true;
        return FromJob(restored->after->error());
      }
      after = **restored->after;
    }
    return {};
  });
  // The command went but what the controller then held could not be read: the page is left as
  // it was rather than showing values nobody read, and the message says why.
  // The command went: the pages no longer show what the controller holds, and only a read
  // after it says what that is.
  if (before || unreadAfter) s_.pagesFrom.reset();
  if (unreadAfter) return result;
  // The pages show the controller's values as they stood before the restore; both places that
  // carry a slider's byte show the default, so either sends it.
  if (before) {
    ParseCurrentParameters(form_, *before, s_.view);
    ParseFWVersion(form_, *before, s_.view);
  }
  for (size_t i = 0; i < kSliders.size(); ++i)
    ShowSlider(form_, i, s_.settings.*kSliders[i].defaultValue);
  form_.SetChecked("CheckBox8", s_.settings.defaultRightClickEnable != 0);
  if (after) ShowHeldArea(s_, form_, *after);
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
    form_.ShowMessage(ErrorText(result.error()));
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
    const std::string message = "Open file failed\n" + ErrorText(file.error());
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

Result<Restored> ParameterOperations::RestoreBackup(const std::string& path) {
  ParameterImage wanted{};
  const Result<LoadedSet> file = LoadParameterSet(path, wanted);
  if (!file.ok())
    return Error{file.kind(), ErrorText(file.error()) + " Nothing was sent to the controller."};
  SetRowEnabled(false);
  FormJobSink sink(form_);
  const RestoreRequest request{.wanted = wanted,
                               .source = path,
                               .backup = {.take = true, .folder = s_.backupFolder, .area = nullptr},
                               .mode = {}};
  Result<Restored> restored = touch::RestoreBackup(s_, request, sink);
  // A write began once the backup was taken (or the user chose to go on without one).
  if (sink.reached) NoteBackup(sink.backup);
  SetRowEnabled(true);
  if (!restored) return restored.error();
  ShowHeldArea(s_, form_, restored->after);
  ShowRegisterBank(form_, restored->after.data() + kBankOffset);
  return restored;
}

Status ParameterOperations::Button1Click() {
  return RunAsButtons(kReadAllBankButton, [&]() -> Status {
    const Result<RegisterBank> bank = ReadRegisterBank(s_);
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
    const Result<uint8_t> read = ReadRegister(s_, address);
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
    if (const Status written = WriteRegister(s_, address, value); !written) {
      return FromJob(written.error());
    }
    return {};
  });
}

}  // namespace touch
