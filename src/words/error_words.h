// The sentences for the errors the core gives as facts (a device step with its result code, the
// bytes a write's read-back found different), the same in the window and in touchctl. Only the
// front ends' own wording (app/pages/messages.h, cli/messages.h) calls this, and says in its
// own words what either says otherwise (the remedy for an erased controller, the window's
// steps).
#pragma once

#include <string>

#include "common/result.h"

namespace touch {

// The sentence for the error's facts; "" for an error they do not make a sentence of (one
// without a step, or one that still carries its own words in message).
[[nodiscard]] std::string FactsText(const Error& error);

// The error's own words when it has them, else FactsText.
[[nodiscard]] std::string ErrorText(const Error& error);

}  // namespace touch
