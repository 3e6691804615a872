/*
 * An option check: an empty text fails with kEmptyValue, and any other text passes.
 */
#include "cli/text_option.h"

#include <string>

namespace touch::cli {

CLI::Validator NotEmpty() {
  return CLI::Validator(
      [](const std::string& text) -> std::string { return text.empty() ? kEmptyValue : ""; }, "");
}

}  // namespace touch::cli
