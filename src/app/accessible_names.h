// What assistive technology announces for the window's controls: captions joined to the
// fields they describe (buddies), names for controls whose text is a symbol or that have no
// caption beside them, and tooltips on the symbol buttons. All of it in one place, set once
// the designed layout exists.
#pragma once

#include <QString>
#include <string_view>

#include "app/designed_layout.h"

namespace touch {

// "X_location_C[5]" -> "X_location_C 5": an array element's caption, said as words. Other
// captions come back as they are, outer spaces trimmed.
[[nodiscard]] QString SpokenCaption(std::string_view caption);

// Run after every control of the registry exists; the views may move and re-caption
// controls afterwards (a buddy follows its caption's text).
void NameControls(const ControlRegistry& registry);

}  // namespace touch
