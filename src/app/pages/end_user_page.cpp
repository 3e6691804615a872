#include "app/pages/end_user_page.h"

#include <optional>
#include <string>

#include "app/pages/form_job_sink.h"
#include "app/pages/held_state.h"
#include "app/pages/messages.h"
#include "app/pages/page_codec.h"
#include "app/pages/slider_controls.h"
#include "device/link.h"
#include "model/codec.h"
#include "model/sliders.h"
#include "model/text_number.h"
#include "ops/backups.h"
#include "ops/jobs.h"

namespace touch {

namespace {

constexpr std::array<std::string_view, 4> kModeRadios{"RadioButton1", "RadioButton2",
                                                      "RadioButton3", "RadioButton4"};

}  // namespace

EndUserPage::EndUserPage(Session& session, Form& form, ParameterOperations& operations)
    : s_(session), form_(form), ops_(operations) {}

void EndUserPage::SetEndUserButtonsEnabled(bool enabled) {
  for (std::string_view button : kEndUserButtons) form_.SetEnabled(button, enabled);
}

void EndUserPage::ForgetController() {
  ops_.ForgetController();
  lastChecksum_.reset();
  SetEndUserButtonsEnabled(false);
  for (std::string_view label : {std::string_view("Label170"), std::string_view("Label180"),
                                 kChecksumLabel, kEndUserChecksumLabel}) {
    form_.SetText(label, "");
  }
}

void EndUserPage::ShowChecksum(const ChecksumResult& result) { ShowChecksumVerdict(form_, result); }

Status EndUserPage::Button16Click() {
  Status result = ops_.ButReadClick();
  if (!result.ok()) return result;
  // Read shows its verdict beside "CheckSum :" only; the end-user page repeats it beside
  // the firmware version, where the standard view's users can see it.
  if (const std::optional<ChecksumResult>& verdict = ops_.lastChecksum()) {
    const ChecksumText shown = FormatChecksum(*verdict);
    form_.SetText(kEndUserChecksumLabel, shown.text);
    form_.SetColour(kEndUserChecksumLabel, shown.colour);
  }
  return result;
}

Result<UserSettingsChange> EndUserPage::PageChange() {
  UserSettingsChange change;
  const bool pageCounts = PageCopyCounts(s_.view);
  for (size_t i = 0; i < kSliders.size(); ++i) {
    const SliderControls& slider = kSliderControls[i];
    const std::string_view control =
        pageCounts && kSliders[i].onParameterPage ? slider.source : slider.edit;
    const std::string text = form_.Text(control);
    try {
      const int value = StrToInt(text);
      // A page edit that still shows what was read leaves the controller's byte as it holds
      // it (it may lie outside the slider's range); a slider always says what it shows.
      const bool asRead =
          control == slider.source && slider.source != slider.edit &&
          value == static_cast<int>(DecodeEntry(SliderEntry(kSliders[i]), s_.image));
      if (!asRead) change.sliders[i] = value;
    } catch (const ConversionError&) {
      std::string caption(kSliders[i].caption);
      while (!caption.empty() && caption.back() == ' ') caption.pop_back();
      const ConversionError error(text, std::string(control), caption, "Performance Config");
      form_.ShowControl(error.control());
      form_.ShowWarning(error.what());
      return Error{ErrorKind::kBadInput, error.what()};
    }
  }
  change.rightClickEnable = form_.Checked("CheckBox8") ? 1 : 0;
  const bool mouse = form_.Checked(pageCounts ? "RadioButton2" : "RadioButton4");
  change.mode = mouse ? TouchMode::kMouse : TouchMode::kTouch;
  return change;
}

Status EndUserPage::ApplyChange(const UserSettingsChange& change, bool* written) {
  *written = false;
  FormJobSink sink(form_);
  // A requested write always writes, whatever the controller's values read as. Apply writes
  // the page's sliders: over a controller changed since the page was read only on Yes (a
  // display button changes the mode byte alone).
  std::optional<ParameterImage> declined;
  const ApplyRequest request{
      .change = change,
      .view = s_.view,
      .area = nullptr,  // read inside the job: the controller's bytes, never a page's copy
      .backup = {.take = true, .folder = s_.backupFolder, .area = nullptr},
      .mode = {},
      .mayWrite = change.display ? HeldCheck{} : PagesWriteCheck(s_, sink, declined)};
  const Result<Written> result = ApplyUserSettings(s_, request, sink);
  ops_.NoteBackup(sink.backup);
  *written = sink.reached && *sink.reached >= WriteStep::kSet;
  if (declined) {
    ShowDeclinedOver(s_, form_, *declined);
    return Error{ErrorKind::kDeclined, {}};
  }
  if (result) {
    if (result->after) ShowHeldArea(s_, form_, *result->after);
    return {};
  }
  // After a write that stopped half way nobody knows what the controller holds.
  if (sink.reached) s_.pagesFrom.reset();
  form_.ShowMessage(WindowText(result.error(), Remedy::kRow, s_.view));
  return result.error();
}

std::array<bool, 4> EndUserPage::SaveMode() const {
  std::array<bool, 4> saved{};
  for (size_t i = 0; i < kModeRadios.size(); ++i) saved[i] = form_.Checked(kModeRadios[i]);
  return saved;
}

void EndUserPage::RestoreMode(const std::array<bool, 4>& saved) {
  // Checked ones last, so a radio group cannot uncheck what was just restored.
  for (size_t i = 0; i < kModeRadios.size(); ++i) {
    if (!saved[i]) form_.SetChecked(kModeRadios[i], false);
  }
  for (size_t i = 0; i < kModeRadios.size(); ++i) {
    if (saved[i]) form_.SetChecked(kModeRadios[i], true);
  }
}

}  // namespace touch
