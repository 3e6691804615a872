// The sentences for a file's faults (a parameter file, a backup, a recording, a built image),
// made from the error's facts: the step names the file's use, the detail what went wrong.
#pragma once

#include <string>

#include "common/result.h"

namespace touch {

// What the window's fields and touchctl say when no file was named to build an image from.
inline constexpr const char* kChooseProgramFile = "Choose a binary (*.fw) file first.";
inline constexpr const char* kChooseParameterFile = "Choose a parameters file (*.par) first.";

// The sentence for a file step's error; "" for an error of another step.
[[nodiscard]] std::string FileFactsText(const Error& error);

}  // namespace touch
