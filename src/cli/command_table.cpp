/*
 * Finds a command's row by its exact name and lists the looks-first commands as an English series.
 */
#include "cli/command_table.h"

#include <algorithm>
#include <vector>

namespace touch::cli {

const CommandRow* CommandRowOf(std::string_view name) {
  const auto row = std::ranges::find(kCommandTable, name, &CommandRow::name);
  return row != std::end(kCommandTable) ? row : nullptr;
}

std::string LooksFirstCommands() {
  std::vector<std::string_view> names;
  for (const CommandRow& row : kCommandTable) {
    if (row.looksFirst) names.push_back(row.name);
  }
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // Three names a, b, c give "a, b and c"; a single name stands alone.
    text += i == 0 ? "" : i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace touch::cli
