// What the 'Second Display' page says before any button is pressed: that there is no touch
// panel to map, or that only one screen is connected for the second display buttons. The page
// shows the hint under "Map touch to a screen…"; nothing is said when all is there.
#pragma once

#include <QString>

namespace touch {

struct DisplayFacts {
  bool panelFound = false;  // a touch panel input device of an attached controller
  int screens = 0;          // screens the desktop has now
};

[[nodiscard]] QString DisplayHintText(const DisplayFacts& facts);

}  // namespace touch
