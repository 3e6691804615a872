// Which widget of the window carries each catalogue entry: the designed names of the
// parameter pages' edits and check boxes, the 'User' group's "Mouse Mode" button and the
// end-user page's own fields. The catalogue knows values; only the window knows widgets.
#pragma once

#include <string_view>

#include "model/catalogue.h"

namespace touch {

// The designed name of the control that shows the entry ("Edit11", "CheckBox3"); every
// catalogue entry has one.
[[nodiscard]] std::string_view ControlOf(const CatalogueEntry& entry);
// The entry of the view a control shows; nullptr when it shows none in that view.
[[nodiscard]] const CatalogueEntry* EntryOfControl(std::string_view control, View view);

}  // namespace touch
