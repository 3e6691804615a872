// The engineering pages ('Performance Config', 'Sensor Config / Y location',
// 'Sensor Config / X location', 'Switch / FW version') laid out from the parameter
// catalogue: one group box per catalogue group, one caption and one edit (or a check box)
// per entry, in catalogue order, in columns.
#pragma once

#include <string>
#include <string_view>

#include "app/designed_layout.h"

namespace touch {

// Where each catalogue group goes.
struct ParameterGroupPlacement {
  std::string_view group;     // the catalogue's group caption
  std::string_view groupBox;  // designed name of its group box
  std::string_view tabSheet;
  int left;  // kAfterPrevious: beside the page's previous group
  int top;
  int firstRowTop;    // inside the group box
  int rowsPerColumn;  // a new column after this many rows (and for every new array)
  int editWidth;
};

inline constexpr int kAfterPrevious = -1;

// Creates the group boxes and their rows. Run after the pages exist.
void CreateParameterPages(ControlRegistry& registry);
// Sizes the group boxes to what they hold (the designed extras of 'User' included) and
// puts the groups that follow another beside it. Run after every control exists.
void ArrangeParameterGroups(ControlRegistry& registry);

// The caption label of a catalogue edit: the designed names where the pages have always
// used them ("Edit8" -> "Label8", "Edit15" -> "Label9", "Edit27" -> "Label28"...), else
// "Label" + the control's name ("LabelEdit43").
[[nodiscard]] std::string CaptionLabelName(std::string_view control);

}  // namespace touch
