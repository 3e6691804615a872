#include "ops/display_choices.h"

#include <vector>

namespace touch {

std::string CannotTakeDisplayText(const KnownController& controller) {
  std::vector<std::string> able;
  for (const KnownController& row : kKnownControllers) {
    if (row.secondDisplay) able.push_back(IdsText(row));
  }
  std::string list;
  for (size_t i = 0; i < able.size(); ++i) {
    if (i > 0) list += i + 1 == able.size() ? " or " : ", ";
    list += able[i];
  }
  return "The touch controller attached (" + IdsText(controller) +
         ") does not drive a second display, so it cannot be assigned to one; the display "
         "buttons need a controller that does (" +
         list + "). Nothing was changed.";
}

}  // namespace touch
