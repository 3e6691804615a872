/*
 * Puts what the controller holds into the session and onto the pages, and builds the check that a
 * write composed from the pages runs against the controller's current area. ShowHeldArea is the
 * path every read-back takes: first the session's image and fingerprint, then the parse into the
 * form, then the sliders from the edits just filled. PagesWriteCheck returns a closure that holds
 * references to the session, the sink and declined, so all three must outlive the job that calls
 * it. ShowDeclinedOver then shows an area the user declined to write over.
 */
#include "app/pages/held_state.h"

#include <string>
#include <string_view>

#include "app/pages/messages.h"
#include "app/pages/page_codec.h"
#include "app/pages/slider_controls.h"
#include "device/identity.h"
#include "model/codec.h"
#include "model/text_number.h"

namespace touch {

void ShowHeldArea(Session& session, Form& form, const ParameterImage& area) {
  session.image = area;
  // pagesFrom records which area the pages were made from; the check built by PagesWriteCheck
  // compares it with what a write finds.
  session.pagesFrom = ParameterFingerprint(area);
  ParseCurrentParameters(form, area, session.view);
  ParseFWVersion(form, area, session.view);
  // Sliders come last because they read the page edits that the two parses have just filled.
  RefreshSliders(form, session.view);
}

HeldCheck PagesWriteCheck(const Session& session, JobSink& sink,
                          std::optional<ParameterImage>& declined) {
  return [&session, &sink, &declined](const ParameterImage& held) {
    // With no recorded fingerprint, or a matching one, the write goes ahead without asking.
    if (!session.pagesFrom || *session.pagesFrom == ParameterFingerprint(held)) return true;
    if (sink.Ask(Question{.kind = QuestionKind::kWriteOverChanges,
                          .about = Error{ErrorKind::kDeclined, {}}})) {
      return true;
    }
    // Only a No stores the held area, for ShowDeclinedOver to show.
    declined = held;
    return false;
  };
}

void ShowDeclinedOver(Session& session, Form& form, const ParameterImage& held) {
  ShowHeldArea(session, form, held);
  form.ShowStatus(StalePagesDeclinedText());
}

void ShowChecksumVerdict(Form& form, const ChecksumResult& result) {
  const ChecksumText shown = FormatChecksum(result);
  for (std::string_view label : {std::string_view("Label177"), std::string_view("Label181")}) {
    form.SetText(label, shown.text);
    form.SetColour(label, shown.colour);
  }
}

void RefreshSliders(Form& form, View view) {
  for (size_t i = 0; i < kSliderControls.size(); ++i) {
    const SliderControls& slider = kSliderControls[i];
    int value = 0;
    try {
      // StrToInt throws on text that is not a number: the message is shown and this slider and the
      // ones after it are left as they were.
      value = StrToInt(form.Text(slider.source));
    } catch (const ConversionError& error) {
      form.ShowMessage(error.what());
      return;
    }
    // In the engineering view no page shows the bytes that only a slider's own edit holds
    // (56 and 64): the edit keeps them as read, so a Set writes back what came, not the
    // slider's clamped position.
    const bool keepRead = view == View::kEngineering && slider.source == slider.edit;
    const std::string read = form.Text(slider.edit);
    // SetSlider may rewrite the edit with the clamped position, so the text read before it is put
    // back afterwards.
    SetSlider(form, i, value);
    if (keepRead) form.SetText(slider.edit, read);
  }
}

}  // namespace touch
