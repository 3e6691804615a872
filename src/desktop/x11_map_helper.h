// The X11 half of a mapping for a program that links no X library: the desktop part's helper
// program, installed with the window, maps in a process of its own and answers in one JSON
// line. touchctl runs it when it is there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "desktop/panel_mapping.h"

namespace touch {

inline constexpr const char* kX11HelperName = "touch-utility-x11-map";
// Names the helper to run in place of the installed one (the build tree's, in tests).
inline constexpr const char* kX11HelperVariable = "TOUCH_X11_MAP_HELPER";

// The helper: the file $TOUCH_X11_MAP_HELPER names, else one beside the running program (a
// build tree), else the one the window's package installs; nullopt when none is there.
[[nodiscard]] std::optional<std::filesystem::path> FindX11Helper();

// Where the window's package installs the helper.
[[nodiscard]] std::filesystem::path InstalledX11Helper();

// An X11Mapper that runs the helper: the mapping it made or the error it answered; kNotOpened
// when it cannot be run or answers nothing readable.
[[nodiscard]] X11Mapper X11HelperMapper(std::filesystem::path helper);

// The helper's answer, one JSON line, and its reading (nullopt for a line that is not one). An
// error crosses as its kind and facts (the detail by name, the subject, the names), never words.
[[nodiscard]] std::string X11HelperReply(const Result<PanelMapping>& mapped);
[[nodiscard]] std::optional<Result<PanelMapping>> ParseX11HelperReply(const std::string& reply);

}  // namespace touch
