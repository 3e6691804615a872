// Every designed control name the window has: the pages may use no other. MapForm refuses
// the rest as the window does, so a misspelt name fails a test instead of answering "" or
// false in silence.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace touch {

[[nodiscard]] bool IsDesignedControl(std::string_view name);
// All of them, for the window's test that each one exists.
[[nodiscard]] std::vector<std::string> DesignedControlNames();

}  // namespace touch
