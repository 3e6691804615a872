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

// Which group boxes a call is about, by designed name; nullptr: all of them.
using GroupFilter = bool (*)(std::string_view groupBox);

// Creates the group boxes the filter takes and their rows. Run after the pages exist.
void CreateParameterPages(ControlRegistry& registry, GroupFilter groups = nullptr);
// Sizes those group boxes to what they hold (the designed extras of 'User' included) and puts
// the groups that follow another beside it. Run after every control in them exists.
void ArrangeParameterGroups(ControlRegistry& registry, GroupFilter groups = nullptr);

// The groups only the engineering view shows ('Engineer' and those of the engineering sheets):
// the other views make them after their first frame (or when first asked for a control).
[[nodiscard]] bool EngineeringOnlyGroup(std::string_view groupBox);

// The caption label of a catalogue edit: the designed names where the pages have always
// used them ("Edit8" -> "Label8", "Edit15" -> "Label9", "Edit27" -> "Label28"...), else
// "Label" + the control's name ("LabelEdit43").
[[nodiscard]] std::string CaptionLabelName(std::string_view control);

}  // namespace touch
