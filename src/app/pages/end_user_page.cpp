#include "app/pages/end_user_page.h"

#include <string>

#include "app/pages/form_job_sink.h"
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

void EndUserPage::ShowChecksum(const ChecksumResult& result) {
  const ChecksumText shown = FormatChecksum(result);
  for (std::string_view label : {kChecksumLabel, kEndUserChecksumLabel}) {
    form_.SetText(label, shown.text);
    form_.SetColour(label, shown.colour);
  }
}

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

Result<ParameterImage> EndUserPage::EncodePages() {
  // The pages are a view over the shared image: what no page carries (the version text, the
  // end-user views' error counter, unnamed bytes) goes back as it was read or loaded.
  ParameterImage image = s_.image;
  try {
    GetCurrentParameters(form_, image, s_.view, s_.displayAssignment);
  } catch (const ConversionError& error) {
    form_.ShowControl(error.control());
    form_.ShowWarning(error.what());
    return Error{ErrorKind::kBadInput, error.what()};
  }
  return image;
}

Status EndUserPage::WriteParameters(bool* written, std::chrono::milliseconds afterBurn) {
  *written = false;
  // A text that is not a number is found before anything is erased.
  const Result<ParameterImage> image = EncodePages();
  if (!image) return image.error();

  FormJobSink sink(form_);
  const WriteRequest request{.image = *image,
                             .backup = {.take = true, .folder = s_.backupFolder, .area = nullptr},
                             .afterBurn = afterBurn,
                             .advice = RestoreAdvice::kWindow,
                             .mode = {}};
  const Result<Written> result = touch::WriteParameters(ops_.Service(), request, sink);
  ops_.NoteBackup(sink.backup);
  *written = sink.reached && *sink.reached >= WriteStep::kSet;
  if (result) return {};
  form_.ShowMessage(result.message());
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
