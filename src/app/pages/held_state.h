// What the controller holds, as the last job read it back, onto the pages: the one way a
// job's result reaches them, so no page keeps an image older than the controller's.
#pragma once

#include <optional>

#include "app/pages/form.h"
#include "device/controller.h"
#include "model/general_settings.h"
#include "ops/jobs.h"
#include "ops/session.h"

namespace touch {

// The session's image becomes area; the pages, the version labels and the end-user sliders
// show it. The register grid is left alone (its registers are live).
void ShowHeldArea(Session& session, Form& form, const ParameterImage& area);
// A write that composes its image from the pages, asked inside its job with what the
// controller holds now: when that is not the area the pages were made from (another program
// or window wrote since), the user decides, No the safe answer. A No keeps held in declined.
[[nodiscard]] HeldCheck PagesWriteCheck(const Session& session, JobSink& sink,
                                        std::optional<ParameterImage>& declined);
// After that No: the pages show what the controller holds, and the status bar says nothing
// was written.
void ShowDeclinedOver(Session& session, Form& form, const ParameterImage& held);
// The checksum verdict beside "CheckSum :" and beside the end-user page's firmware version.
void ShowChecksumVerdict(Form& form, const ChecksumResult& result);
// The end-user sliders from the page edits they follow (Edit8/31/15/178/179).
void RefreshSliders(Form& form, View view);

}  // namespace touch
