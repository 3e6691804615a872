/*
 * Carries out the parameter form's buttons. Each handler greys its buttons, then runs its work in
 * a lambda that holds a LinkBracket on s_.link for the device steps. Afterwards it restores the
 * buttons and shows the result's message if there is one. s_.image is the shared byte image of the
 * controller's parameters: the pages are parsed from it and written back into a copy of it before
 * a Set or a save. The register-bank grid mirrors the kBankSize bytes at kBankOffset. Results
 * return as OpResult, and a failure with an empty message is shown nowhere here.
 */
#include "ops/operations.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <span>

#include "device/link.h"
#include "device/result_codes.h"
#include "model/codec.h"
#include "model/parameter_file.h"
#include "model/parameter_source.h"
#include "model/sliders.h"
#include "model/text_number.h"

namespace touch {
namespace {

using namespace std::chrono_literals;

// One entry per button of the parameter row; ButReadClick sizes its saved enable states by it.
constexpr size_t kRowSize = std::size(kRowButtons);
constexpr size_t kBankOffset = 1024;
constexpr size_t kBankSize = 256;
// Low registers 0..0x7F map to bank bytes 0..0x7F, and 0x100..0x17F map to bank bytes 0x80..0xFF;
// ReadRegisterArguments applies this split when it builds an address.
constexpr uint16_t kHighRegisters = 0x100;  // registers 0x100.. sit 0x80 lower in the bank
constexpr const char* kOpenFilter = "*.PAR|*.PAR|*.*|*.*";

// Gives the parenthesised code text put after the failure sentences; its leading space lets it
// follow the last word directly.
std::string Because(uint8_t code) { return std::string(" (") + ResultText(code) + ")"; }

// A failure without a sentence: handlers show a message only when one is set, so link failures
// reported by LinkBracket reach the caller unshown.
OpResult Quiet(uint8_t code) { return OpResult{code, {}}; }

}  // namespace

OpResult ParameterOperations::Fail(uint8_t code, const std::string& message) {
  return OpResult{code, message};
}

void ParameterOperations::SetRowEnabled(bool enabled) {
  for (const char* button : kRowButtons) form_.SetEnabled(button, enabled);
}

// Read remembers which row buttons were enabled, disables the whole row, and chooses how to
// re-enable them from how far the read got.
OpResult ParameterOperations::ButReadClick() {
  std::array<bool, kRowSize> before{};
  for (size_t i = 0; i < kRowSize; ++i) before[i] = form_.Enabled(kRowButtons[i]);
  SetRowEnabled(false);

  // Set inside the lambda and examined after it, once the link bracket has been released.
  enum class Outcome { kNoLink, kReadFailed, kRead } outcome = Outcome::kRead;
  const OpResult result = [&] {
    LinkBracket link(s_.link);
    if (!link.ok()) {
      outcome = Outcome::kNoLink;
      return Quiet(link.result());
    }
    Controller controller = s_.controller();
    // Read into a local image first: nothing on the pages or in the shared image changes
    // unless the whole area and the checksum words really arrived.
    ParameterImage read{};
    uint8_t code = controller.ReadParameterBlock(read);
    ChecksumResult checksum;
    // The checksum words are read only after the block arrived; either failure takes the same path
    // below with its own code.
    if (code == kOk) {
      checksum = controller.ChecksumCheck();
      code = checksum.code;
    }
    if (code != kOk) {
      outcome = Outcome::kReadFailed;
      return Fail(code, "Reading the parameters from the controller failed" + Because(code) +
                            "; the pages were left as they were.");
    }
    const ChecksumText text = FormatChecksum(checksum);
    form_.SetText("Label177", text.text);
    form_.SetColour("Label177", text.colour);

    // The shared image is replaced only here, before the pages are parsed from it, so the sliders
    // and the grid follow the new values.
    s_.image = read;
    ParseCurrentParameters(form_, s_.image, s_.view);
    ParseFWVersion(form_, s_.image, s_.view);
    RefreshUserControls();
    // The grid comes from the controller while the link is still held; Read All Bank
    // reports its own failure.
    return Button1Click();
  }();

  // A missing link re-enables only Read, leaving every other row button disabled until a read
  // succeeds.
  switch (outcome) {
    case Outcome::kNoLink:
      form_.SetEnabled("ButRead", true);
      break;
    case Outcome::kReadFailed:
      // Nothing changed, the row included (after a first failed Read: "Read" alone).
      for (size_t i = 0; i < kRowSize; ++i) form_.SetEnabled(kRowButtons[i], before[i]);
      form_.ShowMessage(result.message);
      break;
    // A successful area read enables the whole row even when the bank read inside Button1Click
    // failed; Button1Click has already shown that failure, and its result is what returns here.
    case Outcome::kRead:
      SetRowEnabled(true);
      break;
  }
  return result;
}

// Moves each slider to the number in its source edit; the first text that is not a number is shown
// and stops the loop, leaving that slider and the later ones where they were.
void ParameterOperations::RefreshUserControls() {
  for (const SliderSpec& slider : kSliders) {
    int value = 0;
    try {
      value = StrToInt(form_.Text(slider.source));
    } catch (const ConversionError& error) {
      form_.ShowMessage(error.what());
      return;
    }
    SetSlider(form_, slider, value);
  }
}

// Reads the parameter block onto the pages only: unlike Read, it checks no checksum and leaves
// s_.image and the grid as they were.
OpResult ParameterOperations::LoadDefaultParameters() {
  form_.SetEnabled("ButDefault", false);
  const OpResult result = [&] {
    LinkBracket link(s_.link);
    if (!link.ok()) return Quiet(link.result());
    ParameterImage read{};
    const uint8_t code = s_.controller().ReadParameterBlock(read);
    if (code != kOk) {
      return Fail(code, "Reading the parameters from the controller failed" + Because(code) +
                            "; the pages were left as they were.");
    }
    ParseCurrentParameters(form_, read, s_.view);
    ParseFWVersion(form_, read, s_.view);
    return OpResult{};
  }();
  form_.SetEnabled("ButDefault", true);
  if (!result.message.empty()) form_.ShowMessage(result.message);
  return result;
}

// Set from the pages (nullptr) or from a given encoded image; both take the same path through
// SendImage.
OpResult ParameterOperations::SetParameter() { return SendImage(nullptr); }

OpResult ParameterOperations::SetParameterImage(const ParameterImage& image) {
  return SendImage(&image);
}

OpResult ParameterOperations::SendImage(const ParameterImage* encoded) {
  SetRowEnabled(false);
  const OpResult result = [&] {
    LinkBracket link(s_.link);
    if (!link.ok()) return Quiet(link.result());
    // The pages are a view over the shared image: what no page carries (the version text,
    // the end-user views' error counter, unnamed bytes) goes back as it was read or loaded.
    ParameterImage image = encoded != nullptr ? *encoded : s_.image;
    try {
      // Only the page path parses text; a text that is not a number stops the job before any byte
      // is sent and returns kBadArgument.
      if (encoded == nullptr) GetCurrentParameters(form_, image, s_.view, s_.displayAssignment);
    } catch (const ConversionError& error) {
      return Fail(kBadArgument, error.what());
    }
    Controller controller = s_.controller();
    uint8_t code = controller.SetPointer(kParameterArea);
    // The pointer advances with each block, so it is set once. Stop at the first refusal:
    // the caller must know the block is incomplete and must not burn it.
    for (size_t block = 0; code == kOk && block < kSetBlockBytes / kReadBlockBytes; ++block) {
      code = controller.WriteData(
          std::span<const uint8_t>(image.data() + block * kReadBlockBytes, kReadBlockBytes));
    }
    if (code != kOk) {
      return Fail(code, "Writing the parameters to the controller failed" + Because(code) +
                            "; they were not stored completely.");
    }
    // A fixed two-second wait after the last block, before the row is enabled again.
    form_.Wait(2000ms, "Storing the parameters in the controller");
    return OpResult{};
  }();
  SetRowEnabled(true);
  if (!result.message.empty()) form_.ShowMessage(result.message);
  return result;
}

// Runs one argument-less Controller command, passed as a member pointer, with the row disabled; on
// failure the sentence names what, then the code text, then advice.
OpResult ParameterOperations::SendCommand(uint8_t (Controller::*command)(), const char* what,
                                          const char* advice) {
  SetRowEnabled(false);
  const OpResult result = [&] {
    LinkBracket link(s_.link);
    if (!link.ok()) return Quiet(link.result());
    Controller controller = s_.controller();
    const uint8_t code = (controller.*command)();
    if (code != kOk) {
      return Fail(code, std::string("The controller did not receive the ") + what + " command" +
                            Because(code) + advice);
    }
    return OpResult{};
  }();
  SetRowEnabled(true);
  if (!result.message.empty()) form_.ShowMessage(result.message);
  return result;
}

OpResult ParameterOperations::BurnParameter() {
  // After an Erase (Apply, the display buttons) a lost Burn leaves nothing stored: say so.
  return SendCommand(&Controller::Burn, "Burn",
                     ": the parameters are not stored in the controller; check the USB "
                     "connection and write them again.");
}

OpResult ParameterOperations::EraseParameter() { return SendCommand(&Controller::Erase, "Erase"); }

OpResult ParameterOperations::DefaultParameter() {
  SetRowEnabled(false);
  // The pages show the controller's values as they stand before the restore.
  const OpResult loaded = LoadDefaultParameters();

  // Each slider takes its default from s_.settings through its defaultValue member pointer.
  for (const SliderSpec& slider : kSliders) {
    SetSlider(form_, slider, s_.settings.*slider.defaultValue);
    // The page edit that carries the same byte follows, so both places send the default.
    if (slider.source != slider.edit) form_.SetText(slider.source, form_.Text(slider.edit));
  }
  form_.SetChecked("CheckBox8", s_.settings.defaultRightClickEnable != 0);

  const OpResult restored = SendCommand(&Controller::RestoreDefaults, "Restore Defaults");
  // A failed restore takes precedence; otherwise the load's result is returned, so a failed load
  // followed by a successful restore still reports the load's failure.
  return restored.ok() ? loaded : restored;
}

// Saves kParameterFileName inside the current working directory; if that directory cannot be
// obtained, the file error is shown and nothing is written.
OpResult ParameterOperations::SaveParameter() {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  if (error) {
    const std::string message =
        "Cannot save parameter file: the current directory is unusable (" + error.message() + ").";
    form_.ShowMessage(message);
    return Fail(kFileError, message);
  }
  return SaveParameterTo((directory / kParameterFileName).string());
}

// Pages and register edits are read into a copy, so a bad text leaves s_.image untouched; once
// they parse, the copy becomes s_.image even if writing the file then fails.
OpResult ParameterOperations::SaveParameterTo(const std::string& path) {
  SetRowEnabled(false);
  const OpResult result = [&] {
    ParameterImage image = s_.image;
    try {
      GetCurrentParameters(form_, image, s_.view, s_.displayAssignment);
      GetCurrentRegValue(form_, image);
    } catch (const ConversionError& error) {
      return Fail(kBadArgument, error.what());
    }
    s_.image = image;
    const FileResult saved = SaveParameterFile(path, s_.image);
    if (!saved.ok) return Fail(kFileError, saved.error);
    return OpResult{};
  }();
  // Both success and failure show a message here, unlike the device handlers.
  form_.ShowMessage(result.ok() ? std::string(kParameterFileName) + " generated!" : result.message);
  SetRowEnabled(true);
  return result;
}

OpResult ParameterOperations::LoadParameter() {
  SetRowEnabled(false);
  // A cancelled dialog gives no path; the row is re-enabled and an OpResult with code 0 is
  // returned.
  const std::optional<std::string> path = form_.PickFile(kOpenFilter);
  if (!path) {
    SetRowEnabled(true);
    return {};
  }
  return LoadParameterFrom(*path);
}

// A file that cannot be read leaves the image, pages and grid unchanged; a good one replaces
// s_.image and then redraws the pages and the grid from it.
OpResult ParameterOperations::LoadParameterFrom(const std::string& path) {
  SetRowEnabled(false);
  ParameterImage loaded{};
  // A parameter file, or its text form as touchctl export writes it.
  const SourceResult file = LoadParameterFileOrText(path, loaded);
  if (!file.ok) {
    const std::string message = "Open file failed\n" + file.error;
    form_.ShowMessage(message);
    SetRowEnabled(true);
    return Fail(kFileError, message);
  }
  s_.image = loaded;
  ParseCurrentParameters(form_, s_.image, s_.view);
  ParseFWVersion(form_, s_.image, s_.view);
  ShowRegisterBank(form_, s_.image.data() + kBankOffset);
  form_.ShowMessage(std::string(kParameterFileName) + " load!");
  SetRowEnabled(true);
  return {};
}

// Read All Bank reads the bank in kReadBlockBytes pieces into a local array; the grid and the
// image's bank bytes change only after every piece has arrived.
OpResult ParameterOperations::Button1Click() {
  form_.SetEnabled("Button1", false);
  const OpResult result = [&] {
    LinkBracket link(s_.link);
    if (!link.ok()) return Quiet(link.result());
    Controller controller = s_.controller();
    std::array<uint8_t, kBankSize> bank{};
    for (size_t block = 0; block < kBankSize / kReadBlockBytes; ++block) {
      const uint8_t code = controller.ReadMemory(
          static_cast<uint16_t>(kRegisterBank + block * kReadBlockBytes),
          static_cast<uint8_t>(kReadBlockBytes), bank.data() + block * kReadBlockBytes);
      if (code != kOk) {
        return Fail(code, "Reading the register bank failed" + Because(code) +
                              "; the grid was left as it was.");
      }
    }
    ShowRegisterBank(form_, bank.data());
    // Keeps s_.image's bank bytes in step with the grid, so a later save writes the same bank that
    // is shown.
    std::copy(bank.begin(), bank.end(), s_.image.begin() + kBankOffset);
    return OpResult{};
  }();
  form_.SetEnabled("Button1", true);
  if (!result.message.empty()) form_.ShowMessage(result.message);
  return result;
}

OpResult ParameterOperations::ReadRegisterArguments(bool withValue, uint16_t* address,
                                                    uint8_t* value) {
  // Both texts are checked before the link is touched, so a typing error sends nothing.
  try {
    const std::string regText = form_.Text("EditReg");
    // The edit holds hex digits without a prefix, so 0x is prepended: text 105 gives 0x105, a high
    // register, and the address becomes kRegisterBank + 0x85.
    const int32_t reg = StrToInt("0x" + regText);
    const bool low = reg >= 0 && reg < 0x80;
    const bool high = reg >= kHighRegisters && reg < kHighRegisters + 0x80;
    if (!low && !high) {
      return Fail(kBadArgument, "Register 0x" + regText +
                                    " is not in register bank 0: use 0 to 7F or 100 to 17F.");
    }
    *address = static_cast<uint16_t>(kRegisterBank + reg - (high ? 0x80 : 0));
    // Only the low byte of the data edit is kept: text 1FF stores 0xFF.
    if (withValue) *value = static_cast<uint8_t>(StrToInt("0x" + form_.Text("EditDat")) & 0xFF);
  } catch (const ConversionError& error) {
    return Fail(kBadArgument, error.what());
  }
  return {};
}

// Read Register checks the edit first, then reads one byte and puts it in EditDat as lowercase hex
// without prefix or padding, so 0x0A shows as a.
OpResult ParameterOperations::Button3Click() {
  form_.SetEnabled("Button3", false);
  uint16_t address = 0;
  OpResult result = ReadRegisterArguments(false, &address, nullptr);
  if (result.ok()) {
    result = [&] {
      LinkBracket link(s_.link);
      if (!link.ok()) return Quiet(link.result());
      uint8_t value = 0;
      const uint8_t code = s_.controller().ReadMemory(address, 1, &value);
      if (code != kOk) return Fail(code, "Reading the register failed" + Because(code) + ".");
      char text[4];
      std::snprintf(text, sizeof text, "%x", value);
      form_.SetText("EditDat", text);
      return OpResult{};
    }();
  }
  form_.SetEnabled("Button3", true);
  if (!result.message.empty()) form_.ShowMessage(result.message);
  return result;
}

// Write Register checks both edits before touching the link, then sets the pointer to the address
// and writes the single byte; a refused pointer skips the write.
OpResult ParameterOperations::Button4Click() {
  form_.SetEnabled("Button4", false);
  uint16_t address = 0;
  uint8_t value = 0;
  OpResult result = ReadRegisterArguments(true, &address, &value);
  if (result.ok()) {
    result = [&] {
      LinkBracket link(s_.link);
      if (!link.ok()) return Quiet(link.result());
      Controller controller = s_.controller();
      uint8_t code = controller.SetPointer(address);
      if (code == kOk) code = controller.WriteData(std::span<const uint8_t>(&value, 1));
      if (code != kOk) return Fail(code, "Writing the register failed" + Because(code) + ".");
      return OpResult{};
    }();
  }
  form_.SetEnabled("Button4", true);
  if (!result.message.empty()) form_.ShowMessage(result.message);
  return result;
}

}  // namespace touch
