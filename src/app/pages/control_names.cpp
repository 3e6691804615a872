#include "app/pages/control_names.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace touch {
namespace {

// Numbered families: prefix and the numbers the window has.
struct Family {
  std::string_view prefix;
  int first;
  int last;
};

constexpr std::array kFamilies = std::to_array<Family>({
    {"Edit", 1, 179},  // the parameter pages 1..168, the end-user page's edits after
    {"Label", 1, 16},  // captions and notices
    {"Label", 28, 28},
    {"Label", 32, 32},
    {"Label", 169, 175},    // version, checksum and ids
                            // on the pages
    {"Label", 177, 187},    // end-user page: checksum, status, version, slider captions
    {"LabelEdit", 10, 13},  // the parameter pages' captions, named after their edit
    {"LabelEdit", 17, 26},
    {"LabelEdit", 28, 30},
    {"LabelEdit", 32, 168},
    {"CheckBox", 1, 8},
    {"Button", 1, 1},
    {"Button", 3, 28},
    {"GroupBox", 1, 12},
    {"TabSheet", 1, 4},
    {"TabSheet", 6, 8},
    {"RadioButton", 1, 4},
    {"SpeedButton", 1, 5},
    {"TrackBar", 1, 5},
    {"StatusBarPanel", 1, 3},  // the status bar's panels
});

constexpr std::array<std::string_view, 22> kSingles = {
    "Form1",    "Client",    "PageControl1",  "Panel1",     "StatusBar",       "StringGrid1",
    "Memo1",    "MemoTrace", "CheckBoxTrace", "ButSaveLog", "LabelController", "EditReg",
    "EditDat",  "ButRead",   "ButSet",        "ButLoad",    "ButSave",         "ButDefault",
    "ButErase", "ButBurn",   "Timer1",        "TimerRR",
};

bool InFamily(const Family& family, std::string_view name) {
  if (!name.starts_with(family.prefix)) return false;
  const std::string_view digits = name.substr(family.prefix.size());
  if (digits.empty() || digits.front() == '0') return false;
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return error == std::errc() && end == digits.data() + digits.size() && number >= family.first &&
         number <= family.last;
}

}  // namespace

bool IsDesignedControl(std::string_view name) {
  if (std::find(kSingles.begin(), kSingles.end(), name) != kSingles.end()) return true;
  return std::any_of(kFamilies.begin(), kFamilies.end(),
                     [&](const Family& family) { return InFamily(family, name); });
}

std::vector<std::string> DesignedControlNames() {
  std::vector<std::string> names(kSingles.begin(), kSingles.end());
  for (const Family& family : kFamilies) {
    for (int n = family.first; n <= family.last; ++n) {
      names.push_back(std::string(family.prefix) + std::to_string(n));
    }
  }
  return names;
}

}  // namespace touch
