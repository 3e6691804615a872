// The buttons of one operation: off while it runs, on again however it ends. Being off is
// all that stops a second click while the first one's work is under way.
#pragma once

#include <string_view>
#include <type_traits>
#include <vector>

#include "app/pages/form.h"

namespace touch {

class BusyButtons {
 public:
  template <typename Names>
  requires(!std::is_convertible_v<const Names&, std::string_view>)
      BusyButtons(Form& form, const Names& buttons)
      : form_(form) {
    for (const auto& button : buttons) buttons_.emplace_back(button);
    for (std::string_view button : buttons_) form_.SetEnabled(button, false);
  }
  BusyButtons(Form& form, std::string_view button) : form_(form), buttons_{button} {
    form_.SetEnabled(button, false);
  }
  ~BusyButtons() {
    for (std::string_view button : buttons_) form_.SetEnabled(button, true);
  }
  BusyButtons(const BusyButtons&) = delete;
  BusyButtons& operator=(const BusyButtons&) = delete;

 private:
  Form& form_;
  std::vector<std::string_view> buttons_;
};

}  // namespace touch
